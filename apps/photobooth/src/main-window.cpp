/*
 * Builds the window, looks for cameras from an idle callback and connects the first one found to
 * the header bar, the display and the page stack. The header bar's signals drive the camera view,
 * and the view's signals come back to switch pages, controls and the error notice. The controls
 * are enabled only when the view reports that it is initialised or back.
 */
#include "apps/photobooth/src/main-window.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>

#include "common/log.h"

namespace Flarn {

MainWindow::MainWindow(DeviceFinder finder)
    : header_bar_(settings_),
      no_device_view_(_("No Supported Camera Found"),
                      _("Connect a webcam or other supported video device to take photos and video."),
                      "camera-web"),
      finder_(std::move(finder)) {
  set_icon_name("flarn-photobooth");
  set_size_request(640, 480);
  set_position(Gtk::WIN_POS_CENTER);
  set_default_size(1000, 700);
  add_events(Gdk::KEY_PRESS_MASK);
  set_titlebar(header_bar_);
  set_title(_("Camera"));
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(500);
  stack_.add(loading_view_, "loading");
  stack_.add(no_device_view_, "no-device");
  stack_.add(display_.get_widget(), "camera");
  // Over the picture, so that the picture keeps its place when the bar comes and goes.
  notice_.set_message_type(Gtk::MESSAGE_ERROR);
  notice_.set_show_close_button(true);
  notice_.set_valign(Gtk::ALIGN_START);
  notice_text_.set_line_wrap(true);
  notice_text_.set_xalign(0);
  static_cast<Gtk::Container*>(notice_.get_content_area())->add(notice_text_);
  notice_text_.show();
  // Keeps a show_all() on the window from revealing the empty notice. The label is shown by hand
  // above because show_all() skips the bar's children too.
  notice_.set_no_show_all(true);
  notice_.signal_response().connect([this](int) { notice_.hide(); });
  overlay_.add(stack_);
  overlay_.add_overlay(notice_);
  add(overlay_);

  header_bar_.signal_take_photo_clicked().connect([this] {
    if (camera_view_) camera_view_->take_photo();
  });
  header_bar_.signal_start_recording_clicked().connect([this] {
    // The flag follows the result of start_recording(), so a refused start leaves the button ready
    // for another try.
    if (camera_view_ && camera_view_->start_recording()) header_bar_.set_is_recording(true);
  });
  header_bar_.signal_stop_recording_clicked().connect([this] {
    if (!camera_view_) return;
    camera_view_->stop_recording();
    header_bar_.set_is_recording(false);
  });

  // Returning false makes this run once. An empty finder counts as finding no camera.
  search_ = Glib::signal_idle().connect(
      [this] {
        HLOG_DEBUG("Initializing camera manager...");
        on_devices_found(finder_ ? finder_() : std::vector<Widgets::CameraDevice>{});
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

// The idle callback holds this window's address, so it is cancelled first. The display lets go of
// the player here because camera_view_, declared after display_, is destroyed before it.
MainWindow::~MainWindow() {
  search_.disconnect();
  display_.set_player(nullptr);
}

// Uses the first device only; one with an empty name counts as no camera, even if others follow
// it.
void MainWindow::on_devices_found(std::vector<Widgets::CameraDevice> devices) {
  if (devices.empty() || devices.front().name.empty()) {
    stack_.set_visible_child("no-device");
    HLOG_DEBUG("No camera device found.");
    return;
  }
  // The view sets itself up later from the main loop, so the handlers connected below are in place
  // before it can report anything.
  camera_view_ = std::make_unique<Widgets::CameraView>(std::move(devices.front()));
  camera_view_->signal_initialized().connect([this] {
    header_bar_.set_camera_controls_sensitive(true);
    stack_.set_visible_child("camera");
  });
  camera_view_->signal_capture_failed().connect(sigc::mem_fun(*this, &MainWindow::on_capture_failed));
  camera_view_->signal_camera_lost().connect(sigc::mem_fun(*this, &MainWindow::on_camera_lost));
  camera_view_->signal_camera_back().connect([this] {
    header_bar_.set_camera_controls_sensitive(true);
    stack_.set_visible_child("camera");
    notice_.hide();
  });
  // A file written again means the trouble is over.
  camera_view_->signal_photo_saved().connect([this](const std::string&) { notice_.hide(); });
  camera_view_->signal_video_saved().connect([this](const std::string&) { notice_.hide(); });
  display_.set_player(camera_view_.get());
  show_connecting();
}

// Needs camera_view_ to be set. A translation must keep the single %s, which takes the device
// name.
void MainWindow::show_connecting() {
  gchar* status = g_strdup_printf(_("Connecting to \"%s\"…"), camera_view_->get_device().name.c_str());
  loading_view_.set_status(status);
  g_free(status);
}

// The last frame of a camera that stopped would stay drawn as if live: the window goes back to
// connecting, with the controls off, until the camera sends pictures again.
void MainWindow::on_camera_lost(const Glib::ustring& message) {
  header_bar_.set_is_recording(false);
  header_bar_.set_camera_controls_sensitive(false);
  show_connecting();
  stack_.set_visible_child("loading");
  notice_text_.set_text(message);
  notice_.show();
}

// A failed photo leaves the recording flag alone; a failed video clears it, so the next click
// starts a new recording.
void MainWindow::on_capture_failed(bool is_video, const Glib::ustring& message) {
  if (is_video) header_bar_.set_is_recording(false);
  notice_text_.set_text(message);
  notice_.show();
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_F11) {
    if (fullscreen_)
      unfullscreen();
    else
      fullscreen();
    fullscreen_ = !fullscreen_;
    return true;
  }
  return Gtk::Window::on_key_press_event(event);
}

}  // namespace Flarn
