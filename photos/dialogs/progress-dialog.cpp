/*
 * Shows the progress of a long operation in a modal window that starts hidden. Callers feed
 * monitor, which drops updates that come too close together; set_percentage moves the bar and the
 * launcher entry and decides when the window appears. Main-loop events run inside these calls, so
 * Cancel works while the operation holds the thread.
 */
#include "photos/dialogs/progress-dialog.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/threads/clock.h"
#include "photos/util/unity-progress-bar.h"

ProgressDialog::ProgressDialog(Gtk::Window* owner, const std::string& text,
                               const Glib::RefPtr<Gio::Cancellable>& cancellable, std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : Clock::main_loop()),
      cancellable_(cancellable),
      launcher_(UnityProgressBar::get_instance()) {
  set_title(text);
  set_resizable(false);
  set_deletable(false);
  if (owner) set_transient_for(*owner);
  set_modal(true);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);

  progress_bar_.set_size_request(300, -1);
  progress_bar_.set_show_text(true);
  vbox_bar_.pack_start(progress_bar_, true, false);
  if (cancellable_) {
    cancel_button_.emplace(_("_Cancel"), true);
    cancel_button_->signal_clicked().connect(sigc::mem_fun(*this, &ProgressDialog::on_cancel));
  }
  hbox_.pack_start(vbox_bar_, true, false);
  if (cancel_button_) hbox_.pack_end(*cancel_button_, false, false);

  // The text goes in as given: callers pass their own translated texts.
  label_.set_markup(Halcyra::format("<span weight=\"bold\">%s</span>", text.c_str()));
  label_.set_xalign(0.0);
  label_.set_yalign(0.5);
  outer_.pack_start(label_, false, true);
  outer_.pack_start(hbox_, true, false);
  outer_.set_border_width(12);
  add(outer_);
  // The waiting time counts from here, not from the first progress call.
  time_started_ = clock_->now_ms();
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::on_realize() {
  // There is no GDK window to restrict until the base class has realized the widget.
  Gtk::Window::on_realize();
  if (!cancellable_) get_window()->set_functions(Gdk::FUNC_MOVE);
}

bool ProgressDialog::on_delete_event(GdkEventAny* event) {
  // True tells GTK that the event is handled, so the window stays open.
  if (!cancellable_) return true;
  on_cancel();
  return Gtk::Window::on_delete_event(event);
}

void ProgressDialog::on_cancel() {
  // Cancelling runs the connected "cancelled" handlers before it returns; the count lets an owner
  // called from one of them see that this dialog is still in use.
  ++dispatching_;
  if (cancellable_) cancellable_->cancel();
  if (cancel_button_) cancel_button_->set_sensitive(false);
  --dispatching_;
}

void ProgressDialog::update_display_every(int update_every) {
  if (update_every < 1) HLOG_FATAL("assertion failed: update_every >= 1");
  update_every_ = update_every;
}

void ProgressDialog::set_fraction(int current, int total) {
  set_percentage(static_cast<double>(current) / static_cast<double>(total));
}

void ProgressDialog::set_percentage(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  progress_bar_.set_fraction(fraction);
  progress_bar_.set_text(Halcyra::format(_("%d%%"), static_cast<int>(fraction * 100.0)));
  launcher_->set_progress(fraction);
  if (!get_visible() && clock_->now_ms() - time_started_ > static_cast<uint64_t>(minimum_on_screen_time_msec_)) {
    // Works out to the minimum time divided by the fraction. At 0.25 and 500 ms that is 2000 ms,
    // so the window shows; at 0 the division gives infinity and it shows too; at 1 it gives 500,
    // not above the minimum, and the window stays hidden.
    const double percent_per_ms = fraction * 100.0 / minimum_on_screen_time_msec_;
    const double estimated_ms = 100.0 / percent_per_ms;
    if (estimated_ms > minimum_on_screen_time_msec_) {
      launcher_->set_visible(true);
      show_all();
      // Last: the operation may end, and drop this dialog, while events run.
      spin_event_loop();
    }
  }
}

void ProgressDialog::set_status(const std::string& text) {
  progress_bar_.set_text(text);
  launcher_->set_visible(true);
  show_all();
}

bool ProgressDialog::monitor(uint64_t count, uint64_t total, bool do_event_loop) {
  // Nothing of this dialog is touched once events have run: the operation may have ended meanwhile.
  const bool keep_going = !cancellable_ || !cancellable_->is_cancelled();
  // The first call passes through the UINT64_MAX mark. With a step of 10, counts 0, 5 and 10
  // update the bar at 0 and 10. A count below the last one wraps in the unsigned subtraction and
  // updates as well.
  if (last_count_ == UINT64_MAX || count - last_count_ >= static_cast<uint64_t>(update_every_)) {
    last_count_ = count;
    set_percentage(static_cast<double>(count) / static_cast<double>(total));
  }
  if (do_event_loop) {
    ++dispatching_;
    spin_event_loop();
    --dispatching_;
  }
  return keep_going;
}

void ProgressDialog::close() {
  launcher_->reset();
  hide();
}

void ProgressDialog::spin_event_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}
