#include "vexo.h"

#include "vexo-private.h"

/* The binary layout that modules were built against (x86-64). */
VEXO_STATIC_ASSERT(sizeof(VexoEntryPointParams) == 24, "entry point parameters are 24 bytes");
VEXO_STATIC_ASSERT(offsetof(VexoEntryPointParams, host_max_interface) == 4, "host_max_interface at 4");
VEXO_STATIC_ASSERT(offsetof(VexoEntryPointParams, module_interface) == 8, "module_interface at 8");
VEXO_STATIC_ASSERT(offsetof(VexoEntryPointParams, module_file) == 16, "module_file at 16");
VEXO_STATIC_ASSERT(sizeof(VexoPluggableInfo) == 80, "pluggable info is 80 bytes");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableInfo, license) == 32, "license at 32");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableInfo, wrap_license) == 40, "wrap_license at 40");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableInfo, website) == 48, "website at 48");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableInfo, translator_credits) == 64, "translator_credits at 64");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableInfo, icon) == 72, "icon at 72");
VEXO_STATIC_ASSERT(offsetof(VexoModuleIface, get_pluggables) == sizeof(GTypeInterface) + 3 * sizeof(void*),
                   "module slots in order");
VEXO_STATIC_ASSERT(sizeof(VexoModuleIface) == sizeof(GTypeInterface) + 12 * sizeof(void*), "module table size");
VEXO_STATIC_ASSERT(offsetof(VexoPluggableIface, activation) == sizeof(GTypeInterface) + 4 * sizeof(void*),
                   "pluggable slots in order");
VEXO_STATIC_ASSERT(sizeof(VexoPluggableIface) == sizeof(GTypeInterface) + 13 * sizeof(void*),
                   "pluggable table size");
VEXO_STATIC_ASSERT(offsetof(VexoHostInterfaceIface, unset_config_key) ==
                       sizeof(GTypeInterface) + 9 * sizeof(void*),
                   "host slots in order");
VEXO_STATIC_ASSERT(sizeof(VexoHostInterfaceIface) == sizeof(GTypeInterface) + 18 * sizeof(void*),
                   "host table size");

gint vexo_negotiate_interfaces(gint min_host_interface, gint max_host_interface, gint plugin_interface) {
  if (plugin_interface < min_host_interface || plugin_interface > max_host_interface) return -1;
  return plugin_interface;
}

/* VexoEntryPointParams */

void vexo_entry_point_params_copy(const VexoEntryPointParams* self, VexoEntryPointParams* dest) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(dest != NULL);
  dest->host_min_interface = self->host_min_interface;
  dest->host_max_interface = self->host_max_interface;
  dest->module_interface = self->module_interface;
  dest->module_file = self->module_file ? g_object_ref(self->module_file) : NULL;
}

VexoEntryPointParams* vexo_entry_point_params_dup(const VexoEntryPointParams* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoEntryPointParams* dup = g_new0(VexoEntryPointParams, 1);
  vexo_entry_point_params_copy(self, dup);
  return dup;
}

void vexo_entry_point_params_destroy(VexoEntryPointParams* self) {
  g_return_if_fail(self != NULL);
  g_clear_object(&self->module_file);
}

void vexo_entry_point_params_free(VexoEntryPointParams* self) {
  if (!self) return;
  vexo_entry_point_params_destroy(self);
  g_free(self);
}

G_DEFINE_BOXED_TYPE(VexoEntryPointParams, vexo_entry_point_params, vexo_entry_point_params_dup,
                    vexo_entry_point_params_free)

/* VexoPluggableInfo */

void vexo_pluggable_info_copy(const VexoPluggableInfo* self, VexoPluggableInfo* dest) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(dest != NULL);
  dest->version = g_strdup(self->version);
  dest->description = g_strdup(self->description);
  dest->authors = g_strdup(self->authors);
  dest->copyright = g_strdup(self->copyright);
  dest->license = g_strdup(self->license);
  dest->wrap_license = self->wrap_license;
  dest->website = g_strdup(self->website);
  dest->website_label = g_strdup(self->website_label);
  dest->translator_credits = g_strdup(self->translator_credits);
  dest->icon = self->icon ? g_object_ref(self->icon) : NULL;
}

VexoPluggableInfo* vexo_pluggable_info_dup(const VexoPluggableInfo* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoPluggableInfo* dup = g_new0(VexoPluggableInfo, 1);
  vexo_pluggable_info_copy(self, dup);
  return dup;
}

void vexo_pluggable_info_destroy(VexoPluggableInfo* self) {
  g_return_if_fail(self != NULL);
  g_clear_pointer(&self->version, g_free);
  g_clear_pointer(&self->description, g_free);
  g_clear_pointer(&self->authors, g_free);
  g_clear_pointer(&self->copyright, g_free);
  g_clear_pointer(&self->license, g_free);
  g_clear_pointer(&self->website, g_free);
  g_clear_pointer(&self->website_label, g_free);
  g_clear_pointer(&self->translator_credits, g_free);
  g_clear_object(&self->icon);
}

void vexo_pluggable_info_free(VexoPluggableInfo* self) {
  if (!self) return;
  vexo_pluggable_info_destroy(self);
  g_free(self);
}

G_DEFINE_BOXED_TYPE(VexoPluggableInfo, vexo_pluggable_info, vexo_pluggable_info_dup, vexo_pluggable_info_free)

/* VexoModule */

typedef VexoModuleIface VexoModuleInterface;
G_DEFINE_INTERFACE(VexoModule, vexo_module, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoModule, vexo_module, VEXO_MODULE_GET_INTERFACE)

static void vexo_module_default_init(VexoModuleIface* iface) { VEXO_INIT_RESERVED(iface, vexo_module); }

const gchar* vexo_module_get_module_name(VexoModule* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoModuleIface* iface = VEXO_MODULE_GET_INTERFACE(self);
  return iface->get_module_name ? iface->get_module_name(self) : NULL;
}

const gchar* vexo_module_get_version(VexoModule* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoModuleIface* iface = VEXO_MODULE_GET_INTERFACE(self);
  return iface->get_version ? iface->get_version(self) : NULL;
}

const gchar* vexo_module_get_id(VexoModule* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoModuleIface* iface = VEXO_MODULE_GET_INTERFACE(self);
  return iface->get_id ? iface->get_id(self) : NULL;
}

VexoPluggable** vexo_module_get_pluggables(VexoModule* self, gint* result_length1) {
  if (result_length1) *result_length1 = 0;
  g_return_val_if_fail(self != NULL, NULL);
  VexoModuleIface* iface = VEXO_MODULE_GET_INTERFACE(self);
  return iface->get_pluggables ? iface->get_pluggables(self, result_length1) : NULL;
}

/* VexoPluggable */

typedef VexoPluggableIface VexoPluggableInterface;
G_DEFINE_INTERFACE(VexoPluggable, vexo_pluggable, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoPluggable, vexo_pluggable, VEXO_PLUGGABLE_GET_INTERFACE)

static void vexo_pluggable_default_init(VexoPluggableIface* iface) { VEXO_INIT_RESERVED(iface, vexo_pluggable); }

gint vexo_pluggable_get_pluggable_interface(VexoPluggable* self, gint min_host_interface, gint max_host_interface) {
  g_return_val_if_fail(self != NULL, 0);
  VexoPluggableIface* iface = VEXO_PLUGGABLE_GET_INTERFACE(self);
  return iface->get_pluggable_interface ? iface->get_pluggable_interface(self, min_host_interface, max_host_interface)
                                        : -1;
}

const gchar* vexo_pluggable_get_id(VexoPluggable* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoPluggableIface* iface = VEXO_PLUGGABLE_GET_INTERFACE(self);
  return iface->get_id ? iface->get_id(self) : NULL;
}

const gchar* vexo_pluggable_get_pluggable_name(VexoPluggable* self) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoPluggableIface* iface = VEXO_PLUGGABLE_GET_INTERFACE(self);
  return iface->get_pluggable_name ? iface->get_pluggable_name(self) : NULL;
}

void vexo_pluggable_get_info(VexoPluggable* self, VexoPluggableInfo* info) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(info != NULL);
  VexoPluggableIface* iface = VEXO_PLUGGABLE_GET_INTERFACE(self);
  if (iface->get_info) iface->get_info(self, info);
}

void vexo_pluggable_activation(VexoPluggable* self, gboolean enabled) {
  g_return_if_fail(self != NULL);
  VexoPluggableIface* iface = VEXO_PLUGGABLE_GET_INTERFACE(self);
  if (iface->activation) iface->activation(self, enabled);
}

/* VexoHostInterface */

typedef VexoHostInterfaceIface VexoHostInterfaceInterface;
G_DEFINE_INTERFACE(VexoHostInterface, vexo_host_interface, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoHostInterface, vexo_host_interface, VEXO_HOST_INTERFACE_GET_INTERFACE)

static void vexo_host_interface_default_init(VexoHostInterfaceIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_host_interface);
}

#define HOST_IFACE(self) VEXO_HOST_INTERFACE_GET_INTERFACE(self)

GFile* vexo_host_interface_get_module_file(VexoHostInterface* self) {
  g_return_val_if_fail(self != NULL, NULL);
  return HOST_IFACE(self)->get_module_file ? HOST_IFACE(self)->get_module_file(self) : NULL;
}

gboolean vexo_host_interface_get_config_bool(VexoHostInterface* self, const gchar* key, gboolean def) {
  g_return_val_if_fail(self != NULL, FALSE);
  return HOST_IFACE(self)->get_config_bool ? HOST_IFACE(self)->get_config_bool(self, key, def) : def;
}

void vexo_host_interface_set_config_bool(VexoHostInterface* self, const gchar* key, gboolean val) {
  g_return_if_fail(self != NULL);
  if (HOST_IFACE(self)->set_config_bool) HOST_IFACE(self)->set_config_bool(self, key, val);
}

gint vexo_host_interface_get_config_int(VexoHostInterface* self, const gchar* key, gint def) {
  g_return_val_if_fail(self != NULL, 0);
  return HOST_IFACE(self)->get_config_int ? HOST_IFACE(self)->get_config_int(self, key, def) : def;
}

void vexo_host_interface_set_config_int(VexoHostInterface* self, const gchar* key, gint val) {
  g_return_if_fail(self != NULL);
  if (HOST_IFACE(self)->set_config_int) HOST_IFACE(self)->set_config_int(self, key, val);
}

gchar* vexo_host_interface_get_config_string(VexoHostInterface* self, const gchar* key, const gchar* def) {
  g_return_val_if_fail(self != NULL, NULL);
  return HOST_IFACE(self)->get_config_string ? HOST_IFACE(self)->get_config_string(self, key, def) : g_strdup(def);
}

void vexo_host_interface_set_config_string(VexoHostInterface* self, const gchar* key, const gchar* val) {
  g_return_if_fail(self != NULL);
  if (HOST_IFACE(self)->set_config_string) HOST_IFACE(self)->set_config_string(self, key, val);
}

gdouble vexo_host_interface_get_config_double(VexoHostInterface* self, const gchar* key, gdouble def) {
  g_return_val_if_fail(self != NULL, 0.0);
  return HOST_IFACE(self)->get_config_double ? HOST_IFACE(self)->get_config_double(self, key, def) : def;
}

void vexo_host_interface_set_config_double(VexoHostInterface* self, const gchar* key, gdouble val) {
  g_return_if_fail(self != NULL);
  if (HOST_IFACE(self)->set_config_double) HOST_IFACE(self)->set_config_double(self, key, val);
}

void vexo_host_interface_unset_config_key(VexoHostInterface* self, const gchar* key) {
  g_return_if_fail(self != NULL);
  if (HOST_IFACE(self)->unset_config_key) HOST_IFACE(self)->unset_config_key(self, key);
}
