/*
 * Turns a picked date and time into a shift for the caller; nothing here changes the media itself.
 * The constructor fills the widgets from the stored settings and the source, then setup_time loads
 * the original time into them. Edits reach on_time_changed, which rebuilds the notice from
 * get_time, while a change of the AM/PM/24-hour box first converts the hour in
 * on_time_system_changed. The handlers are connected before setup_time runs, so they already fire
 * during construction.
 */
#include "photos/dialogs/adjust-date-time-dialog.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>

#include <cmath>
#include <ctime>

#include "common/log.h"
#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/main/app-window-seam.h"
#include "photos/media/media-source.h"
#include "photos/util/time-utilities.h"
#include "photos/windows/app-window.h"

namespace {

constexpr int64_t DAY = 86400, HOUR = 3600, MINUTE = 60;

// Converts in the machine's time zone, the same one mktime uses in get_time, so the two agree on
// what the widgets show.
std::tm local(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

AdjustDateTimeDialog::AdjustDateTimeDialog(MediaSource& source, int photo_count, bool display_options,
                                           bool contains_video, bool only_video)
    : relativity_radio(_("_Shift photos/videos by the same amount"), true),
      batch_radio(_("Set _all photos/videos to this time"), true) {
  auto config = ConfigFacade::get_instance();
  set_modal(true);
  set_resizable(false);
  set_deletable(false);
  if (AppWindow* window = AppWindow::get_instance()) set_transient_for(*window);
  add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  add_button(_("_Apply"), Gtk::RESPONSE_OK);
  set_default_response(Gtk::RESPONSE_OK);
  set_title(_("Adjust Date and Time"));

  calendar.signal_day_selected().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_changed));
  calendar.signal_month_changed().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_changed));
  calendar.signal_next_year().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_changed));
  calendar.signal_prev_year().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_changed));

  const bool use_24 = config->get_use_24_hour_time();
  hour.set_range(use_24 ? 0 : 1, use_24 ? 23 : 12);
  minute.set_range(0, 59);
  second.set_range(0, 59);
  for (Gtk::SpinButton* spin : {&hour, &minute, &second}) {
    spin->set_increments(1, 1);
    spin->set_width_chars(2);
    // Returning true tells GTK that the text is already set, here padded so that 7 shows as 07.
    // This is also how a change of the clock reaches on_time_changed.
    spin->signal_output().connect(
        [this, spin] {
          spin->set_text(Halcyra::format("%02d", static_cast<int>(spin->get_adjustment()->get_value())));
          on_time_changed();
          return true;
        },
        false);
  }
  // Rows are added in the order of TimeSystem, because the active row number is compared with its
  // values directly.
  system.append(_("AM"));
  system.append(_("PM"));
  system.append(_("24 Hr"));
  system.signal_changed().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_system_changed));

  auto* clock = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  clock->pack_start(hour, false, false, 3);
  clock->pack_start(*Gtk::make_managed<Gtk::Label>(":"), false, false, 3);
  clock->pack_start(minute, false, false, 3);
  clock->pack_start(*Gtk::make_managed<Gtk::Label>(":"), false, false, 3);
  clock->pack_start(second, false, false, 3);
  clock->pack_start(system, false, false, 3);

  Gtk::RadioButton::Group group = relativity_radio.get_group();
  batch_radio.set_group(group);
  if (config->get_keep_relativity())
    relativity_radio.set_active(true);
  else
    batch_radio.set_active(true);
  // One button is enough, as the two share a group and a switch toggles both. Connecting after the
  // initial choice keeps that choice from calling the handler.
  batch_radio.signal_toggled().connect(sigc::mem_fun(*this, &AdjustDateTimeDialog::on_time_changed));
  relativity_radio.set_sensitive(display_options && photo_count > 1);
  batch_radio.set_sensitive(display_options && photo_count > 1);

  modify_originals.set_use_underline(true);
  if (contains_video)
    modify_originals.set_label(photo_count == 1 ? _("_Modify original photo file") : _("_Modify original photo files"));
  else
    modify_originals.set_label(photo_count == 1 ? _("_Modify original file") : _("_Modify original files"));
  const bool commit = config->get_commit_metadata_to_masters();
  // When the settings already commit metadata to the masters, the box is ticked and locked.
  // Otherwise it starts clear, and the user may tick it unless the selection holds only videos.
  modify_originals.set_active(commit && display_options);
  modify_originals.set_sensitive(!only_video && !commit && display_options);

  auto* time_content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  time_content->pack_start(calendar, true, false, 3);
  time_content->pack_start(*clock, true, false, 3);
  if (display_options) {
    time_content->pack_start(relativity_radio, true, false, 3);
    time_content->pack_start(batch_radio, true, false, 3);
    time_content->pack_start(modify_originals, true, false, 3);
  }

  PixbufPtr thumbnail;
  try {
    thumbnail = source.get_thumbnail(128);
  } catch (const Glib::Error&) {
  }
  // Glib::wrap takes over a reference, so one is added for it and the smart pointer keeps its own.
  // A missing thumbnail costs just the preview.
  if (thumbnail)
    preview_.set(Glib::wrap(GDK_PIXBUF(g_object_ref(thumbnail.get()))));
  else
    HLOG_WARNING("Unable to fetch preview for %s", source.to_string().c_str());
  auto* image_content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  image_content->pack_start(preview_, true, false, 3);
  image_content->pack_start(original_time_label, true, false, 3);

  auto* hbox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  hbox->pack_start(*image_content, true, false, 6);
  hbox->pack_start(*time_content, true, false, 6);
  hbox->set_halign(Gtk::ALIGN_CENTER);
  hbox->set_valign(Gtk::ALIGN_CENTER);
  hbox->set_margin_top(6);
  hbox->set_margin_bottom(3);
  hbox->set_margin_start(6);
  hbox->set_margin_end(6);
  get_content_area()->pack_start(*hbox, true, false, 6);

  notification.set_line_wrap(true);
  notification.set_justify(Gtk::JUSTIFY_CENTER);
  notification.set_margin_start(12);
  notification.set_margin_end(12);
  notification.set_margin_top(6);
  notification.set_margin_bottom(6);
  get_content_area()->pack_start(notification, true, true, 0);

  original_time_ = source.get_exposure_time();
  // An exposure time of 0 means none is recorded. The widgets then start from the current time,
  // and the flag keeps that time from being labelled as the original or used as the base of a
  // shift.
  if (original_time_ == 0) {
    original_time_ = now_sec();
    no_original_time_ = true;
  }
  setup_time(use_24);
}

void AdjustDateTimeDialog::setup_time(bool use_24_hr) {
  const std::tm tm = local(original_time_);
  // The month goes first, since the selectable days depend on it. tm_mon and the calendar both
  // count months from 0, while tm_year counts from 1900.
  calendar.select_month(tm.tm_mon, tm.tm_year + 1900);
  calendar.select_day(tm.tm_mday);
  if (use_24_hr) {
    // The box changes before the hour: its handler turns an hour of 12 into 0 on the way to
    // 24-hour form, which would spoil a noon set earlier.
    system.set_active(TWENTYFOUR_HR);
    hour.set_value(tm.tm_hour);
  } else {
    // Hours 0 and 12 both leave 0 and show as 12; 15 shows as 3 with PM.
    const int h = tm.tm_hour % 12;
    hour.set_value(h == 0 ? 12 : h);
    system.set_active(tm.tm_hour >= 12 ? PM : AM);
  }
  minute.set_value(tm.tm_min);
  second.set_value(tm.tm_sec);
  previous_time_system_ = system.get_active_row_number();
  set_original_time_label(use_24_hr);
}

void AdjustDateTimeDialog::set_original_time_label(bool use_24_hr_format) {
  if (no_original_time_) return;
  const std::tm tm = local(original_time_);
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, use_24_hr_format ? _("%m/%d/%Y, %H:%M:%S") : _("%m/%d/%Y, %I:%M:%S %p"), &tm);
  original_time_label.set_text(_("Original: ") + std::string(buffer, n));
}

int64_t AdjustDateTimeDialog::get_time() const {
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  std::tm tm{};
  tm.tm_sec = second.get_value_as_int();
  tm.tm_min = minute.get_value_as_int();
  int h = hour.get_value_as_int();
  const int sys = system.get_active_row_number();
  // 12 AM becomes 0, 12 PM becomes 0 + 12 = 12 and 3 PM becomes 15. In 24-hour form the value
  // passes unchanged.
  if (h == 12 && sys != TWENTYFOUR_HR) h = 0;
  if (sys == PM) h += 12;
  tm.tm_hour = h;
  tm.tm_mday = static_cast<int>(day);
  tm.tm_mon = static_cast<int>(month);
  tm.tm_year = static_cast<int>(year) - 1900;
  // -1 lets mktime work out whether daylight saving applies on the chosen date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

void AdjustDateTimeDialog::on_time_changed() {
  const int64_t delta = get_time() - original_time_;
  previous_time_system_ = system.get_active_row_number();
  // There is no notice for an unchanged time, for an item without an original time, or when one
  // time is set for all, as the items then have no common shift.
  if (delta != 0 && !no_original_time_ && !(batch_radio.get_active() && batch_radio.get_sensitive())) {
    const int64_t magnitude = std::llabs(delta);
    // A delta of 93784 gives 1 day, 2 hours, 3 minutes and 4 seconds; the sign only picks the
    // wording.
    const int days = static_cast<int>(magnitude / DAY);
    const int hours = static_cast<int>(magnitude % DAY / HOUR);
    const int minutes = static_cast<int>(magnitude % HOUR / MINUTE);
    const int seconds = static_cast<int>(magnitude % MINUTE);
    const char* form = delta > 0 ? _("Exposure time will be shifted forward by\n%d %s, %d %s, %d %s, and %d %s.")
                                 : _("Exposure time will be shifted backward by\n%d %s, %d %s, %d %s, and %d %s.");
    notification.set_text(Halcyra::format(form, days, ngettext("day", "days", days), hours,
                                          ngettext("hour", "hours", hours), minutes,
                                          ngettext("minute", "minutes", minutes), seconds,
                                          ngettext("second", "seconds", seconds)));
    notification.show();
  } else {
    notification.hide();
  }
}

void AdjustDateTimeDialog::on_time_system_changed() {
  const int index = system.get_active_row_number();
  if (index == previous_time_system_) return;
  ConfigFacade::get_instance()->set_use_24_hour_time(index == TWENTYFOUR_HR);
  // Read before the range changes, because narrowing it to 1..12 clamps the value: 15 would come
  // back as 12.
  int h = hour.get_value_as_int();
  if (index == TWENTYFOUR_HR) {
    if (h == 12) h = 0;
    hour.set_range(0, 23);
    set_original_time_label(true);
    // Depends on the form before the change: 3 PM becomes 15, 12 PM goes through 0 to 12, and 12
    // AM stays 0.
    if (previous_time_system_ == PM) h += 12;
  } else {
    hour.set_range(1, 12);
    set_original_time_label(false);
    // 15 becomes 3 and 0 becomes 12. The half of the day comes from the row the user picked, so 15
    // with AM chosen now means 3 in the morning.
    h %= 12;
    if (h == 0) h = 12;
  }
  hour.set_value(h);
  on_time_changed();
}

AdjustDateTimeDialog::Result AdjustDateTimeDialog::execute() {
  // show_all also reveals the notice, so on_time_changed must follow to hide it when there is no
  // shift.
  show_all();
  on_time_changed();
  Result result;
  if (AppWindowSeam::run_dialog(*this) == Gtk::RESPONSE_OK) {
    result.applied = true;
    result.time_shift = no_original_time_ ? get_time() : get_time() - original_time_;
    result.keep_relativity = relativity_radio.get_active();
    // Remembered only when the user could change it, so a dialog for one item does not overwrite
    // the choice made for a selection.
    if (relativity_radio.get_sensitive()) ConfigFacade::get_instance()->set_keep_relativity(result.keep_relativity);
    result.modify_originals = modify_originals.get_active();
    if (modify_originals.get_sensitive()) ConfigFacade::get_instance()->set_modify_originals(result.modify_originals);
  }
  hide();
  return result;
}
