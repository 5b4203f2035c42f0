#include "publishing-panes.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>

#include "photos/windows/app-window.h"

// The base pane

static void concrete_pane_iface_init(VexoPublishingDialogPaneIface* iface);

G_DEFINE_TYPE_WITH_CODE(PublishingUIConcreteDialogPane, publishing_ui_concrete_dialog_pane, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(VEXO_PUBLISHING_TYPE_DIALOG_PANE, concrete_pane_iface_init))

static void concrete_pane_dispose(GObject* object) {
  auto* self = reinterpret_cast<PublishingUIConcreteDialogPane*>(object);
  g_clear_object(&self->pane_widget);
  g_clear_object(&self->builder);
  G_OBJECT_CLASS(publishing_ui_concrete_dialog_pane_parent_class)->dispose(object);
}

static void publishing_ui_concrete_dialog_pane_class_init(PublishingUIConcreteDialogPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = concrete_pane_dispose;
}

static void publishing_ui_concrete_dialog_pane_init(PublishingUIConcreteDialogPane* self) {
  Glib::RefPtr<Gtk::Builder> builder = AppWindow::create_builder("lumbra.ui");
  self->builder = GTK_BUILDER(g_object_ref(builder->gobj()));
}

static GtkWidget* concrete_pane_get_widget(VexoPublishingDialogPane* pane) {
  auto* self = reinterpret_cast<PublishingUIConcreteDialogPane*>(pane);
  return self->pane_widget ? GTK_WIDGET(g_object_ref(self->pane_widget)) : nullptr;
}
static VexoPublishingDialogPaneGeometryOptions concrete_pane_get_preferred_geometry(VexoPublishingDialogPane*) {
  return VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_NONE;
}
static void concrete_pane_on_pane_installed(VexoPublishingDialogPane*) {}
static void concrete_pane_on_pane_uninstalled(VexoPublishingDialogPane*) {}

static void concrete_pane_iface_init(VexoPublishingDialogPaneIface* iface) {
  iface->get_widget = concrete_pane_get_widget;
  iface->get_preferred_geometry = concrete_pane_get_preferred_geometry;
  iface->on_pane_installed = concrete_pane_on_pane_installed;
  iface->on_pane_uninstalled = concrete_pane_on_pane_uninstalled;
}

namespace {

// An object of the pane's builder of that id and type, with a reference of the pane's own, or null.
template <class T>
T* builder_object(PublishingUIConcreteDialogPane* pane, const char* id, GType type) {
  GObject* object = gtk_builder_get_object(pane->builder, id);
  if (!object || !g_type_is_a(G_OBJECT_TYPE(object), type)) return nullptr;
  return reinterpret_cast<T*>(g_object_ref(object));
}

void set_pane_widget(PublishingUIConcreteDialogPane* pane, const char* id) {
  pane->pane_widget = builder_object<GtkBox>(pane, id, GTK_TYPE_BOX);
}

}  // namespace

// The static message pane and its kinds

G_DEFINE_TYPE(PublishingUIStaticMessagePane, publishing_ui_static_message_pane, PUBLISHING_UI_TYPE_CONCRETE_DIALOG_PANE)

static void static_message_pane_dispose(GObject* object) {
  g_clear_object(&reinterpret_cast<PublishingUIStaticMessagePane*>(object)->msg_label);
  G_OBJECT_CLASS(publishing_ui_static_message_pane_parent_class)->dispose(object);
}
static void publishing_ui_static_message_pane_class_init(PublishingUIStaticMessagePaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = static_message_pane_dispose;
}
static void publishing_ui_static_message_pane_init(PublishingUIStaticMessagePane* self) {
  auto* pane = &self->parent_instance;
  set_pane_widget(pane, "static_msg_pane_widget");
  self->msg_label = builder_object<GtkLabel>(pane, "static_msg_label", GTK_TYPE_LABEL);
}

G_DEFINE_TYPE(PublishingUISuccessPane, publishing_ui_success_pane, PUBLISHING_UI_TYPE_STATIC_MESSAGE_PANE)
static void publishing_ui_success_pane_class_init(PublishingUISuccessPaneClass*) {}
static void publishing_ui_success_pane_init(PublishingUISuccessPane*) {}

G_DEFINE_TYPE(PublishingUIAccountFetchWaitPane, publishing_ui_account_fetch_wait_pane,
              PUBLISHING_UI_TYPE_STATIC_MESSAGE_PANE)
static void publishing_ui_account_fetch_wait_pane_class_init(PublishingUIAccountFetchWaitPaneClass*) {}
static void publishing_ui_account_fetch_wait_pane_init(PublishingUIAccountFetchWaitPane*) {}

G_DEFINE_TYPE(PublishingUILoginWaitPane, publishing_ui_login_wait_pane, PUBLISHING_UI_TYPE_STATIC_MESSAGE_PANE)
static void publishing_ui_login_wait_pane_class_init(PublishingUILoginWaitPaneClass*) {}
static void publishing_ui_login_wait_pane_init(PublishingUILoginWaitPane*) {}

// The welcome pane

G_DEFINE_TYPE(PublishingUILoginWelcomePane, publishing_ui_login_welcome_pane, PUBLISHING_UI_TYPE_CONCRETE_DIALOG_PANE)

static void welcome_pane_dispose(GObject* object) {
  auto* self = reinterpret_cast<PublishingUILoginWelcomePane*>(object);
  g_clear_object(&self->login_button);
  g_clear_object(&self->not_logged_in_label);
  G_OBJECT_CLASS(publishing_ui_login_welcome_pane_parent_class)->dispose(object);
}
static void publishing_ui_login_welcome_pane_class_init(PublishingUILoginWelcomePaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = welcome_pane_dispose;
  g_signal_new("login-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 0);
}
static void on_login_clicked(GtkButton*, gpointer pane) { g_signal_emit_by_name(pane, "login-requested"); }
static void publishing_ui_login_welcome_pane_init(PublishingUILoginWelcomePane* self) {
  auto* pane = &self->parent_instance;
  set_pane_widget(pane, "welcome_pane_widget");
  self->login_button = builder_object<GtkButton>(pane, "login_button", GTK_TYPE_BUTTON);
  self->not_logged_in_label = builder_object<GtkLabel>(pane, "not_logged_in_label", GTK_TYPE_LABEL);
  if (self->login_button) g_signal_connect_object(self->login_button, "clicked", G_CALLBACK(on_login_clicked), self, GConnectFlags(0));
}

// The progress pane

G_DEFINE_TYPE(PublishingUIProgressPane, publishing_ui_progress_pane, PUBLISHING_UI_TYPE_CONCRETE_DIALOG_PANE)

static void progress_pane_dispose(GObject* object) {
  g_clear_object(&reinterpret_cast<PublishingUIProgressPane*>(object)->progress_bar);
  G_OBJECT_CLASS(publishing_ui_progress_pane_parent_class)->dispose(object);
}
static void publishing_ui_progress_pane_class_init(PublishingUIProgressPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = progress_pane_dispose;
}
static void publishing_ui_progress_pane_init(PublishingUIProgressPane* self) {
  auto* pane = &self->parent_instance;
  set_pane_widget(pane, "progress_pane_widget");
  self->progress_bar = builder_object<GtkProgressBar>(pane, "publishing_progress_bar", GTK_TYPE_PROGRESS_BAR);
}

namespace PublishingUI {

namespace {

template <class T>
T* new_static_message(GType type, const std::string& message, bool is_markup) {
  auto* self = reinterpret_cast<PublishingUIStaticMessagePane*>(g_object_new(type, nullptr));
  if (self->msg_label) {
    if (is_markup) {
      gtk_label_set_line_wrap(self->msg_label, TRUE);
      gtk_label_set_use_markup(self->msg_label, TRUE);
      gtk_label_set_markup(self->msg_label, message.c_str());
    } else {
      gtk_label_set_label(self->msg_label, message.c_str());
    }
  }
  return reinterpret_cast<T*>(self);
}

}  // namespace

PublishingUIStaticMessagePane* static_message_pane_new(const std::string& message, bool is_markup) {
  return new_static_message<PublishingUIStaticMessagePane>(PUBLISHING_UI_TYPE_STATIC_MESSAGE_PANE, message, is_markup);
}

PublishingUILoginWelcomePane* login_welcome_pane_new(const std::string& service_welcome_message) {
  auto* self =
      reinterpret_cast<PublishingUILoginWelcomePane*>(g_object_new(PUBLISHING_UI_TYPE_LOGIN_WELCOME_PANE, nullptr));
  if (self->not_logged_in_label) {
    gtk_label_set_use_markup(self->not_logged_in_label, TRUE);
    gtk_label_set_markup(self->not_logged_in_label, service_welcome_message.c_str());
  }
  return self;
}

PublishingUIProgressPane* progress_pane_new() {
  return reinterpret_cast<PublishingUIProgressPane*>(g_object_new(PUBLISHING_UI_TYPE_PROGRESS_PANE, nullptr));
}

std::string success_message(VexoPublishingPublisherMediaType published_media, int num_uploaded) {
  const bool video = published_media == VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO;
  const bool both = published_media == (VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO | VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO);
  if (num_uploaded <= 1)
    return video ? _("The selected video was successfully published.")
                 : _("The selected photo was successfully published.");
  if (both) return _("The selected photos/videos were successfully published.");
  return video ? _("The selected videos were successfully published.")
               : _("The selected photos were successfully published.");
}

PublishingUISuccessPane* success_pane_new(VexoPublishingPublisherMediaType published_media, int num_uploaded) {
  return new_static_message<PublishingUISuccessPane>(PUBLISHING_UI_TYPE_SUCCESS_PANE,
                                                     success_message(published_media, num_uploaded), false);
}

PublishingUIAccountFetchWaitPane* account_fetch_wait_pane_new() {
  return new_static_message<PublishingUIAccountFetchWaitPane>(PUBLISHING_UI_TYPE_ACCOUNT_FETCH_WAIT_PANE,
                                                              _("Fetching account information..."), false);
}

PublishingUILoginWaitPane* login_wait_pane_new() {
  return new_static_message<PublishingUILoginWaitPane>(PUBLISHING_UI_TYPE_LOGIN_WAIT_PANE, _("Logging in..."), false);
}

void progress_pane_set_text(PublishingUIProgressPane* self, const std::string& text) {
  if (self->progress_bar) gtk_progress_bar_set_text(self->progress_bar, text.c_str());
}

void progress_pane_set_progress(PublishingUIProgressPane* self, double progress) {
  if (self->progress_bar) gtk_progress_bar_set_fraction(self->progress_bar, progress);
}

void progress_pane_set_status(PublishingUIProgressPane* self, const std::string& status_text, double progress) {
  if (!self->progress_bar) return;
  const char* current = gtk_progress_bar_get_text(self->progress_bar);
  if (!current || status_text != current) progress_pane_set_text(self, status_text);
  progress_pane_set_progress(self, progress);
}

}  // namespace PublishingUI
