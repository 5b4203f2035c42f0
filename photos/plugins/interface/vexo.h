/* The core of the photo program's plug-in interface: the module entry point and its parameters, the
 * version rule, the module, pluggable and host interfaces and the pluggable's description. Plug-in
 * modules build against these headers and resolve the functions against the running program. */
#ifndef VEXO_H
#define VEXO_H

#include <gio/gio.h>
#include <glib-object.h>

G_BEGIN_DECLS

#define VEXO_API __attribute__((visibility("default")))

typedef struct _VexoModule VexoModule;
typedef struct _VexoPluggable VexoPluggable;
typedef struct _VexoHostInterface VexoHostInterface;

/* Fills the eight slots that end every interface and class of the plug-in interface. */
#define VEXO_RESERVED_SLOTS(Self)                                                                        \
  void (*reserved0)(Self * self);                                                                     \
  void (*reserved1)(Self * self);                                                                     \
  void (*reserved2)(Self * self);                                                                     \
  void (*reserved3)(Self * self);                                                                     \
  void (*reserved4)(Self * self);                                                                     \
  void (*reserved5)(Self * self);                                                                     \
  void (*reserved6)(Self * self);                                                                     \
  void (*reserved7)(Self * self)

#define VEXO_RESERVED_DISPATCHERS(Self, prefix)                                                          \
  VEXO_API void prefix##_reserved0(Self* self);                                                       \
  VEXO_API void prefix##_reserved1(Self* self);                                                       \
  VEXO_API void prefix##_reserved2(Self* self);                                                       \
  VEXO_API void prefix##_reserved3(Self* self);                                                       \
  VEXO_API void prefix##_reserved4(Self* self);                                                       \
  VEXO_API void prefix##_reserved5(Self* self);                                                       \
  VEXO_API void prefix##_reserved6(Self* self);                                                       \
  VEXO_API void prefix##_reserved7(Self* self)

typedef struct _VexoEntryPointParams {
  gint host_min_interface;
  gint host_max_interface;
  gint module_interface;
  GFile* module_file;
} VexoEntryPointParams;

typedef struct _VexoPluggableInfo {
  gchar* version;
  gchar* description;
  gchar* authors;
  gchar* copyright;
  gchar* license;
  gboolean wrap_license;
  gchar* website;
  gchar* website_label;
  gchar* translator_credits;
  GIcon* icon;
} VexoPluggableInfo;

/* The one symbol every module exports under the name "vexo_entry_point". */
typedef VexoModule* (*VexoEntryPoint)(VexoEntryPointParams* params);

#define VEXO_TYPE_MODULE (vexo_module_get_type())
#define VEXO_MODULE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TYPE_MODULE, VexoModule))
#define VEXO_IS_MODULE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TYPE_MODULE))
#define VEXO_MODULE_GET_INTERFACE(obj) (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_TYPE_MODULE, VexoModuleIface))

typedef struct _VexoModuleIface {
  GTypeInterface parent_iface;
  const gchar* (*get_module_name)(VexoModule* self);
  const gchar* (*get_version)(VexoModule* self);
  const gchar* (*get_id)(VexoModule* self);
  VexoPluggable** (*get_pluggables)(VexoModule* self, gint* result_length1);
  VEXO_RESERVED_SLOTS(VexoModule);
} VexoModuleIface;

#define VEXO_TYPE_PLUGGABLE (vexo_pluggable_get_type())
#define VEXO_PLUGGABLE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TYPE_PLUGGABLE, VexoPluggable))
#define VEXO_IS_PLUGGABLE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TYPE_PLUGGABLE))
#define VEXO_PLUGGABLE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_TYPE_PLUGGABLE, VexoPluggableIface))

typedef struct _VexoPluggableIface {
  GTypeInterface parent_iface;
  gint (*get_pluggable_interface)(VexoPluggable* self, gint min_host_interface, gint max_host_interface);
  const gchar* (*get_id)(VexoPluggable* self);
  const gchar* (*get_pluggable_name)(VexoPluggable* self);
  void (*get_info)(VexoPluggable* self, VexoPluggableInfo* info);
  void (*activation)(VexoPluggable* self, gboolean enabled);
  VEXO_RESERVED_SLOTS(VexoPluggable);
} VexoPluggableIface;

#define VEXO_TYPE_HOST_INTERFACE (vexo_host_interface_get_type())
#define VEXO_HOST_INTERFACE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TYPE_HOST_INTERFACE, VexoHostInterface))
#define VEXO_IS_HOST_INTERFACE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TYPE_HOST_INTERFACE))
#define VEXO_HOST_INTERFACE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_TYPE_HOST_INTERFACE, VexoHostInterfaceIface))

typedef struct _VexoHostInterfaceIface {
  GTypeInterface parent_iface;
  GFile* (*get_module_file)(VexoHostInterface* self);
  gboolean (*get_config_bool)(VexoHostInterface* self, const gchar* key, gboolean def);
  void (*set_config_bool)(VexoHostInterface* self, const gchar* key, gboolean val);
  gint (*get_config_int)(VexoHostInterface* self, const gchar* key, gint def);
  void (*set_config_int)(VexoHostInterface* self, const gchar* key, gint val);
  gchar* (*get_config_string)(VexoHostInterface* self, const gchar* key, const gchar* def);
  void (*set_config_string)(VexoHostInterface* self, const gchar* key, const gchar* val);
  gdouble (*get_config_double)(VexoHostInterface* self, const gchar* key, gdouble def);
  void (*set_config_double)(VexoHostInterface* self, const gchar* key, gdouble val);
  void (*unset_config_key)(VexoHostInterface* self, const gchar* key);
  VEXO_RESERVED_SLOTS(VexoHostInterface);
} VexoHostInterfaceIface;

VEXO_API gint vexo_negotiate_interfaces(gint min_host_interface, gint max_host_interface, gint plugin_interface);

VEXO_API GType vexo_entry_point_params_get_type(void) G_GNUC_CONST;
VEXO_API VexoEntryPointParams* vexo_entry_point_params_dup(const VexoEntryPointParams* self);
VEXO_API void vexo_entry_point_params_copy(const VexoEntryPointParams* self, VexoEntryPointParams* dest);
VEXO_API void vexo_entry_point_params_destroy(VexoEntryPointParams* self);
VEXO_API void vexo_entry_point_params_free(VexoEntryPointParams* self);

VEXO_API GType vexo_pluggable_info_get_type(void) G_GNUC_CONST;
VEXO_API VexoPluggableInfo* vexo_pluggable_info_dup(const VexoPluggableInfo* self);
VEXO_API void vexo_pluggable_info_copy(const VexoPluggableInfo* self, VexoPluggableInfo* dest);
VEXO_API void vexo_pluggable_info_destroy(VexoPluggableInfo* self);
VEXO_API void vexo_pluggable_info_free(VexoPluggableInfo* self);

VEXO_API GType vexo_module_get_type(void) G_GNUC_CONST;
VEXO_API const gchar* vexo_module_get_module_name(VexoModule* self);
VEXO_API const gchar* vexo_module_get_version(VexoModule* self);
VEXO_API const gchar* vexo_module_get_id(VexoModule* self);
VEXO_API VexoPluggable** vexo_module_get_pluggables(VexoModule* self, gint* result_length1);
VEXO_RESERVED_DISPATCHERS(VexoModule, vexo_module);

VEXO_API GType vexo_pluggable_get_type(void) G_GNUC_CONST;
VEXO_API gint vexo_pluggable_get_pluggable_interface(VexoPluggable* self, gint min_host_interface,
                                                     gint max_host_interface);
VEXO_API const gchar* vexo_pluggable_get_id(VexoPluggable* self);
VEXO_API const gchar* vexo_pluggable_get_pluggable_name(VexoPluggable* self);
VEXO_API void vexo_pluggable_get_info(VexoPluggable* self, VexoPluggableInfo* info);
VEXO_API void vexo_pluggable_activation(VexoPluggable* self, gboolean enabled);
VEXO_RESERVED_DISPATCHERS(VexoPluggable, vexo_pluggable);

VEXO_API GType vexo_host_interface_get_type(void) G_GNUC_CONST;
VEXO_API GFile* vexo_host_interface_get_module_file(VexoHostInterface* self);
VEXO_API gboolean vexo_host_interface_get_config_bool(VexoHostInterface* self, const gchar* key, gboolean def);
VEXO_API void vexo_host_interface_set_config_bool(VexoHostInterface* self, const gchar* key, gboolean val);
VEXO_API gint vexo_host_interface_get_config_int(VexoHostInterface* self, const gchar* key, gint def);
VEXO_API void vexo_host_interface_set_config_int(VexoHostInterface* self, const gchar* key, gint val);
VEXO_API gchar* vexo_host_interface_get_config_string(VexoHostInterface* self, const gchar* key,
                                                      const gchar* def);
VEXO_API void vexo_host_interface_set_config_string(VexoHostInterface* self, const gchar* key, const gchar* val);
VEXO_API gdouble vexo_host_interface_get_config_double(VexoHostInterface* self, const gchar* key, gdouble def);
VEXO_API void vexo_host_interface_set_config_double(VexoHostInterface* self, const gchar* key, gdouble val);
VEXO_API void vexo_host_interface_unset_config_key(VexoHostInterface* self, const gchar* key);
VEXO_RESERVED_DISPATCHERS(VexoHostInterface, vexo_host_interface);

G_END_DECLS

#endif
