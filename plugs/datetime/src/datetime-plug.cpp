/*
 * Builds the page for time, date, time zone and clock format and ties its widgets to the system's
 * time service and the desktop setting. User changes go from the widgets to service_ or settings_,
 * while the minute tick comes from manager_ and updates the pickers. Several flags mark changes
 * that the code makes itself, so that they are not sent back as the user's. service_ can be null,
 * in which case the controls that need it are switched off.
 */
#include "datetime-plug.h"

#include <giomm/error.h>
#include <glib/gi18n-lib.h>
#include <langinfo.h>

#include "common/log.h"

namespace DateTime {

namespace {
void log_failure(const Glib::Error& e) { HLOG_CRITICAL("%s", e.what().c_str()); }
}  // namespace

Plug::Plug(Options options) : options_(std::move(options)) {}

Plug::~Plug() {
  // The page's window may still be there: its popover goes with the plug.
  if (popover_) {
    // The notify holds this plug's address; a popover that something else still refers to could
    // otherwise call it after the plug is gone.
    popover_->remove_destroy_notify_callback(this);
    gtk_widget_destroy(GTK_WIDGET(popover_->gobj()));
  }
}

Gtk::Widget* Plug::get_widget() {
  // The page is built at the first call only. A failure is remembered too, so later calls return
  // null again instead of building over a half-made page.
  if (!built_) {
    built_ = true;
    build_failed_ = !build();
  }
  return build_failed_ ? nullptr : &page_;
}

// Returns false only when creating the service fails with something other than a Gio::Error. With
// no running service the page is still built, with its service controls off.
bool Plug::build() {
  page_.set_hexpand(true);
  page_.set_vexpand(true);
  page_.property_margin() = 12;
  page_.set_column_spacing(12);
  page_.set_row_spacing(6);

  ntp_label_.set_markup(_("Network Time:"));
  ntp_label_.set_xalign(1);
  ntp_grid_.set_valign(Gtk::ALIGN_CENTER);
  ntp_switch_.set_valign(Gtk::ALIGN_CENTER);
  ntp_grid_.add(ntp_switch_);
  format_label_.set_text(_("Time Format:"));
  format_label_.set_xalign(1);
  format_box_.append("24h", _("24h"));
  format_box_.append("ampm", _("AM/PM"));
  format_grid_.add(format_box_);
  tz_label_.set_text(_("Time Zone:"));
  tz_label_.set_xalign(1);
  tz_content_.set_halign(Gtk::ALIGN_CENTER);
  tz_content_.set_column_spacing(5);
  tz_content_.add(continent_label_);
  tz_content_.add(tz_separator_);
  tz_content_.add(city_label_);
  tz_button_.add(tz_content_);
  map_ = std::make_unique<TimeMap>(Parser::get_default(), options_.data_dir);
  map_->set_hexpand(true);
  map_->set_vexpand(true);
  map_->signal_map_selected().connect([this](const std::string& zone) { change_tz(zone); });
  // The two expanding fillers in columns 0 and 5 share the spare width, which keeps the controls
  // between them centred.
  left_filler_.set_hexpand(true);
  right_filler_.set_hexpand(true);

  page_.attach(left_filler_, 0, 0);
  page_.attach(tz_label_, 1, 0);
  page_.attach(tz_button_, 2, 0, 2, 1);
  page_.attach(right_filler_, 5, 0);
  page_.attach(*map_, 0, 1, 6, 1);
  page_.attach(ntp_label_, 1, 2);
  page_.attach(ntp_grid_, 2, 2);
  page_.attach(time_picker_, 3, 2);
  page_.attach(date_picker_, 4, 2);
  page_.attach(format_label_, 1, 3);
  page_.attach(format_grid_, 2, 3, 3, 1);
  service_label_.set_text(_("The time and date service is not running: the time, the date and the time zone cannot be changed."));
  service_label_.set_line_wrap(true);
  // Keeps show_all() from revealing the message; it is shown below only when the service is not
  // running.
  service_label_.set_no_show_all(true);
  page_.attach(service_label_, 1, 4, 4, 1);
  page_.show_all();
  // A locale with no AM text has no 12-hour form to offer, so the format row is hidden, and a
  // later show_all() on the page does not bring it back.
  if (std::string(nl_langinfo(AM_STR)).empty()) {
    format_label_.set_no_show_all(true);
    format_grid_.set_no_show_all(true);
    format_label_.hide();
    format_grid_.hide();
  }

  time_picker_.signal_time_changed().connect([this] { time_changed(); });
  date_picker_.signal_date_changed().connect([this] { date_changed(); });
  manager_ = std::make_unique<CurrentTimeManager>(options_.clock);
  manager_->signal_time_has_changed().connect([this](const Glib::DateTime& time) {
    // Without the flag, date_changed() would send the tick's own date to the service as if the
    // user had picked it.
    setting_from_clock_ = true;
    time_picker_.set_time(time);
    date_picker_.set_date(time);
    setting_from_clock_ = false;
  });

  settings_ = std::make_unique<Settings>();
  // Row 1 (AM/PM) is chosen unless the user has stored "24h"; a key left at its default shows
  // AM/PM whatever that default is. The box's own handler is connected further down, so this
  // writes nothing to the setting.
  format_box_.set_active(!settings_->has_user_value() || settings_->get_clock_format() != "24h" ? 1 : 0);
  settings_->signal_clock_format_changed().connect([this] {
    // The setting and the box each have a handler that changes the other; the shared flag stops
    // the echo.
    if (changing_format_) return;
    changing_format_ = true;
    format_box_.set_active(settings_->get_clock_format() == "12h" ? 1 : 0);
    changing_format_ = false;
  });
  format_box_.signal_changed().connect([this] {
    if (changing_format_) return;
    changing_format_ = true;
    settings_->set_clock_format(format_box_.get_active_row_number() != 0 ? "12h" : "24h");
    changing_format_ = false;
  });

  // The toolkit owns the popover, which lives in the button's window: it goes with that window
  // (before the plug, in a host that destroys its window first), and the plug then forgets it.
  popover_ = Gtk::make_managed<TZPopover>(tz_button_, Parser::get_default());
  popover_->add_destroy_notify_callback(this, [](void* self) -> void* {
    static_cast<Plug*>(self)->popover_ = nullptr;
    return nullptr;
  });
  popover_->set_position(Gtk::POS_BOTTOM);
  popover_->signal_request_timezone_change().connect([this](const std::string& zone) { change_tz(zone); });
  popover_->get_child()->show_all();
  tz_button_.signal_clicked().connect([this] {
    if (!service_) {
      HLOG_CRITICAL("self != NULL");
      return;
    }
    if (!popover_) return;
    // Asked at each click, so the popover opens on the present zone even if it was changed
    // elsewhere.
    std::string tz = service_->get_timezone();
    if (!tz.empty()) popover_->set_timezone(tz);
    popover_->set_visible(!popover_->get_visible());
  });
  ntp_switch_.property_active().signal_changed().connect([this] {
    bool on = ntp_switch_.get_active();
    // Comes before the check of the flag, so that showing the service's state in build() also
    // disables the pickers when network time is on.
    time_picker_.set_sensitive(!on);
    date_picker_.set_sensitive(!on);
    if (showing_service_state_) return;  // network time is set only when the user changes it
    if (!service_) {
      HLOG_CRITICAL("self != NULL");
      return;
    }
    try {
      service_->set_ntp(on, true);
    } catch (const Glib::Error& e) {
      log_failure(e);
    }
    // The service may have moved the clock, so the wait for the next minute is measured again.
    manager_->datetime_has_changed();
  });

  try {
    service_ = DateTime1::create();
  } catch (const Gio::Error& e) {
    // Gio::Error derives from Glib::Error and so has to be caught first. It leaves service_ null
    // and the build goes on; the broader catch below gives up the page.
    HLOG_CRITICAL("%s", e.what().c_str());
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("file %s: line %d: unexpected error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                  g_quark_to_string(e.domain()), e.code());
    return false;
  }
  if (!service_) HLOG_CRITICAL("_tz != NULL");
  if (!service_ || !service_->is_running()) {
    // Nothing here could be changed: the page says why instead of failing at every change.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&ntp_switch_, &time_picker_, &date_picker_,
                                                             &tz_button_, map_.get()})
      w->set_sensitive(false);
    service_label_.show();
    return true;
  }
  if (!service_->get_can_ntp()) ntp_switch_.set_sensitive(false);
  // Showing the state the service already has must not set it again.
  showing_service_state_ = true;
  ntp_switch_.set_active(service_->get_ntp());
  showing_service_state_ = false;
  // change_tz() will find this zone equal to the service's own, so it only fills in the labels and
  // the map.
  std::string tz = service_->get_timezone();
  if (tz.empty())
    HLOG_CRITICAL("_tz != NULL");
  else
    change_tz(tz);
  return true;
}

// Needs a service: both callers return early when service_ is null.
void Plug::set_time(const Glib::DateTime& instant) {
  try {
    // Turns seconds since the epoch into microseconds: 1700000000 becomes 1700000000000000.
    service_->set_time(instant.to_unix() * 1000000, false, true);
  } catch (const Glib::Error& e) {
    log_failure(e);
  }
  manager_->datetime_has_changed();
}

void Plug::time_changed() {
  if (!service_) return;
  Glib::DateTime local = options_.clock.now();
  Glib::DateTime picked = time_picker_.get_time();
  // Moves the present instant by the difference between picked and local time. At 10:41 with 12:05
  // picked, that is 2 hours forward and 36 minutes back; the seconds are kept.
  Glib::DateTime instant = local.to_utc()
                               .add_hours(picked.get_hour() - local.get_hour())
                               .add_minutes(picked.get_minute() - local.get_minute());
  set_time(instant);
}

void Plug::date_changed() {
  if (setting_from_clock_ || !service_) return;
  Glib::DateTime local = options_.clock.now();
  Glib::DateTime picked = date_picker_.get_date();
  // The same method with years and days: on 25 January, picking the 20th of the same year moves
  // the instant back 5 days.
  Glib::DateTime instant = local.to_utc()
                               .add_years(picked.get_year() - local.get_year())
                               .add_days(picked.get_day_of_year() - local.get_day_of_year());
  set_time(instant);
}

void Plug::change_tz(const std::string& tz) {
  std::string translated = g_dgettext(GETTEXT_DOMAIN, tz.c_str());
  // "America/Argentina/Buenos_Aires" splits at its first slash into "America" and
  // "Argentina/Buenos_Aires". A name with no slash, such as "UTC", goes whole into the first label
  // and leaves the city empty.
  size_t slash = translated.find('/');
  continent_label_.set_text(translated.substr(0, slash));
  city_label_.set_text(slash == std::string::npos ? "" : Parser::format_city(translated.substr(slash + 1)));
  if (!service_) {
    HLOG_CRITICAL("self != NULL");
    return;
  }
  // An unchanged zone is neither written to the service nor announced to the pickers.
  if (service_->get_timezone() != tz) {
    try {
      service_->set_timezone(tz, true);
    } catch (const Glib::Error& e) {
      log_failure(e);
    }
    manager_->timezone_has_changed();
  }
  // The zone just chosen, not the process's own, which follows the system only after a restart.
  Glib::DateTime now = Glib::DateTime::create_now(Glib::TimeZone::create(tz));
  // The offset comes in microseconds, 3600000000 to the hour. New York in summer gives -4, and
  // taking off the daylight hour gives -5, so the map gets the standard offset all year.
  float offset = float(now.get_utc_offset()) / 3600000000.0f;
  if (now.is_daylight_savings()) offset -= 1;
  map_->switch_to_tz(offset);
}

}  // namespace DateTime
