#include "photos/preferences/set-background-slideshow-dialog.h"

#include <glib/gi18n-lib.h>

#include <cmath>

#include "common/printf.h"
#include "photos/main/app-window-seam.h"
#include "photos/windows/app-window.h"

// The bundle that holds "set_background_dialog.ui".
extern "C" GResource* photos_preferences_ui_get_resource(void);

namespace {

constexpr int DAY = 86400;
// The scale runs to 90, whose fifth power spreads the values from 5 s to a day.
constexpr double SCALE_END_POWER = 5904900000.0;

}  // namespace

SetBackgroundSlideshowDialog::SetBackgroundSlideshowDialog() {
  (void)photos_preferences_ui_get_resource();
  builder_ = AppWindow::create_builder("set_background_dialog.ui");
  builder_->get_widget("dialog1", dialog_);
  builder_->get_widget("delay_value_label", delay_value_label_);
  builder_->get_widget("delay_scale", delay_scale_);
  if (dialog_) {
    dialog_->set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    if (AppWindow* parent = AppWindow::get_instance()) dialog_->set_transient_for(*parent);
    dialog_->set_default_response(Gtk::RESPONSE_OK);
  }
  if (delay_scale_) {
    delay_scale_->signal_value_changed().connect([this] { on_delay_scale_value_changed(); });
    delay_scale_->set_value(50);
  }
}

SetBackgroundSlideshowDialog::~SetBackgroundSlideshowDialog() { delete dialog_; }

void SetBackgroundSlideshowDialog::on_delay_scale_value_changed() {
  const double value = delay_scale_->get_value();
  delay_ = static_cast<int>(std::pow(value, 5) / SCALE_END_POWER * DAY + 5);
  std::string text;
  if (delay_ < 60) {
    text = Halcyra::format(ngettext("%d second", "%d seconds", delay_), delay_);
  } else if (delay_ < 3600) {
    delay_ = delay_ / 60 * 60;
    text = Halcyra::format(ngettext("%d minute", "%d minutes", delay_ / 60), delay_ / 60);
  } else if (delay_ > DAY - 1) {
    delay_ = DAY;
    text = _("1 day");
  } else {
    delay_ = delay_ / 3600 * 3600;
    text = Halcyra::format(ngettext("%d hour", "%d hours", delay_ / 3600), delay_ / 3600);
  }
  if (delay_value_label_) delay_value_label_->set_text(text);
}

bool SetBackgroundSlideshowDialog::execute(int& delay_value) {
  if (!dialog_) {
    delay_value = delay_;
    return false;
  }
  dialog_->show_all();
  const int response = AppWindowSeam::run_dialog(*dialog_);
  delete dialog_;
  dialog_ = nullptr;
  delay_value_label_ = nullptr;
  delay_scale_ = nullptr;
  delay_value = delay_;
  return response == Gtk::RESPONSE_OK;
}
