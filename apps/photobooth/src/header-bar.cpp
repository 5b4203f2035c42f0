/*
 * Keeps the take button and the mode switch in step with two values: the action type in the
 * settings and the recording flag. A mode switch is written to the settings, whose change signal
 * comes back here to redraw the icon and the active item. A click on the take button becomes one
 * of three signals, chosen from the same two values, and the owner of the bar does the capturing.
 */
#include "apps/photobooth/src/header-bar.h"

#include <giomm/themedicon.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include <vector>

#include "common/log.h"

namespace Flarn::Widgets {

using Utils::ActionType;

namespace {

// The booth's icon names, each with icons that a stock theme has in its place: a theme without the
// first name would show its missing-image icon, the same in photo and video mode.
Glib::RefPtr<const Gio::Icon> booth_icon(const Glib::ustring& name) {
  // GThemedIcon tries its names from first to last, so the booth's own name stays in front. A name
  // with no branch below goes out alone.
  std::vector<Glib::ustring> names{name};
  if (name == "view-list-images-symbolic")
    names.insert(names.end(), {"camera-photo-symbolic", "image-x-generic-symbolic"});
  else if (name == "view-list-video-symbolic")
    names.insert(names.end(), {"camera-video-symbolic", "video-x-generic-symbolic"});
  else if (name == "media-playback-stop-symbolic")
    names.push_back("process-stop-symbolic");
  return Gio::ThemedIcon::create(names);
}

}  // namespace

HeaderBar::HeaderBar(Backend::Settings& settings) : settings_(settings) {
  set_show_close_button(true);
  take_image_.show();
  take_button_.set_image(take_image_);
  take_button_.set_size_request(54, -1);
  take_button_.set_sensitive(false);
  auto provider = Gtk::CssProvider::create();
  // A stylesheet that fails to parse costs only the rounding: the style classes are added outside
  // the try block.
  try {
    provider->load_from_data(".take-button { border-radius: 400px; }");
    take_button_.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Styling take button failed: %s", e.what().c_str());
  }
  auto style = take_button_.get_style_context();
  style->add_class("take-button");
  style->add_class("destructive-action");
  style->add_class("raised");
  for (const char* name : {"view-list-images-symbolic", "view-list-video-symbolic"}) {
    // The order of this list fixes the indexes used below: 0 is photo, 1 is video.
    int index = mode_button_.append_icon(name, Gtk::ICON_SIZE_BUTTON);
    if (auto* image = dynamic_cast<Gtk::Image*>(mode_button_.get_item(index).get_child()))
      image->set(booth_icon(name), Gtk::ICON_SIZE_BUTTON);
  }
  mode_button_.set_sensitive(false);
  set_custom_title(take_button_);
  pack_end(mode_button_);
  // Runs before the mode handler is connected, so this first set_active() cannot write back into
  // the settings.
  update_take_button_icon();

  settings_connection_ =
      settings_.signal_action_type_changed().connect([this](ActionType) { update_take_button_icon(); });
  take_button_.signal_clicked().connect(sigc::mem_fun(*this, &HeaderBar::on_take_clicked));
  mode_button_.signal_mode_changed().connect(
      [this](int index) { settings_.set_action_type(index == 0 ? ActionType::PHOTO : ActionType::VIDEO); });
}

// The recording flag counts only in video mode: VIDEO while recording gives the stop icon and item
// 1, PHOTO gives the photo icon and item 0 whatever the flag says.
void HeaderBar::update_take_button_icon() {
  bool video = settings_.get_action_type() == ActionType::VIDEO;
  if (!video)
    take_icon_name_ = "view-list-images-symbolic";
  else
    take_icon_name_ = is_recording_ ? "media-playback-stop-symbolic" : "view-list-video-symbolic";
  take_image_.set(booth_icon(take_icon_name_), Gtk::ICON_SIZE_BUTTON);
  mode_button_.set_active(video ? 1 : 0);
}

// Only asks for the action. The flag stays as it is until the owner calls set_is_recording(), so a
// recording that fails to start never shows the stop icon.
void HeaderBar::on_take_clicked() {
  if (settings_.get_action_type() == ActionType::PHOTO)
    take_photo_clicked_.emit();
  else if (is_recording_)
    stop_recording_clicked_.emit();
  else
    start_recording_clicked_.emit();
}

void HeaderBar::set_is_recording(bool recording) {
  is_recording_ = recording;
  update_take_button_icon();
}

void HeaderBar::set_camera_controls_sensitive(bool sensitive) {
  take_button_.set_sensitive(sensitive);
  mode_button_.set_sensitive(sensitive);
}

}  // namespace Flarn::Widgets
