/*
 * Keeps one row of labels, bar and stop button in step with a shared ProgressInfo. The constructor
 * fills the row once, then follows the info's signals for texts and amounts. When the info
 * finishes, the row drops its connections, hides and deletes itself from an idle callback, so it
 * has to live on the heap.
 */
#include "files/src/progress-info-widget.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>

namespace Vindle {

ProgressInfoWidget::ProgressInfoWidget(std::shared_ptr<ProgressInfo> info)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5), info_(std::move(info)) {
  set_homogeneous(false);
  status_.set_text("status");
  status_.set_size_request(500, -1);
  status_.set_line_wrap(true);
  status_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  status_.set_halign(Gtk::ALIGN_START);
  pack_start(status_, true, false, 0);

  bar_.set_pulse_step(0.05);
  bar_box_.pack_start(bar_, true, false, 0);
  row_.pack_start(bar_box_, true, true, 0);
  stop_button_.set_image_from_icon_name("process-stop-symbolic", Gtk::ICON_SIZE_BUTTON);
  stop_button_.get_style_context()->add_class("flat");
  stop_button_.get_accessible()->set_name("Cancel");
  stop_button_.signal_clicked().connect([this] {
    // Cancelling only asks the operation to stop: the row stays until the finished signal comes,
    // and the greyed button shows that the request was taken.
    info_->cancel();
    stop_button_.set_sensitive(false);
  });
  row_.pack_start(stop_button_, false, false, 0);
  pack_start(row_, false, false, 0);

  details_.set_text("details");
  details_.set_line_wrap(true);
  details_.set_halign(Gtk::ALIGN_START);
  pack_start(details_, true, false, 0);
  show_all();

  update_data();
  update_progress();
  connections_ += info_->signal_changed().connect(sigc::mem_fun(*this, &ProgressInfoWidget::update_data));
  connections_ +=
      info_->signal_progress_changed().connect(sigc::mem_fun(*this, &ProgressInfoWidget::update_progress));
  connections_ += info_->signal_finished().connect([this] {
    connections_.clear();
    hide();
    // The row goes once the info's signal has returned; bound to the row, the idle dies with it when
    // its box goes first.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ProgressInfoWidget::discard));
  });
}

ProgressInfoWidget::~ProgressInfoWidget() = default;

void ProgressInfoWidget::discard() { delete this; }

void ProgressInfoWidget::update_data() {
  status_.set_text(info_->get_status());
  // The details go in as markup, so a file name with "&" or "<" has to be escaped or the label
  // could not parse it.
  details_.set_markup("<span size='small'>" + Glib::Markup::escape_text(info_->get_details()) + "</span>");
}

void ProgressInfoWidget::update_progress() {
  const double progress = info_->get_progress();
  // A negative progress stands for an unknown share, so the bar moves by one pulse step per signal
  // instead of showing a fraction.
  if (progress < 0)
    bar_.pulse();
  else
    bar_.set_fraction(progress);
}

}  // namespace Vindle
