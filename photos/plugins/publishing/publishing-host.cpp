/*
 * Lets a service's publisher drive the publishing dialog through the plug-in host interface.
 * concrete_publishing_host_new() has the service create the publisher, and starting it leads to
 * calls back into the functions of the interface table, which install panes, switch the button,
 * write the items to temporary files and report progress. All of them work on one private record.
 * Its dialog pointer is borrowed and may become null at any return to the event loop, so it is
 * tested before each use. The temporary files are deleted on error, on stop and on success.
 */
#include "publishing-host.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "photos/plugins/publishing/publishing-dialog.h"
#include "photos/plugins/publishing/publishing-panes.h"

// The host owns a reference to the publisher and one to each publishable, all released in
// host_finalize(). The dialog is borrowed.
struct _VexoPublishingConcretePublishingHostPrivate {
  // Cleared by concrete_publishing_host_forget_dialog(); from then on pane and button requests
  // have no visible effect.
  PublishingUI::PublishingDialog* dialog = nullptr;
  VexoPublishingPublisher* active_publisher = nullptr;
  std::vector<PublishingGlueMediaSourcePublishableWrapper*> publishables;
  // Set by install_welcome_pane() and called with its target when the pane asks for a login. A
  // later welcome pane replaces both.
  VexoPublishingLoginCallback login_callback = nullptr;
  gpointer login_callback_target = nullptr;
  // Set by stop_publishing() and never cleared, so a stopped host stays stopped; the dialog makes
  // a new host for its next run.
  bool publishing_halted = false;
  // The kinds of all publishables combined as bits, computed once in
  // concrete_publishing_host_new().
  VexoPublishingPublisherMediaType media_type = VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE;
};

// Declared ahead because the type definition below names it, while its body needs the functions
// defined further down.
static void plugin_host_iface_init(VexoPublishingPluginHostIface* iface);

G_DEFINE_TYPE_WITH_CODE(VexoPublishingConcretePublishingHost, vexo_publishing_concrete_publishing_host,
                        PLUGINS_TYPE_STANDARD_HOST_INTERFACE,
                        G_IMPLEMENT_INTERFACE(VEXO_PUBLISHING_TYPE_PLUGIN_HOST, plugin_host_iface_init))

static void host_finalize(GObject* object) {
  // The parent's finalize must come last, as it ends by freeing the instance that holds the
  // pointer to this record.
  auto* priv = VEXO_PUBLISHING_CONCRETE_PUBLISHING_HOST(object)->priv;
  g_clear_object(&priv->active_publisher);
  for (auto* publishable : priv->publishables) g_object_unref(publishable);
  delete priv;
  G_OBJECT_CLASS(vexo_publishing_concrete_publishing_host_parent_class)->finalize(object);
}

static void vexo_publishing_concrete_publishing_host_class_init(VexoPublishingConcretePublishingHostClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = host_finalize;
}

static void vexo_publishing_concrete_publishing_host_init(VexoPublishingConcretePublishingHost* self) {
  // Allocated with new so that the vector member is constructed; host_finalize() pairs it with
  // delete.
  self->priv = new VexoPublishingConcretePublishingHostPrivate();
}

namespace {

VexoPublishingConcretePublishingHostPrivate* priv_of(VexoPublishingPluginHost* host) {
  return VEXO_PUBLISHING_CONCRETE_PUBLISHING_HOST(host)->priv;
}

VexoPublishingConcretePublishingHost* self_of(VexoPublishingPluginHost* host) {
  return VEXO_PUBLISHING_CONCRETE_PUBLISHING_HOST(host);
}

// A host whose service gave no publisher counts as not running.
bool publisher_running(VexoPublishingConcretePublishingHostPrivate* priv) {
  return priv->active_publisher && vexo_publishing_publisher_is_running(priv->active_publisher);
}

// Installs a pane of ours (the reference passes to the dialog's pane) when there still is a dialog.
void install(VexoPublishingConcretePublishingHostPrivate* priv, gpointer pane) {
  // Without a dialog the pane is never shown, and the unref below still releases it.
  if (priv->dialog) priv->dialog->install_pane(VEXO_PUBLISHING_DIALOG_PANE(pane));
  g_object_unref(pane);
}

// Deletes whatever temporary files exist. An item that has none, or was cleaned before, is left as
// it is, so error, stop and success may follow one another.
void clean_up(VexoPublishingConcretePublishingHostPrivate* priv) {
  for (auto* publishable : priv->publishables) PublishingGlue::clean_up(publishable);
}

// Ends the run with an explanation. The error stays the caller's to free. The pane goes in through
// install() and not install_dialog_pane(), which ignores requests once the publisher no longer
// runs.
void post_error(VexoPublishingPluginHost* host, GError* err) {
  g_return_if_fail(err != nullptr);
  auto* priv = priv_of(host);
  std::string service_name;
  if (priv->active_publisher) {
    VexoPublishingService* service = vexo_publishing_publisher_get_service(priv->active_publisher);
    if (service) {
      const char* name = vexo_pluggable_get_pluggable_name(VEXO_PLUGGABLE(service));
      service_name = name ? name : "";
      // The publisher hands out the service with a reference, which is released once the name has
      // been copied.
      g_object_unref(service);
    }
  }
  // The text is shown as Pango markup, so the message is escaped first: a "<" in it would
  // otherwise be read as the start of a tag.
  gchar* escaped = g_markup_escape_text(err->message ? err->message : "", -1);
  gchar* wrapped = g_strdup_printf("\n\n<i>%s</i>\n\n", escaped);
  const std::string text = Glib::ustring::compose(_("Publishing to %1 can't continue because an error occurred:"),
                                                  service_name) +
                           wrapped + _("To try publishing to another service, select one from the above menu.");
  g_free(wrapped);
  g_free(escaped);
  install(priv, PublishingUI::static_message_pane_new(text, true));
  // The selector may have been locked by the publisher. It is unlocked so that the user can follow
  // the advice in the text and pick another service.
  if (priv->dialog) {
    priv->dialog->set_close_button_mode();
    priv->dialog->unlock_service();
  }
  // The publisher is stopped before the files are deleted, so that it is told to end before its
  // input disappears.
  if (priv->active_publisher) vexo_publishing_publisher_stop(priv->active_publisher);
  clean_up(priv);
}

// Called by the dialog as it closes, and open to the publisher through the interface. The flag
// makes serialize_publishables() give up at its next check, even when this call arrives from
// within its own event loop.
void stop_publishing(VexoPublishingPluginHost* host) {
  HLOG_DEBUG("ConcretePublishingHost.stop_publishing( ): invoked.");
  auto* priv = priv_of(host);
  if (publisher_running(priv)) vexo_publishing_publisher_stop(priv->active_publisher);
  clean_up(priv);
  priv->publishing_halted = true;
}

// The caller receives its own reference and must release it; null when there is no publisher.
VexoPublishingPublisher* get_publisher(VexoPublishingPluginHost* host) {
  auto* publisher = priv_of(host)->active_publisher;
  return publisher ? VEXO_PUBLISHING_PUBLISHER(g_object_ref(publisher)) : nullptr;
}

// Shows a pane made by the publisher, which keeps its own reference. The request is dropped when
// the publisher is not running, so a late reply after post_error() cannot replace the error text.
void install_dialog_pane(VexoPublishingPluginHost* host, VexoPublishingDialogPane* pane,
                         VexoPublishingPluginHostButtonMode mode) {
  g_return_if_fail(pane != nullptr);
  HLOG_DEBUG("Publishing.PluginHost: install_dialog_pane( ): invoked.");
  auto* priv = priv_of(host);
  if (!publisher_running(priv) || !priv->dialog) return;
  priv->dialog->install_pane(pane);
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), mode);
}

// The message is shown literally; the false argument keeps the pane from reading it as markup,
// unlike in install_pango_message_pane().
void install_static_message_pane(VexoPublishingPluginHost* host, const gchar* message,
                                 VexoPublishingPluginHostButtonMode mode) {
  g_return_if_fail(message != nullptr);
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), mode);
  install(priv_of(host), PublishingUI::static_message_pane_new(message, false));
}

void install_pango_message_pane(VexoPublishingPluginHost* host, const gchar* markup,
                                VexoPublishingPluginHostButtonMode mode) {
  g_return_if_fail(markup != nullptr);
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), mode);
  install(priv_of(host), PublishingUI::static_message_pane_new(markup, true));
}

// The count shown is that of the whole selection. The temporary files are no longer needed after a
// successful upload and are deleted here.
void install_success_pane(VexoPublishingPluginHost* host) {
  auto* priv = priv_of(host);
  install(priv, PublishingUI::success_pane_new(priv->media_type, static_cast<int>(priv->publishables.size())));
  if (priv->dialog) priv->dialog->set_close_button_mode();
  clean_up(priv);
}

void install_account_fetch_wait_pane(VexoPublishingPluginHost* host) {
  install(priv_of(host), PublishingUI::account_fetch_wait_pane_new());
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL);
}

// Leaves the button as the previous step set it.
void install_login_wait_pane(VexoPublishingPluginHost* host) {
  install(priv_of(host), PublishingUI::login_wait_pane_new());
}

void on_login_requested(PublishingUILoginWelcomePane*, gpointer host) {
  auto* priv = priv_of(VEXO_PUBLISHING_PLUGIN_HOST(host));
  if (priv->login_callback) priv->login_callback(priv->login_callback_target);
}

// The callback is stored in the host and not in the pane, and both fields are set before the pane
// can be shown and clicked.
void install_welcome_pane(VexoPublishingPluginHost* host, const gchar* welcome_message,
                          VexoPublishingLoginCallback on_login_clicked, gpointer on_login_clicked_target) {
  g_return_if_fail(welcome_message != nullptr);
  auto* priv = priv_of(host);
  PublishingUILoginWelcomePane* pane = PublishingUI::login_welcome_pane_new(welcome_message);
  priv->login_callback = on_login_clicked;
  priv->login_callback_target = on_login_clicked_target;
  // The dialog can keep showing this pane after it has dropped the host. Connecting through the
  // object removes the handler when the host is finalized, so a click then reaches no freed
  // memory.
  g_signal_connect_object(pane, "login-requested", G_CALLBACK(on_login_requested), host, GConnectFlags(0));
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CLOSE);
  install(priv, pane);
}

void set_service_locked(VexoPublishingPluginHost* host, gboolean locked) {
  auto* priv = priv_of(host);
  if (!priv->dialog) return;
  if (locked)
    priv->dialog->lock_service();
  else
    priv->dialog->unlock_service();
}

// GTK accepts only a widget that can be a default as the window's default, so that property is set
// first.
void set_dialog_default_widget(VexoPublishingPluginHost* host, GtkWidget* widget) {
  g_return_if_fail(widget != nullptr);
  auto* priv = priv_of(host);
  gtk_widget_set_can_default(widget, TRUE);
  if (priv->dialog) gtk_window_set_default(GTK_WINDOW(priv->dialog->gobj()), widget);
}

// The caller owns the array and one reference to each element. One extra zeroed slot ends the
// array: three items give four slots and a length of 3.
VexoPublishingPublishable** get_publishables(VexoPublishingPluginHost* host, gint* length) {
  const auto& publishables = priv_of(host)->publishables;
  auto** result = g_new0(VexoPublishingPublishable*, publishables.size() + 1);
  for (size_t i = 0; i < publishables.size(); ++i)
    result[i] = VEXO_PUBLISHING_PUBLISHABLE(g_object_ref(publishables[i]));
  *length = static_cast<gint>(publishables.size());
  return result;
}

// Progress of the upload phase, with the host as target. Writing the files took the first 30
// percent of the bar, so the upload is mapped to the rest: 0 shows as 0.3, 0.5 as 0.65 and 1 as
// 1.0.
void report_plugin_upload_progress(gint file_number, gdouble fraction_complete, gpointer target) {
  auto* priv = priv_of(VEXO_PUBLISHING_PLUGIN_HOST(target));
  if (!priv->dialog) return;
  VexoPublishingDialogPane* active = priv->dialog->get_active_pane();
  // The publisher may have put up another pane in the meantime. The type check must come before
  // the cast below.
  if (!active || !PUBLISHING_UI_IS_PROGRESS_PANE(active)) return;
  PublishingUI::progress_pane_set_status(
      reinterpret_cast<PublishingUIProgressPane*>(active),
      Glib::ustring::compose(_("Uploading %1 of %2"), file_number, static_cast<int>(priv->publishables.size())),
      fraction_complete * 0.7 + 0.3);
}

// Writes every item to its temporary file before any upload and returns the callback for the
// upload's progress. Null means that the run was stopped or failed, in which case both results
// stay null. On success the caller gets a target with its destroy function, and must call that to
// release the host.
VexoPublishingProgressCallback serialize_publishables(VexoPublishingPluginHost* host, gint content_major_axis,
                                                      gboolean strip_metadata, gpointer* result_target,
                                                      GDestroyNotify* result_target_destroy_notify) {
  *result_target = nullptr;
  *result_target_destroy_notify = nullptr;
  auto* priv = priv_of(host);
  // Pending events run between the files: keep the host alive if the user closes the dialog meanwhile.
  g_object_ref(host);
  install(priv, PublishingUI::progress_pane_new());
  Publishing::concrete_publishing_host_set_button_mode(self_of(host), VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL);
  // Handles whatever events are pending without waiting for new ones, so the bar is redrawn and
  // the Cancel button works during the loop. Any call to it may therefore stop the publisher or
  // detach the dialog.
  auto spin_event_loop = [] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  };
  spin_event_loop();

  const size_t count = priv->publishables.size();
  for (size_t i = 1; i <= count; ++i) {
    // Checked before each file, because the events handled after the previous one may have ended
    // the run.
    if (priv->publishing_halted || !publisher_running(priv)) {
      // This may be the last reference if the dialog closed in the meantime, so the private record
      // must not be touched after it. The other early exits follow the same rule.
      g_object_unref(host);
      return nullptr;
    }
    try {
      PublishingGlue::serialize_for_publishing(priv->publishables[i - 1], content_major_axis, strip_metadata);
    } catch (const Glib::Error& error) {
      // post_error() takes a mutable error, so it gets a copy; the exception keeps its own.
      GError* copy = g_error_copy(error.gobj());
      post_error(host, copy);
      g_error_free(copy);
      g_object_unref(host);
      return nullptr;
    }
    // Runs from just above 0 to 0.3. With four files the steps are 0.075, 0.15, 0.225 and 0.3,
    // where the upload phase takes over. The cast comes before the division, which would otherwise
    // be done in integers and give 0 until the last file.
    const double fraction = static_cast<double>(i) / count * 0.3;
    HLOG_DEBUG("serialize_publishables( ): fraction_complete = %f.", fraction);
    if (priv->dialog) {
      VexoPublishingDialogPane* active = priv->dialog->get_active_pane();
      if (active && PUBLISHING_UI_IS_PROGRESS_PANE(active))
        PublishingUI::progress_pane_set_status(reinterpret_cast<PublishingUIProgressPane*>(active),
                                               _("Preparing for upload"), fraction);
    }
    spin_event_loop();
  }
  // A stop during the last round of events leaves nothing to upload.
  if (priv->publishing_halted || !publisher_running(priv)) {
    g_object_unref(host);
    return nullptr;
  }
  *result_target = host;  // the reference taken above passes to the callback's target
  *result_target_destroy_notify = g_object_unref;
  return report_plugin_upload_progress;
}

VexoPublishingPublisherMediaType get_publishable_media_type(VexoPublishingPluginHost* host) {
  return priv_of(host)->media_type;
}

}  // namespace

// Ties the functions above to the interface; plug-ins reach them only through this table.
static void plugin_host_iface_init(VexoPublishingPluginHostIface* iface) {
  iface->post_error = post_error;
  iface->stop_publishing = stop_publishing;
  iface->get_publisher = get_publisher;
  iface->install_dialog_pane = install_dialog_pane;
  iface->install_static_message_pane = install_static_message_pane;
  iface->install_pango_message_pane = install_pango_message_pane;
  iface->install_success_pane = install_success_pane;
  iface->install_account_fetch_wait_pane = install_account_fetch_wait_pane;
  iface->install_login_wait_pane = install_login_wait_pane;
  iface->install_welcome_pane = install_welcome_pane;
  iface->set_service_locked = set_service_locked;
  iface->set_dialog_default_widget = set_dialog_default_widget;
  iface->get_publishables = get_publishables;
  iface->serialize_publishables = serialize_publishables;
  iface->get_publishable_media_type = get_publishable_media_type;
}

namespace Publishing {

// Returns a host owned by the caller, which must call concrete_publishing_host_forget_dialog()
// before the dialog goes away. The host takes its own references to the publishables.
VexoPublishingConcretePublishingHost* concrete_publishing_host_new(
    VexoPublishingService* service, PublishingUI::PublishingDialog* dialog,
    const std::vector<PublishingGlueMediaSourcePublishableWrapper*>& publishables) {
  g_return_val_if_fail(service != nullptr, nullptr);
  g_return_val_if_fail(dialog != nullptr, nullptr);
  // The shared constructor creates an instance of the type passed last, which is what makes the
  // cast to this class valid.
  auto* self = VEXO_PUBLISHING_CONCRETE_PUBLISHING_HOST(Plugins::standard_host_interface_new(
      VEXO_PLUGGABLE(service), "sharing", VEXO_PUBLISHING_TYPE_CONCRETE_PUBLISHING_HOST));
  auto* priv = self->priv;
  priv->dialog = dialog;
  // Each item adds its kind as a bit, so a photo and a video together give both bits and ten
  // photos just the photo bit.
  unsigned media = 0;
  for (auto* publishable : publishables) {
    priv->publishables.push_back(PUBLISHING_GLUE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(g_object_ref(publishable)));
    media |= vexo_publishing_publishable_get_media_type(VEXO_PUBLISHING_PUBLISHABLE(publishable));
  }
  priv->media_type = static_cast<VexoPublishingPublisherMediaType>(media);
  // Created last, since the service receives the host here and may already ask it for its items or
  // media type.
  priv->active_publisher = vexo_publishing_service_create_publisher(service, VEXO_PUBLISHING_PLUGIN_HOST(self));
  return self;
}

// Does nothing without a publisher or when it already runs, so a repeated call cannot start a
// second run.
void concrete_publishing_host_start_publishing(VexoPublishingConcretePublishingHost* self) {
  auto* priv = self->priv;
  if (!priv->active_publisher || vexo_publishing_publisher_is_running(priv->active_publisher)) return;
  HLOG_DEBUG("ConcretePublishingHost.start_publishing( ): invoked.");
  vexo_publishing_publisher_start(priv->active_publisher);
}

void concrete_publishing_host_set_button_mode(VexoPublishingConcretePublishingHost* self,
                                              VexoPublishingPluginHostButtonMode mode) {
  // May be null after the dialog has gone. The mode is then ignored, though an unknown value is
  // still reported.
  auto* dialog = self->priv->dialog;
  switch (mode) {
    case VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CLOSE:
      if (dialog) dialog->set_close_button_mode();
      break;
    case VEXO_PUBLISHING_PLUGIN_HOST_BUTTON_MODE_CANCEL:
      if (dialog) dialog->set_cancel_button_mode();
      break;
    default:
      // A value from a plug-in is outside input: report it and leave the button as it is.
      HLOG_CRITICAL("unrecognized button mode enumeration value");
      break;
  }
}

// After this the host may live on for as long as others hold it, without touching the dialog.
void concrete_publishing_host_forget_dialog(VexoPublishingConcretePublishingHost* self) { self->priv->dialog = nullptr; }

}  // namespace Publishing
