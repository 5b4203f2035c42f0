/*
 * Defines the GObject side of the publishing plug-in interface: the error quark, the flag and enum
 * types, and five interfaces with a C function for each slot. A call goes through such a function
 * to the implementer's table and from there to the slot; a null instance or an empty slot gives a
 * neutral result instead of a crash. Default initialisers fill just the reserved slots, so the
 * named ones stay empty until an implementer sets them. Nothing is stored here between calls apart
 * from the registered type ids.
 */
#include "vexo-publishing.h"

#include "vexo-private.h"

/* Two named slots and eight reserved ones make 10 pointers. With 8-byte pointers that is 16 bytes
   of GTypeInterface plus 80, or 96. A new slot keeps the size only if a reserved one is given up
   for it. */
VEXO_STATIC_ASSERT(sizeof(VexoPublishingServiceIface) == sizeof(GTypeInterface) + 10 * sizeof(void*),
                   "service table size");
VEXO_STATIC_ASSERT(sizeof(VexoPublishingPublisherIface) == sizeof(GTypeInterface) + 12 * sizeof(void*),
                   "publisher table size");
VEXO_STATIC_ASSERT(sizeof(VexoPublishingDialogPaneIface) == sizeof(GTypeInterface) + 12 * sizeof(void*),
                   "pane table size");
/* The size check alone would miss a slot inserted in the middle at the cost of a reserved one.
   Fixing the offset of the fifteenth and last named slot catches that, as plug-ins built earlier
   find their slots by offset. */
VEXO_STATIC_ASSERT(offsetof(VexoPublishingPluginHostIface, get_publishable_media_type) ==
                       sizeof(GTypeInterface) + 14 * sizeof(void*),
                   "host slots in order");
VEXO_STATIC_ASSERT(sizeof(VexoPublishingPluginHostIface) == sizeof(GTypeInterface) + 23 * sizeof(void*),
                   "host table size");
/* Five slots come before this one, the last of the six named; with the eight reserved they make
   the 14 checked below. */
VEXO_STATIC_ASSERT(offsetof(VexoPublishingPublishableIface, get_exposure_date_time) ==
                       sizeof(GTypeInterface) + 5 * sizeof(void*),
                   "publishable slots in order");
VEXO_STATIC_ASSERT(sizeof(VexoPublishingPublishableIface) == sizeof(GTypeInterface) + 14 * sizeof(void*),
                   "publishable table size");

/* GLib keeps the pointer to a static string without copying it, which a literal allows. Equal
   strings give the same quark, so no result needs to be cached here. */
GQuark vexo_publishing_publishing_error_quark(void) {
  return g_quark_from_static_string("vexo_publishing_publishing_error-quark");
}

GType vexo_publishing_publisher_media_type_get_type(void) {
  static gsize type_id = 0;
  /* The first thread in registers the type while others wait for the leave call, so the name is
     registered once. Later calls see a non-zero id and skip the block. */
  if (g_once_init_enter(&type_id)) {
    /* Static because GLib goes on using the array after registration. The last row ends it by its
       NULL name; the value 0 cannot serve as the mark, since the NONE row has it too. */
    static const GFlagsValue values[] = {
        {VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE, "VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE", "none"},
        {VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO, "VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO", "photo"},
        {VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO, "VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO", "video"},
        {0, NULL, NULL}};
    g_once_init_leave(&type_id, g_flags_register_static("VexoPublishingPublisherMediaType", values));
  }
  return type_id;
}

GType vexo_publishing_dialog_pane_geometry_options_get_type(void) {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    /* Registered as flags, so a pane can ask for several options in one value, such as extended
       size together with resizable. */
    static const GFlagsValue values[] = {
        {VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_NONE, "VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_NONE",
         "none"},
        {VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_EXTENDED_SIZE,
         "VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_EXTENDED_SIZE", "extended-size"},
        {VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_RESIZABLE,
         "VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_RESIZABLE", "resizable"},
        {VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_COLOSSAL_SIZE,
         "VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_COLOSSAL_SIZE", "colossal-size"},
        {0, NULL, NULL}};
    g_once_init_leave(&type_id, g_flags_register_static("VexoPublishingDialogPaneGeometryOptions", values));
  }
  return type_id;
}

GType vexo_publishing_plugin_host_button_mode_get_type(void) {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    /* An enum and not flags: a pane is installed with one button mode, and the two are not meant
       to be combined. */
    static const GEnumValue values[] = {
        {VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CLOSE, "VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CLOSE", "close"},
        {VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL, "VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL", "cancel"},
        {0, NULL, NULL}};
    g_once_init_leave(&type_id, g_enum_register_static("VexoPublishingPluginHostButtonMode", values));
  }
  return type_id;
}

/* Dispatchers: look the slot up, call it when filled. */
#define CALL_VOID(GET, self, slot, ...)  \
  g_return_if_fail(self != NULL);        \
  if (GET(self)->slot) GET(self)->slot(self, ##__VA_ARGS__)
/* Ends in a return, so it must be the last thing in a function body. The fallback serves both a
   null self, which is also logged as a critical, and an empty slot. The double hash drops the
   comma before an empty argument list, so a slot that takes only self works too. */
#define CALL_VALUE(GET, self, fallback, slot, ...) \
  g_return_val_if_fail(self != NULL, fallback);    \
  return GET(self)->slot ? GET(self)->slot(self, ##__VA_ARGS__) : fallback

/* Service */

typedef VexoPublishingServiceIface VexoPublishingServiceInterface;
/* The typedef above is needed because the macro builds the table's name by adding Interface to the
   type name. The prerequisite means that a class must already conform to VEXO_TYPE_PLUGGABLE when
   it adds this interface; GObject refuses it otherwise. */
G_DEFINE_INTERFACE_WITH_CODE(VexoPublishingService, vexo_publishing_service, G_TYPE_OBJECT,
                             g_type_interface_add_prerequisite(g_define_type_id, VEXO_TYPE_PLUGGABLE))
VEXO_DEFINE_RESERVED(VexoPublishingService, vexo_publishing_service, VEXO_PUBLISHING_SERVICE_GET_INTERFACE)
static void vexo_publishing_service_default_init(VexoPublishingServiceIface* iface) {
  /* Leaves the two named slots at NULL, which the dispatchers below test for. */
  VEXO_INIT_RESERVED(iface, vexo_publishing_service);
}
#define SERVICE VEXO_PUBLISHING_SERVICE_GET_INTERFACE

/* NULL comes back for a service that leaves the slot empty, so a caller has to check before it
   starts the publisher. */
VexoPublishingPublisher* vexo_publishing_service_create_publisher(VexoPublishingService* self,
                                                                  VexoPublishingPluginHost* host) {
  CALL_VALUE(SERVICE, self, NULL, create_publisher, host);
}

/* An empty slot reads as NONE, that is, no media type supported. */
VexoPublishingPublisherMediaType vexo_publishing_service_get_supported_media(VexoPublishingService* self) {
  CALL_VALUE(SERVICE, self, VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE, get_supported_media);
}

/* Publisher */

typedef VexoPublishingPublisherIface VexoPublishingPublisherInterface;
G_DEFINE_INTERFACE(VexoPublishingPublisher, vexo_publishing_publisher, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoPublishingPublisher, vexo_publishing_publisher, VEXO_PUBLISHING_PUBLISHER_GET_INTERFACE)
static void vexo_publishing_publisher_default_init(VexoPublishingPublisherIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_publishing_publisher);
}
#define PUBLISHER VEXO_PUBLISHING_PUBLISHER_GET_INTERFACE

VexoPublishingService* vexo_publishing_publisher_get_service(VexoPublishingPublisher* self) {
  CALL_VALUE(PUBLISHER, self, NULL, get_service);
}
/* Passes the call on without looking at is_running; what a second start does is up to the
   implementer. */
void vexo_publishing_publisher_start(VexoPublishingPublisher* self) { CALL_VOID(PUBLISHER, self, start); }
/* A publisher that leaves this slot empty counts as not running, even after a start. */
gboolean vexo_publishing_publisher_is_running(VexoPublishingPublisher* self) {
  CALL_VALUE(PUBLISHER, self, FALSE, is_running);
}
void vexo_publishing_publisher_stop(VexoPublishingPublisher* self) { CALL_VOID(PUBLISHER, self, stop); }

/* Dialog pane */

typedef VexoPublishingDialogPaneIface VexoPublishingDialogPaneInterface;
G_DEFINE_INTERFACE(VexoPublishingDialogPane, vexo_publishing_dialog_pane, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoPublishingDialogPane, vexo_publishing_dialog_pane,
                     VEXO_PUBLISHING_DIALOG_PANE_GET_INTERFACE)
static void vexo_publishing_dialog_pane_default_init(VexoPublishingDialogPaneIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_publishing_dialog_pane);
}
#define PANE VEXO_PUBLISHING_DIALOG_PANE_GET_INTERFACE

/* The widget is passed through with no reference taken or dropped here. */
GtkWidget* vexo_publishing_dialog_pane_get_widget(VexoPublishingDialogPane* self) {
  CALL_VALUE(PANE, self, NULL, get_widget);
}
/* NONE, the answer for an empty slot, carries no size or resize request. */
VexoPublishingDialogPaneGeometryOptions vexo_publishing_dialog_pane_get_preferred_geometry(
    VexoPublishingDialogPane* self) {
  CALL_VALUE(PANE, self, VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_NONE, get_preferred_geometry);
}
/* This hook and the uninstall one are optional: a pane that leaves them empty is skipped silently. */
void vexo_publishing_dialog_pane_on_pane_installed(VexoPublishingDialogPane* self) {
  CALL_VOID(PANE, self, on_pane_installed);
}
void vexo_publishing_dialog_pane_on_pane_uninstalled(VexoPublishingDialogPane* self) {
  CALL_VOID(PANE, self, on_pane_uninstalled);
}

/* Plug-in host */

typedef VexoPublishingPluginHostIface VexoPublishingPluginHostInterface;
/* A host must conform to VEXO_TYPE_HOST_INTERFACE before it adds this interface, just as a service
   must with its own prerequisite. */
G_DEFINE_INTERFACE_WITH_CODE(VexoPublishingPluginHost, vexo_publishing_plugin_host, G_TYPE_OBJECT,
                             g_type_interface_add_prerequisite(g_define_type_id, VEXO_TYPE_HOST_INTERFACE))
VEXO_DEFINE_RESERVED(VexoPublishingPluginHost, vexo_publishing_plugin_host,
                     VEXO_PUBLISHING_PLUGIN_HOST_GET_INTERFACE)
static void vexo_publishing_plugin_host_default_init(VexoPublishingPluginHostIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_publishing_plugin_host);
}
#define HOST VEXO_PUBLISHING_PLUGIN_HOST_GET_INTERFACE

/* The error is neither copied nor freed here, so when the slot is empty it stays entirely with the
   caller. */
void vexo_publishing_plugin_host_post_error(VexoPublishingPluginHost* self, GError* err) {
  CALL_VOID(HOST, self, post_error, err);
}
void vexo_publishing_plugin_host_stop_publishing(VexoPublishingPluginHost* self) {
  CALL_VOID(HOST, self, stop_publishing);
}
VexoPublishingPublisher* vexo_publishing_plugin_host_get_publisher(VexoPublishingPluginHost* self) {
  CALL_VALUE(HOST, self, NULL, get_publisher);
}
void vexo_publishing_plugin_host_install_dialog_pane(VexoPublishingPluginHost* self, VexoPublishingDialogPane* pane,
                                                     VexoPublishingPluginHostButtonMode mode) {
  CALL_VOID(HOST, self, install_dialog_pane, pane, mode);
}
void vexo_publishing_plugin_host_install_static_message_pane(VexoPublishingPluginHost* self, const gchar* message,
                                                             VexoPublishingPluginHostButtonMode mode) {
  CALL_VOID(HOST, self, install_static_message_pane, message, mode);
}
/* The string goes on as given, without escaping or checking; plain text belongs in the static
   message variant. */
void vexo_publishing_plugin_host_install_pango_message_pane(VexoPublishingPluginHost* self, const gchar* markup,
                                                            VexoPublishingPluginHostButtonMode mode) {
  CALL_VOID(HOST, self, install_pango_message_pane, markup, mode);
}
void vexo_publishing_plugin_host_install_success_pane(VexoPublishingPluginHost* self) {
  CALL_VOID(HOST, self, install_success_pane);
}
void vexo_publishing_plugin_host_install_account_fetch_wait_pane(VexoPublishingPluginHost* self) {
  CALL_VOID(HOST, self, install_account_fetch_wait_pane);
}
void vexo_publishing_plugin_host_install_login_wait_pane(VexoPublishingPluginHost* self) {
  CALL_VOID(HOST, self, install_login_wait_pane);
}
/* The callback and its target travel as a pair. No destroy notify goes with them, so the caller
   must keep the target alive for as long as the callback can still be run. */
void vexo_publishing_plugin_host_install_welcome_pane(VexoPublishingPluginHost* self, const gchar* welcome_message,
                                                      VexoPublishingLoginCallback on_login_clicked,
                                                      gpointer on_login_clicked_target) {
  CALL_VOID(HOST, self, install_welcome_pane, welcome_message, on_login_clicked, on_login_clicked_target);
}
void vexo_publishing_plugin_host_set_service_locked(VexoPublishingPluginHost* self, gboolean locked) {
  CALL_VOID(HOST, self, set_service_locked, locked);
}
void vexo_publishing_plugin_host_set_dialog_default_widget(VexoPublishingPluginHost* self, GtkWidget* widget) {
  CALL_VOID(HOST, self, set_dialog_default_widget, widget);
}
VexoPublishingPublishable** vexo_publishing_plugin_host_get_publishables(VexoPublishingPluginHost* self,
                                                                        gint* result_length1) {
  /* Cleared ahead of the checks, so the NULL returned for a null self or an empty slot comes with
     a length of 0. The pointer itself may be NULL and is then passed on as such. */
  if (result_length1) *result_length1 = 0;
  CALL_VALUE(HOST, self, NULL, get_publishables, result_length1);
}
VexoPublishingProgressCallback vexo_publishing_plugin_host_serialize_publishables(
    VexoPublishingPluginHost* self, gint content_major_axis, gboolean strip_metadata, gpointer* result_target,
    GDestroyNotify* result_target_destroy_notify) {
  /* The callback, its target and the notify that frees the target form one result. Clearing the
     last two first means that a caller who gets a NULL callback finds no stale notify to run. */
  if (result_target) *result_target = NULL;
  if (result_target_destroy_notify) *result_target_destroy_notify = NULL;
  CALL_VALUE(HOST, self, NULL, serialize_publishables, content_major_axis, strip_metadata, result_target,
             result_target_destroy_notify);
}
VexoPublishingPublisherMediaType vexo_publishing_plugin_host_get_publishable_media_type(
    VexoPublishingPluginHost* self) {
  CALL_VALUE(HOST, self, VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE, get_publishable_media_type);
}

/* Publishable */

typedef VexoPublishingPublishableIface VexoPublishingPublishableInterface;
G_DEFINE_INTERFACE(VexoPublishingPublishable, vexo_publishing_publishable, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoPublishingPublishable, vexo_publishing_publishable,
                     VEXO_PUBLISHING_PUBLISHABLE_GET_INTERFACE)
static void vexo_publishing_publishable_default_init(VexoPublishingPublishableIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_publishing_publishable);
}
#define PUBLISHABLE VEXO_PUBLISHING_PUBLISHABLE_GET_INTERFACE

GFile* vexo_publishing_publishable_get_serialized_file(VexoPublishingPublishable* self) {
  CALL_VALUE(PUBLISHABLE, self, NULL, get_serialized_file);
}
gchar* vexo_publishing_publishable_get_publishing_name(VexoPublishingPublishable* self) {
  CALL_VALUE(PUBLISHABLE, self, NULL, get_publishing_name);
}
/* The name is not checked here, so an implementer sees a NULL name too. NULL comes back when the
   slot is empty. */
gchar* vexo_publishing_publishable_get_param_string(VexoPublishingPublishable* self, const gchar* name) {
  CALL_VALUE(PUBLISHABLE, self, NULL, get_param_string, name);
}
gchar** vexo_publishing_publishable_get_publishing_keywords(VexoPublishingPublishable* self, gint* result_length1) {
  /* As for get_publishables, a loop over the result then runs zero times when no array comes back. */
  if (result_length1) *result_length1 = 0;
  CALL_VALUE(PUBLISHABLE, self, NULL, get_publishing_keywords, result_length1);
}
VexoPublishingPublisherMediaType vexo_publishing_publishable_get_media_type(VexoPublishingPublishable* self) {
  CALL_VALUE(PUBLISHABLE, self, VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE, get_media_type);
}
/* NULL stands for an empty slot, so check it before handing the result to a GDateTime function. */
GDateTime* vexo_publishing_publishable_get_exposure_date_time(VexoPublishingPublishable* self) {
  CALL_VALUE(PUBLISHABLE, self, NULL, get_exposure_date_time);
}
