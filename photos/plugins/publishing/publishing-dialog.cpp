/*
 * Runs the modal dialog that connects a media selection to a publishing service. go() checks that
 * some service takes the selection, then builds one dialog on its stack; run() starts the chosen
 * service and blocks until the dialog ends. Each service choice drops the previous host and
 * creates a new one, whose publisher fills the central area through install_pane(). The dialog
 * owns one reference to its host, its active pane and every wrapped item. A host can outlive the
 * dialog, so it must be told to forget the dialog before that reference is released.
 */
#include "publishing-dialog.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/main/app-window-seam.h"
#include "photos/media/media-source.h"
#include "photos/plugins/plugins.h"
#include "photos/util/string-utilities.h"
#include "photos/windows/app-window.h"

namespace Publishing {

void init() {
  const std::vector<std::string> core_ids(std::begin(CORE_SERVICE_IDS), std::end(CORE_SERVICE_IDS));
  Plugins::register_extension_point(VEXO_PUBLISHING_TYPE_SERVICE, _("Publishing"), "applications-internet", core_ids);
}

// Nothing to undo here: the extension point registered by init() is not withdrawn.
void terminate() {}

}  // namespace Publishing

namespace PublishingUI {

namespace {

// Non-null only while go() runs its dialog. It points at a local of go(), so it must be cleared
// before that function returns.
PublishingDialog* active_instance = nullptr;
// When the last publishing dialog closed; none before the first.
std::optional<std::chrono::steady_clock::time_point> last_closed;

std::string pluggable_name(VexoPublishingService* service) {
  const char* name = vexo_pluggable_get_pluggable_name(VEXO_PLUGGABLE(service));
  return name ? name : "";
}

std::string pluggable_id(VexoPublishingService* service) {
  const char* id = vexo_pluggable_get_id(VEXO_PLUGGABLE(service));
  return id ? id : "";
}

// Whether the selection holds photos and videos.
std::pair<bool, bool> media_kinds(const std::vector<std::shared_ptr<MediaSource>>& media) {
  // Each flag only ever turns from false to true, so one matching item is enough; an item of
  // neither class changes nothing.
  bool photos = false, videos = false;
  for (const auto& item : media) {
    photos = photos || dynamic_cast<PhotoSource*>(item.get());
    videos = videos || dynamic_cast<VideoSource*>(item.get());
  }
  return {photos, videos};
}

}  // namespace

// Clears both conditions on which go() returns early: the running dialog and the time of the last
// closing.
void PublishingDialog::reset_for_test() {
  active_instance = nullptr;
  last_closed.reset();
}

// Discovers the services afresh on each call, so go(), the constructor and on_service_changed()
// each see the current set. No reference is taken on the returned services.
std::vector<VexoPublishingService*> PublishingDialog::load_services(bool has_photos, bool has_videos) {
  std::vector<VexoPluggable*> pluggables =
      Plugins::get_pluggables_for_type(VEXO_PUBLISHING_TYPE_SERVICE, nullptr, false);
  HLOG_DEBUG("PublisingDialog: discovered %d pluggable publishing services.", static_cast<int>(pluggables.size()));
  std::vector<VexoPublishingService*> services;
  for (VexoPluggable* pluggable : pluggables) {
    const int answer =
        vexo_pluggable_get_pluggable_interface(pluggable, Plugins::MIN_HOST_INTERFACE, Plugins::MAX_HOST_INTERFACE);
    // Only the answer 0 is accepted. A plug-in that settles on another interface is logged and
    // left out, and the rest are still offered.
    if (answer != 0) {
      HLOG_WARNING("Unable to load publisher %s: reported interface %d.",
                   Plugins::get_pluggable_module_id(pluggable).value_or("(null)").c_str(), answer);
      continue;
    }
    auto* service = VEXO_PUBLISHING_SERVICE(pluggable);
    HLOG_DEBUG("PublishingDialog: discovered pluggable publishing service '%s'.", pluggable_name(service).c_str());
    services.push_back(service);
  }
  // Services with equal names keep their discovery order, which keeps the rows of the selector in
  // a repeatable order.
  std::stable_sort(services.begin(), services.end(), [](VexoPublishingService* a, VexoPublishingService* b) {
    return utf8_cs_compare(pluggable_name(a), pluggable_name(b)) < 0;
  });
  // A service must support all kinds present in the selection. With photos and videos both bits
  // are wanted, so a photo-only service yields just the photo bit, which differs from the mask,
  // and is dropped. With neither kind the mask is 0 and every service passes.
  unsigned wanted = 0;
  if (has_photos) wanted |= VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO;
  if (has_videos) wanted |= VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO;
  std::vector<VexoPublishingService*> offered;
  for (VexoPublishingService* service : services)
    if ((vexo_publishing_service_get_supported_media(service) & wanted) == wanted) offered.push_back(service);
  return offered;
}

void PublishingDialog::go(const std::vector<std::shared_ptr<MediaSource>>& to_publish) {
  // The modal run keeps handling events, so a second request can arrive while the first dialog is
  // still open.
  if (active_instance) return;
  using namespace std::chrono;
  // With a dialog closed at 0 ms, a request at 30 ms is ignored and one at 60 ms goes on. The
  // steady clock keeps changes of the system time out of this.
  if (last_closed && steady_clock::now() - *last_closed < milliseconds(50)) return;

  const auto [has_photos, has_videos] = media_kinds(to_publish);
  // The check comes before the dialog is built, so the user gets an explanation and not an empty
  // selector.
  if (load_services(has_photos, has_videos).empty()) {
    AppWindow::error_message_with_title(
        _("Unable to publish"),
        Glib::ustring::compose(_("Lumbra cannot publish the selected items because you do not have a compatible "
                                 "publishing plugin enabled. To correct this, choose <b>Settings %1 Preferences</b> in "
                                 "the header bar and enable one or more of the publishing plugins on the "
                                 "<b>Plugins</b> tab."),
                               "▸"),
        nullptr, false);
    return;
  }
  HLOG_DEBUG("PublishingDialog.go( )");
  PublishingDialog dialog(to_publish);
  active_instance = &dialog;
  dialog.run();
  active_instance = nullptr;
  last_closed = steady_clock::now();
}

PublishingDialog::PublishingDialog(const std::vector<std::shared_ptr<MediaSource>>& to_publish) {
  if (to_publish.empty()) HLOG_FATAL("to_publish.size > 0");
  set_resizable(false);
  // Passing false connects the handler ahead of the default one, so that it can decide what
  // happens to the close request.
  signal_delete_event().connect(sigc::mem_fun(*this, &PublishingDialog::on_window_close), false);

  for (const auto& item : to_publish) {
    // The new wrapper arrives with one reference, which publishables_ holds until the destructor
    // releases it.
    auto* wrapper = PublishingGlue::media_source_publishable_wrapper_new(item);
    const auto kind = vexo_publishing_publishable_get_media_type(VEXO_PUBLISHING_PUBLISHABLE(wrapper));
    has_photos_ = has_photos_ || kind == VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO;
    has_videos_ = has_videos_ || kind == VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO;
    publishables_.push_back(wrapper);
  }

  std::string label;
  if (has_photos_ && !has_videos_) {
    set_title(_("Publish Photos"));
    label = _("Publish photos _to:");
  } else if (!has_photos_ && has_videos_) {
    set_title(_("Publish Videos"));
    label = _("Publish videos _to");
  } else {
    set_title(_("Publish Photos and Videos"));
    label = _("Publish photos and videos _to");
  }

  service_selector_box_model_ = Gtk::ListStore::create(columns_);
  service_selector_.set_model(service_selector_box_model_);
  auto* icon_cell = Gtk::make_managed<Gtk::CellRendererPixbuf>();
  service_selector_.pack_start(*icon_cell, true);
  service_selector_.add_attribute(icon_cell->property_gicon(), columns_.icon);
  auto* text_cell = Gtk::make_managed<Gtk::CellRendererText>();
  service_selector_.pack_start(*text_cell, true);
  service_selector_.add_attribute(text_cell->property_text(), columns_.name);
  service_selector_box_label_.set_text_with_mnemonic(label);
  service_selector_box_label_.set_mnemonic_widget(service_selector_);
  service_selector_box_label_.set_xalign(0.0);
  service_selector_box_label_.set_yalign(0.5);

  // Holds the id of the service to preselect. When it is empty, the first row is made active and
  // its id stored here, so that no later row takes over. When the remembered service is no longer
  // offered, no row becomes active and on_service_changed() falls back to the first.
  std::string last_used = ConfigFacade::get_instance()->get_last_used_service();
  for (VexoPublishingService* service : load_services(has_photos_, has_videos_)) {
    Gtk::TreeModel::iterator row = service_selector_box_model_->append();
    VexoPluggableInfo info = {};
    vexo_pluggable_get_info(VEXO_PLUGGABLE(service), &info);
    (*row)[columns_.icon] = info.icon ? Glib::wrap(G_ICON(g_object_ref(info.icon)))
                                      : Glib::RefPtr<Gio::Icon>(Gio::ThemedIcon::create("extension"));
    (*row)[columns_.name] = pluggable_name(service);
    vexo_pluggable_info_destroy(&info);
    if (last_used.empty()) {
      service_selector_.set_active(row);
      last_used = pluggable_id(service);
    } else if (pluggable_id(service) == last_used) {
      service_selector_.set_active(row);
    }
  }
  // Connected only after the rows are filled: the set_active() calls above would otherwise start a
  // publisher while the dialog is still being built.
  service_selector_.signal_changed().connect(sigc::mem_fun(*this, &PublishingDialog::on_service_changed));

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header->set_valign(Gtk::ALIGN_START);
  auto* selector_row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  selector_row->set_border_width(12);
  selector_row->pack_start(service_selector_box_label_, false, false);
  service_selector_.set_halign(Gtk::ALIGN_END);
  service_selector_.set_valign(Gtk::ALIGN_CENTER);
  selector_row->pack_start(service_selector_, true, true);
  header->pack_start(*selector_row, false, false);
  header->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  get_content_area()->pack_start(*header, false, false);
  get_content_area()->pack_start(central_area_, true, true);

  close_cancel_button_.set_label(_("_Cancel"));
  close_cancel_button_.set_use_underline(true);
  close_cancel_button_.set_can_default(true);
  // This handler must be connected before add_action_widget() adds its own, because handlers run
  // in the order of their connection.
  close_cancel_button_.signal_clicked().connect(sigc::mem_fun(*this, &PublishingDialog::on_close_cancel_clicked));
  // The action area ends the modal run with this response once our handler has stopped the run.
  add_action_widget(close_cancel_button_, Gtk::RESPONSE_CLOSE);

  set_standard_window_mode();
  // The window itself is shown by run(), through the program's dialog seam.
  get_content_area()->show_all();
}

// Hosts take their own references to the wrappers, so releasing these does not pull items from
// under a host that is still alive.
PublishingDialog::~PublishingDialog() {
  drop_host();
  if (active_pane_) g_object_unref(active_pane_);
  for (auto* wrapper : publishables_) g_object_unref(wrapper);
}

// Forgetting comes before the unref because someone else may still hold the host, as serialization
// does while it handles events. Such a host then finds a null dialog and skips its updates.
// Calling this with no host does nothing, so the several closing paths may overlap.
void PublishingDialog::drop_host() {
  if (!host_) return;
  Publishing::concrete_publishing_host_forget_dialog(host_);
  g_object_unref(host_);
  host_ = nullptr;
}

// Like the two larger sizes in install_pane(), this leaves 16 pixels of width and 100 of height
// around the central area: 632 - 616 and 540 - 440.
void PublishingDialog::set_standard_window_mode() {
  set_size_request(632, 540);
  central_area_.set_size_request(616, 440);
  set_resizable(false);
}

// The service starts before the modal loop is entered. The host is dropped afterwards too, for
// runs that end without passing through close_dialog().
int PublishingDialog::run() {
  start_run();
  const int response = AppWindowSeam::run_dialog(*this);
  drop_host();
  return response;
}

// Calls the handler directly, since the row chosen in the constructor was set before the signal
// was connected and so started nothing.
void PublishingDialog::start_run() { on_service_changed(); }

void PublishingDialog::on_service_changed() {
  // Making the first row active emits "changed" again; that inner call finds the row set and does
  // the whole work, so the outer one stops here and one run results.
  Gtk::TreeModel::iterator row = service_selector_.get_active();
  if (!row) {
    if (service_selector_box_model_->children().empty()) return;
    service_selector_.set_active(0);
    return;
  }
  // A row stores only an icon and a name, so the service is looked up again by its name in a
  // freshly loaded list. If it has gone in the meantime, the current host and pane stay as they
  // are.
  const std::string name = Glib::ustring((*row)[columns_.name]);
  VexoPublishingService* chosen = nullptr;
  for (VexoPublishingService* service : load_services(has_photos_, has_videos_))
    if (pluggable_name(service) == name) {
      chosen = service;
      break;
    }
  if (!chosen) return;
  // Stored as soon as the service is chosen, whether or not publishing succeeds, so the next
  // dialog preselects it.
  ConfigFacade::get_instance()->set_last_used_service(pluggable_id(chosen));
  drop_host();
  host_ = Publishing::concrete_publishing_host_new(chosen, this, publishables_);
  Publishing::concrete_publishing_host_start_publishing(host_);
}

void PublishingDialog::install_pane(VexoPublishingDialogPane* pane) {
  g_return_if_fail(pane != nullptr);
  HLOG_DEBUG("PublishingDialog: install_pane( ): invoked.");
  // The old pane is told first, while its widget is still in the central area. The reference from
  // get_widget keeps the widget alive through its removal and is released afterwards.
  if (active_pane_) {
    HLOG_DEBUG("PublishingDialog: install_pane( ): a pane is already installed; removing it.");
    vexo_publishing_dialog_pane_on_pane_uninstalled(active_pane_);
    if (GtkWidget* old_widget = vexo_publishing_dialog_pane_get_widget(active_pane_)) {
      if (gtk_widget_get_parent(old_widget) == GTK_WIDGET(central_area_.gobj()))
        gtk_container_remove(GTK_CONTAINER(central_area_.gobj()), old_widget);
      g_object_unref(old_widget);
    }
  }
  if (GtkWidget* widget = vexo_publishing_dialog_pane_get_widget(pane)) {
    // A widget that already has a parent is not packed again, since GTK allows a widget only one
    // parent.
    if (!gtk_widget_get_parent(widget)) gtk_box_pack_start(GTK_BOX(central_area_.gobj()), widget, TRUE, TRUE, 0);
    g_object_unref(widget);
  }
  get_content_area()->show_all();

  const unsigned geometry = vexo_publishing_dialog_pane_get_preferred_geometry(pane);
  // If both size flags are set, the extended size wins.
  if (geometry & VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_EXTENDED_SIZE) {
    set_size_request(860, 688);
    central_area_.set_size_request(844, 588);
  } else if (geometry & VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_COLOSSAL_SIZE) {
    set_size_request(1024, 688);
    central_area_.set_size_request(1008, 588);
  } else {
    set_standard_window_mode();
  }
  // Must follow the size choice, because set_standard_window_mode() turns resizing off and would
  // undo a pane's wish to be resizable.
  set_resizable((geometry & VEXO_PUBLISHING_DIALOG_PANE_GEOMETRY_OPTIONS_RESIZABLE) != 0);

  // The new reference is taken before the old one is released, so installing the pane that is
  // already active cannot destroy it.
  g_object_ref(pane);
  if (active_pane_) g_object_unref(active_pane_);
  active_pane_ = pane;
  // Notified last, so the pane's handler already sees itself as the active pane, with its widget
  // packed and the window sized.
  vexo_publishing_dialog_pane_on_pane_installed(pane);
}

// Making the button the default relies on set_can_default(true) in the constructor.
void PublishingDialog::set_close_button_mode() {
  close_cancel_button_.set_label(_("_Close"));
  set_default(close_cancel_button_);
}

void PublishingDialog::set_cancel_button_mode() { close_cancel_button_.set_label(_("_Cancel")); }

void PublishingDialog::lock_service() { service_selector_.set_sensitive(false); }

void PublishingDialog::unlock_service() { service_selector_.set_sensitive(true); }

// The host is stopped while it still knows the dialog, then released, and only then does the
// window hide. Stopping also sets the flag that ends a serialization loop still on the stack,
// which would otherwise go on writing files.
void PublishingDialog::close_dialog() {
  if (host_) vexo_publishing_plugin_host_stop_publishing(VEXO_PUBLISHING_PLUGIN_HOST(host_));
  drop_host();
  hide();
}

void PublishingDialog::on_close_cancel_clicked() {
  HLOG_DEBUG("PublishingDialog: on_close_cancel_clicked( ): invoked.");
  close_dialog();
}

// Returning true marks the event as handled, so GTK does not go on to destroy a window that go()
// holds on its stack.
bool PublishingDialog::on_window_close(GdkEventAny*) {
  close_dialog();
  response(Gtk::RESPONSE_DELETE_EVENT);
  return true;
}

}  // namespace PublishingUI
