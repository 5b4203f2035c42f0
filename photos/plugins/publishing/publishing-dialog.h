#pragma once
// The publishing dialog: a selector of the enabled services that can take the selection, a central
// area showing one pane at a time, and one "_Cancel"/"_Close" button. Choosing a service makes a
// publishing host for it, which starts the service's publisher. Also the publishing unit's start-up,
// which registers the publishing extension point.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>

#include <memory>
#include <vector>

#include "photos/plugins/interface/vexo-publishing.h"
#include "photos/plugins/publishing/publishable-wrapper.h"
#include "photos/plugins/publishing/publishing-host.h"

class MediaSource;

namespace Publishing {

inline const char* const CORE_SERVICE_IDS[] = {
    "org.halcyra.photos.publishing.facebook",
    "org.halcyra.photos.publishing.picasa",
    "org.halcyra.photos.publishing.flickr",
    "org.halcyra.photos.publishing.youtube",
};

// Registers the publishing extension point; both modes call it after the plug-ins unit.
void init();
void terminate();

}  // namespace Publishing

namespace PublishingUI {

class PublishingDialog : public Gtk::Dialog {
 public:
  // Opens the dialog for the items (library photos and videos), or explains why no service can take
  // them. Ignored while a publishing dialog runs and within 50 ms of one closing.
  static void go(const std::vector<std::shared_ptr<MediaSource>>& to_publish);

  explicit PublishingDialog(const std::vector<std::shared_ptr<MediaSource>>& to_publish);
  ~PublishingDialog() override;

  // Selects the service and runs the dialog modally; the response code.
  int run();
  // The first half of run(): the run of the selected service starts.
  void start_run();

  void install_pane(VexoPublishingDialogPane* pane);
  // Borrowed; null when no pane is shown.
  VexoPublishingDialogPane* get_active_pane() const { return active_pane_; }
  void set_close_button_mode();
  void set_cancel_button_mode();
  void lock_service();
  void unlock_service();

  // The enabled services that answer interface 0, sorted by name, that take the selection's media.
  static std::vector<VexoPublishingService*> load_services(bool has_photos, bool has_videos);

  Gtk::ComboBox& get_service_selector() { return service_selector_; }
  Gtk::Button& get_close_cancel_button() { return close_cancel_button_; }
  Gtk::Box& get_central_area() { return central_area_; }
  VexoPublishingConcretePublishingHost* get_host() const { return host_; }

  // Test-only: the next go() opens a dialog however recently the last one closed.
  static void reset_for_test();

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(icon);
      add(name);
    }
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> icon;
    Gtk::TreeModelColumn<Glib::ustring> name;
  };

  void on_service_changed();
  void on_close_cancel_clicked();
  bool on_window_close(GdkEventAny* event);
  void close_dialog();
  void set_standard_window_mode();
  void drop_host();

  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> service_selector_box_model_;
  Gtk::ComboBox service_selector_;
  Gtk::Label service_selector_box_label_;
  Gtk::Box central_area_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button close_cancel_button_;
  VexoPublishingDialogPane* active_pane_ = nullptr;
  std::vector<PublishingGlueMediaSourcePublishableWrapper*> publishables_;
  VexoPublishingConcretePublishingHost* host_ = nullptr;
  bool has_photos_ = false;
  bool has_videos_ = false;
};

}  // namespace PublishingUI
