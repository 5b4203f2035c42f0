/* The publishing half of the plug-in interface: the service and publisher a publishing plug-in
 * implements, its own dialog panes, and what the program offers back: the host and the items. */
#ifndef VEXO_PUBLISHING_H
#define VEXO_PUBLISHING_H

#include <gtk/gtk.h>

#include "vexo.h"

/* Gives the declarations C linkage when a C++ plug-in includes the header, so the names it links
   against are the unmangled ones. */
G_BEGIN_DECLS

typedef enum { VEXO_PUBLISHING_PUBLISHING_ERROR_SERIALIZATION_FAILED = 5 } VexoPublishingPublishingError;
/* The domain that goes with the code 5 above. GError codes are only unique within a domain, so
   match with g_error_matches, which compares both. The macro is a function call, so it can't serve
   as a case label or a static initializer. */
#define VEXO_PUBLISHING_PUBLISHING_ERROR vexo_publishing_publishing_error_quark()

/* Bit flags, so one value can name both kinds: PHOTO | VIDEO is 1 | 2 = 3. Test with & and not
   with ==, because 3 equals neither constant. A further kind would have to take an unused bit,
   such as 1 << 2. */
typedef enum {
  VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE = 0,
  VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO = 1 << 0,
  VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO = 1 << 1
} VexoPublishingPublisherMediaType;

/* Also bit flags: EXTENDED_SIZE | RESIZABLE is 1 | 2 = 3, and COLOSSAL_SIZE | RESIZABLE is 4 | 2 =
   6. In C++ the result of | is an integer and needs a cast back to this type. */
typedef enum {
  VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_NONE = 0,
  VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_EXTENDED_SIZE = 1 << 0,
  VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_RESIZABLE = 1 << 1,
  VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_COLOSSAL_SIZE = 1 << 2
} VexoPublishingDialogPaneGeometryOptions;

/* Two alternatives, not flags: CLOSE is 0, so a test with & can't find it. Compare with ==. A mode
   left zeroed reads as CLOSE. */
typedef enum {
  VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CLOSE = 0,
  VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL = 1
} VexoPublishingPluginHostButtonMode;

/* Carries no publisher or host, so whatever the handler needs has to be reachable through
   user_data. */
typedef void (*VexoPublishingLoginCallback)(gpointer user_data);
/* The type that serialize_publishables returns. Its user_data has to be the target handed out by
   that same call. */
typedef void (*VexoPublishingProgressCallback)(gint file_number, gdouble fraction_complete, gpointer user_data);

/* These structs stay incomplete: code holds pointers to them, while the real object belongs to
   whichever class implements the interface. Declaring one by value or taking its size doesn't
   compile. */
typedef struct _VexoPublishingService VexoPublishingService;
typedef struct _VexoPublishingPublisher VexoPublishingPublisher;
typedef struct _VexoPublishingDialogPane VexoPublishingDialogPane;
typedef struct _VexoPublishingPluginHost VexoPublishingPluginHost;
typedef struct _VexoPublishingPublishable VexoPublishingPublishable;

#define VEXO_PUBLISHING_TYPE_SERVICE (vexo_publishing_service_get_type())
/* Gives FALSE for NULL as well as for an object of another type, so it can guard a pointer that
   may be unset. */
#define VEXO_PUBLISHING_IS_SERVICE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_PUBLISHING_TYPE_SERVICE))
/* With cast checks enabled, a wrong type logs a warning but the pointer still comes back, so the
   cast is no substitute for the IS_ test. NULL passes through silently. */
#define VEXO_PUBLISHING_SERVICE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_SERVICE, VexoPublishingService))
/* Reads the class pointer inside obj, so obj must be a live instance and not NULL. For a class
   that doesn't implement the interface the lookup yields NULL. */
#define VEXO_PUBLISHING_SERVICE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_PUBLISHING_TYPE_SERVICE, VexoPublishingServiceIface))

/* Plug-ins built against this header fill the table by offset, so moving or removing a slot would
   put their functions in the wrong place. The reserved slots come last so that they don't shift
   the named ones. */
typedef struct _VexoPublishingServiceIface {
  GTypeInterface parent_iface;
  /* The one place in this table where the host is handed over. The publisher's named slots take
     nothing but self, so a publisher that needs the host later has to keep it from this call. */
  VexoPublishingPublisher* (*create_publisher)(VexoPublishingService* self, VexoPublishingPluginHost* host);
  /* A mask of the same type as the host's get_publishable_media_type, so & tells whether the two
     meet: a photo-only service (1) and items of both kinds (3) give 1, while a video-only service
     (2) and photos (1) give 0. */
  VexoPublishingPublisherMediaType (*get_supported_media)(VexoPublishingService* self);
  VEXO_RESERVED_SLOTS(VexoPublishingService);
} VexoPublishingServiceIface;

#define VEXO_PUBLISHING_TYPE_PUBLISHER (vexo_publishing_publisher_get_type())
#define VEXO_PUBLISHING_IS_PUBLISHER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_PUBLISHING_TYPE_PUBLISHER))
#define VEXO_PUBLISHING_PUBLISHER(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_PUBLISHER, VexoPublishingPublisher))
#define VEXO_PUBLISHING_PUBLISHER_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_PUBLISHING_TYPE_PUBLISHER, VexoPublishingPublisherIface))

typedef struct _VexoPublishingPublisherIface {
  GTypeInterface parent_iface;
  VexoPublishingService* (*get_service)(VexoPublishingPublisher* self);
  /* Neither start nor stop returns a result, so a failure can't reach their caller that way. The
     host's post_error is the slot that accepts a GError. */
  void (*start)(VexoPublishingPublisher* self);
  gboolean (*is_running)(VexoPublishingPublisher* self);
  void (*stop)(VexoPublishingPublisher* self);
  VEXO_RESERVED_SLOTS(VexoPublishingPublisher);
} VexoPublishingPublisherIface;

#define VEXO_PUBLISHING_TYPE_DIALOG_PANE (vexo_publishing_dialog_pane_get_type())
#define VEXO_PUBLISHING_IS_DIALOG_PANE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_PUBLISHING_TYPE_DIALOG_PANE))
#define VEXO_PUBLISHING_DIALOG_PANE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_DIALOG_PANE, VexoPublishingDialogPane))
#define VEXO_PUBLISHING_DIALOG_PANE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_PUBLISHING_TYPE_DIALOG_PANE, VexoPublishingDialogPaneIface))

/* A pane is an object of its own and not a widget; the widget to show is fetched through
   get_widget. This lets any GObject class act as a pane without deriving from a GTK container. */
typedef struct _VexoPublishingDialogPaneIface {
  GTypeInterface parent_iface;
  GtkWidget* (*get_widget)(VexoPublishingDialogPane* self);
  VexoPublishingDialogPaneGeometryOptions (*get_preferred_geometry)(VexoPublishingDialogPane* self);
  /* The installed and uninstalled hooks receive only the pane. One that has to reach the host or
     the publisher from them must already hold a pointer to it. */
  void (*on_pane_installed)(VexoPublishingDialogPane* self);
  void (*on_pane_uninstalled)(VexoPublishingDialogPane* self);
  VEXO_RESERVED_SLOTS(VexoPublishingDialogPane);
} VexoPublishingDialogPaneIface;

#define VEXO_PUBLISHING_TYPE_PLUGIN_HOST (vexo_publishing_plugin_host_get_type())
#define VEXO_PUBLISHING_IS_PLUGIN_HOST(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_PUBLISHING_TYPE_PLUGIN_HOST))
#define VEXO_PUBLISHING_PLUGIN_HOST(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_PLUGIN_HOST, VexoPublishingPluginHost))
#define VEXO_PUBLISHING_PLUGIN_HOST_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_PUBLISHING_TYPE_PLUGIN_HOST, VexoPublishingPluginHostIface))

/* A plug-in can reach these slots through the exported functions or through the GET_INTERFACE
   macro. The macro compiles the slot's offset into the plug-in, so the order is as binding here as
   in the tables that plug-ins fill. */
typedef struct _VexoPublishingPluginHostIface {
  GTypeInterface parent_iface;
  /* Takes a plain GError*, not the usual GError**: the error goes in to the host and doesn't come
     out of the call. */
  void (*post_error)(VexoPublishingPluginHost* self, GError* err);
  void (*stop_publishing)(VexoPublishingPluginHost* self);
  VexoPublishingPublisher* (*get_publisher)(VexoPublishingPluginHost* self);
  /* The mode argument picks the button for this pane and the two message panes. The success, wait
     and welcome panes take no mode, so the caller has no say there. */
  void (*install_dialog_pane)(VexoPublishingPluginHost* self, VexoPublishingDialogPane* pane,
                              VexoPublishingPluginHostButtonMode mode);
  void (*install_static_message_pane)(VexoPublishingPluginHost* self, const gchar* message,
                                      VexoPublishingPluginHostButtonMode mode);
  /* The text is parsed as Pango markup, where the less-than sign and the ampersand are syntax.
     Text from a user or a server, such as Q & A, has to go through g_markup_escape_text first or
     the parse fails. */
  void (*install_pango_message_pane)(VexoPublishingPluginHost* self, const gchar* markup,
                                     VexoPublishingPluginHostButtonMode mode);
  void (*install_success_pane)(VexoPublishingPluginHost* self);
  void (*install_account_fetch_wait_pane)(VexoPublishingPluginHost* self);
  void (*install_login_wait_pane)(VexoPublishingPluginHost* self);
  /* The callback and its target travel together, but without a destroy notify. The caller
     therefore has to keep the target valid for as long as the callback can still run, and release
     it itself. */
  void (*install_welcome_pane)(VexoPublishingPluginHost* self, const gchar* welcome_message,
                               VexoPublishingLoginCallback on_login_clicked, gpointer on_login_clicked_target);
  void (*set_service_locked)(VexoPublishingPluginHost* self, gboolean locked);
  void (*set_dialog_default_widget)(VexoPublishingPluginHost* self, GtkWidget* widget);
  /* The count comes back through result_length1. The signature promises no closing NULL, so loop
     up to the count. */
  VexoPublishingPublishable** (*get_publishables)(VexoPublishingPluginHost* self, gint* result_length1);
  /* The function pointer, target and destroy notify are one closure in three parts. Pass the
     target as user_data on each progress call, and run the notify on it only once the callback is
     no longer needed. */
  VexoPublishingProgressCallback (*serialize_publishables)(VexoPublishingPluginHost* self, gint content_major_axis,
                                                           gboolean strip_metadata, gpointer* result_target,
                                                           GDestroyNotify* result_target_destroy_notify);
  VexoPublishingPublisherMediaType (*get_publishable_media_type)(VexoPublishingPluginHost* self);
  VEXO_RESERVED_SLOTS(VexoPublishingPluginHost);
} VexoPublishingPluginHostIface;

#define VEXO_PUBLISHING_TYPE_PUBLISHABLE (vexo_publishing_publishable_get_type())
#define VEXO_PUBLISHING_IS_PUBLISHABLE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_PUBLISHING_TYPE_PUBLISHABLE))
#define VEXO_PUBLISHING_PUBLISHABLE(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_PUBLISHING_TYPE_PUBLISHABLE, VexoPublishingPublishable))
#define VEXO_PUBLISHING_PUBLISHABLE_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_PUBLISHING_TYPE_PUBLISHABLE, VexoPublishingPublishableIface))

typedef struct _VexoPublishingPublishableIface {
  GTypeInterface parent_iface;
  /* A GFile is a handle to a location; holding one doesn't prove that a file exists there. */
  GFile* (*get_serialized_file)(VexoPublishingPublishable* self);
  gchar* (*get_publishing_name)(VexoPublishingPublishable* self);
  gchar* (*get_param_string)(VexoPublishingPublishable* self, const gchar* name);
  /* Like get_publishables, this returns the number of entries through result_length1. */
  gchar** (*get_publishing_keywords)(VexoPublishingPublishable* self, gint* result_length1);
  VexoPublishingPublisherMediaType (*get_media_type)(VexoPublishingPublishable* self);
  GDateTime* (*get_exposure_date_time)(VexoPublishingPublishable* self);
  VEXO_RESERVED_SLOTS(VexoPublishingPublishable);
} VexoPublishingPublishableIface;

VEXO_API GQuark vexo_publishing_publishing_error_quark(void);
/* G_GNUC_CONST lets the compiler merge or drop calls whose result isn't used, so don't call a
   get_type function merely to force registration. Use g_type_ensure for that. */
VEXO_API GType vexo_publishing_publisher_media_type_get_type(void) G_GNUC_CONST;
VEXO_API GType vexo_publishing_dialog_pane_geometry_options_get_type(void) G_GNUC_CONST;
VEXO_API GType vexo_publishing_plugin_host_button_mode_get_type(void) G_GNUC_CONST;

VEXO_API GType vexo_publishing_service_get_type(void) G_GNUC_CONST;
VEXO_API VexoPublishingPublisher* vexo_publishing_service_create_publisher(VexoPublishingService* self,
                                                                           VexoPublishingPluginHost* host);
VEXO_API VexoPublishingPublisherMediaType vexo_publishing_service_get_supported_media(VexoPublishingService* self);
/* Goes with VEXO_RESERVED_SLOTS in the interface struct. Both name the same type and have to
   change together. */
VEXO_RESERVED_DISPATCHERS(VexoPublishingService, vexo_publishing_service);

VEXO_API GType vexo_publishing_publisher_get_type(void) G_GNUC_CONST;
VEXO_API VexoPublishingService* vexo_publishing_publisher_get_service(VexoPublishingPublisher* self);
VEXO_API void vexo_publishing_publisher_start(VexoPublishingPublisher* self);
VEXO_API gboolean vexo_publishing_publisher_is_running(VexoPublishingPublisher* self);
VEXO_API void vexo_publishing_publisher_stop(VexoPublishingPublisher* self);
VEXO_RESERVED_DISPATCHERS(VexoPublishingPublisher, vexo_publishing_publisher);

VEXO_API GType vexo_publishing_dialog_pane_get_type(void) G_GNUC_CONST;
VEXO_API GtkWidget* vexo_publishing_dialog_pane_get_widget(VexoPublishingDialogPane* self);
VEXO_API VexoPublishingDialogPaneGeometryOptions
vexo_publishing_dialog_pane_get_preferred_geometry(VexoPublishingDialogPane* self);
VEXO_API void vexo_publishing_dialog_pane_on_pane_installed(VexoPublishingDialogPane* self);
VEXO_API void vexo_publishing_dialog_pane_on_pane_uninstalled(VexoPublishingDialogPane* self);
VEXO_RESERVED_DISPATCHERS(VexoPublishingDialogPane, vexo_publishing_dialog_pane);

VEXO_API GType vexo_publishing_plugin_host_get_type(void) G_GNUC_CONST;
VEXO_API void vexo_publishing_plugin_host_post_error(VexoPublishingPluginHost* self, GError* err);
VEXO_API void vexo_publishing_plugin_host_stop_publishing(VexoPublishingPluginHost* self);
VEXO_API VexoPublishingPublisher* vexo_publishing_plugin_host_get_publisher(VexoPublishingPluginHost* self);
VEXO_API void vexo_publishing_plugin_host_install_dialog_pane(VexoPublishingPluginHost* self,
                                                              VexoPublishingDialogPane* pane,
                                                              VexoPublishingPluginHostButtonMode mode);
VEXO_API void vexo_publishing_plugin_host_install_static_message_pane(VexoPublishingPluginHost* self,
                                                                      const gchar* message,
                                                                      VexoPublishingPluginHostButtonMode mode);
VEXO_API void vexo_publishing_plugin_host_install_pango_message_pane(VexoPublishingPluginHost* self,
                                                                     const gchar* markup,
                                                                     VexoPublishingPluginHostButtonMode mode);
VEXO_API void vexo_publishing_plugin_host_install_success_pane(VexoPublishingPluginHost* self);
VEXO_API void vexo_publishing_plugin_host_install_account_fetch_wait_pane(VexoPublishingPluginHost* self);
VEXO_API void vexo_publishing_plugin_host_install_login_wait_pane(VexoPublishingPluginHost* self);
VEXO_API void vexo_publishing_plugin_host_install_welcome_pane(VexoPublishingPluginHost* self,
                                                               const gchar* welcome_message,
                                                               VexoPublishingLoginCallback on_login_clicked,
                                                               gpointer on_login_clicked_target);
VEXO_API void vexo_publishing_plugin_host_set_service_locked(VexoPublishingPluginHost* self, gboolean locked);
VEXO_API void vexo_publishing_plugin_host_set_dialog_default_widget(VexoPublishingPluginHost* self,
                                                                    GtkWidget* widget);
VEXO_API VexoPublishingPublishable** vexo_publishing_plugin_host_get_publishables(VexoPublishingPluginHost* self,
                                                                                 gint* result_length1);
/* For example, after cb = this call with &target and &notify, progress at half of file 2 is cb(2,
   0.5, target). There is no GError** here, so the signature itself reports no failure. */
VEXO_API VexoPublishingProgressCallback vexo_publishing_plugin_host_serialize_publishables(
    VexoPublishingPluginHost* self, gint content_major_axis, gboolean strip_metadata, gpointer* result_target,
    GDestroyNotify* result_target_destroy_notify);
VEXO_API VexoPublishingPublisherMediaType
vexo_publishing_plugin_host_get_publishable_media_type(VexoPublishingPluginHost* self);
VEXO_RESERVED_DISPATCHERS(VexoPublishingPluginHost, vexo_publishing_plugin_host);

VEXO_API GType vexo_publishing_publishable_get_type(void) G_GNUC_CONST;
VEXO_API GFile* vexo_publishing_publishable_get_serialized_file(VexoPublishingPublishable* self);
VEXO_API gchar* vexo_publishing_publishable_get_publishing_name(VexoPublishingPublishable* self);
VEXO_API gchar* vexo_publishing_publishable_get_param_string(VexoPublishingPublishable* self, const gchar* name);
VEXO_API gchar** vexo_publishing_publishable_get_publishing_keywords(VexoPublishingPublishable* self,
                                                                    gint* result_length1);
VEXO_API VexoPublishingPublisherMediaType
vexo_publishing_publishable_get_media_type(VexoPublishingPublishable* self);
VEXO_API GDateTime* vexo_publishing_publishable_get_exposure_date_time(VexoPublishingPublishable* self);
VEXO_RESERVED_DISPATCHERS(VexoPublishingPublishable, vexo_publishing_publishable);

G_END_DECLS

#endif
