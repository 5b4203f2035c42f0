/*
 * Switches a two-page stack between the window title and a label with a bar, driven by prioritised
 * reports. The public report methods first drop a priority below the current one, then stop the
 * running pulse timer, so a pulse and a known fraction do not compete for the bar. Clearing sets
 * the priority back to 0, which lets a less important activity show with its next report.
 */
#include "photos/library/top-display.h"

#include <glib/gi18n-lib.h>

#include <utility>

#include "common/printf.h"
#include "photos/util/unity-progress-bar.h"

TopDisplay::TopDisplay(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::main_loop()),
      title_label_(_("Photos")),
      launcher_progress_(UnityProgressBar::get_instance()) {
  title_label_.get_style_context()->add_class("title");
  activity_box_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  activity_box_.set_row_spacing(6);
  activity_box_.set_hexpand(true);
  activity_box_.set_halign(Gtk::ALIGN_CENTER);
  activity_box_.set_valign(Gtk::ALIGN_CENTER);
  activity_box_.set_size_request(200, -1);
  activity_label_.set_hexpand(true);
  activity_bar_.set_hexpand(true);
  activity_box_.add(activity_label_);
  activity_box_.add(activity_bar_);

  set_hexpand(true);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  get_style_context()->add_class("seek-bar");
  add(title_label_);
  add(activity_box_);
  // A stack accepts a visible child only if that child is itself shown, so this precedes the
  // choice of the title page.
  show_all();
  set_visible_child(title_label_);
}

// The timer's callback captures this, so it must not outlive the display.
TopDisplay::~TopDisplay() { remove_pulse_timer(); }

void TopDisplay::set_title(const std::string& title) { title_label_.set_text(title); }

void TopDisplay::set_show_progress(bool show) {
  if (show)
    set_visible_child(activity_box_);
  else
    set_visible_child(title_label_);
}

void TopDisplay::remove_pulse_timer() {
  if (pulse_timer_) clock_->remove(pulse_timer_);
  pulse_timer_ = 0;
}

void TopDisplay::start_pulse_background_progress_bar(const std::string& label, int priority) {
  if (priority < current_priority_) return;
  // An equal priority gets this far and takes over the display; passing false ends the old timer
  // without flashing the title.
  stop_pulse_background_progress_bar(priority, false);
  current_priority_ = priority;
  activity_label_.set_text(label);
  set_show_progress(true);
  activity_bar_.pulse();
  remove_pulse_timer();
  pulse_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT, PULSE_MSEC, [this] {
    activity_bar_.pulse();
    // Returning true keeps the timer repeating until remove_pulse_timer.
    return true;
  });
}

void TopDisplay::update_background_progress_bar(const std::string& label, int priority, double count,
                                                double total) {
  if (priority < current_priority_) return;
  stop_pulse_background_progress_bar(priority, false);
  if (count <= 0.0 || total <= 0.0 || count >= total) {
    clear_background_progress_bar(priority);
    return;
  }
  current_priority_ = priority;
  // Here 0 < count < total, so the fraction lies strictly between 0 and 1. The cast truncates:
  // 39.9 of 40 is 0.9975 and reads 99%.
  const double fraction = count / total;
  activity_bar_.set_fraction(fraction);
  activity_label_.set_text(Halcyra::format(_("%s (%d%%)"), label.c_str(), static_cast<int>(fraction * 100.0)));
  set_show_progress(true);
  launcher_progress_->set_visible(true);
  launcher_progress_->set_progress(fraction);
  launcher_shown_ = true;
}

void TopDisplay::stop_pulse_background_progress_bar(int priority, bool clear) {
  if (priority < current_priority_) return;
  remove_pulse_timer();
  if (clear) clear_background_progress_bar(priority);
}

void TopDisplay::clear_background_progress_bar(int priority) {
  if (priority < current_priority_) return;
  // Passing false matters: with true, the stop would call back into this method without end.
  stop_pulse_background_progress_bar(priority, false);
  current_priority_ = 0;
  activity_bar_.set_fraction(0.0);
  activity_label_.set_text("");
  set_show_progress(false);
  if (std::exchange(launcher_shown_, false)) launcher_progress_->reset();
}
