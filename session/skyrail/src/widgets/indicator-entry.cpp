/*
 * Puts an indicator's bar widget in the panel and ties presses, touches and visibility changes to
 * its popover. Where the indicator has no popover content, a press closes whichever popover is
 * open. Presses show or hide the popover widget directly, while the popover manager learns which
 * entries count through register and unregister calls. The manager must outlive the entry, since
 * the destructor still calls it.
 */
#include "session/skyrail/src/widgets/indicator-entry.h"

#include <glibmm/main.h>

#include "common/time-scale.h"
#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/services/popover-manager.h"
#include "session/skyrail/src/widgets/indicator-popover.h"
#include "session/skyrail/src/widgets/menu-bar.h"

namespace Skyrail::Widgets {

IndicatorEntry::IndicatorEntry(std::shared_ptr<Indicator> indicator,
                               Services::PopoverManager& popover_manager)
    : base_indicator(std::move(indicator)), popover_manager_(popover_manager) {
  set_halign(Gtk::ALIGN_START);
  get_style_context()->add_class("composited-indicator");
  set_name(base_indicator->get_code_name() + "/entry");

  display_widget_ = base_indicator->get_display_widget();
  // Without a bar widget the revealer stays empty and nothing is connected, so set_reveal and
  // set_transition_type do nothing on this entry.
  if (!display_widget_) return;
  display_widget_->set_margin_start(4);
  display_widget_->set_margin_end(4);
  revealer_.emplace();
  add(*revealer_);
  revealer_->add(*display_widget_);

  if (Gtk::Widget* content = base_indicator->get_widget()) {
    popover_ = Gtk::make_managed<IndicatorPopover>(base_indicator->get_code_name(), *content, *this);
    if (base_indicator->get_visible()) popover_manager_.register_popover(*this, *popover_);
    connections_ += base_indicator->signal_close().connect([this] { popover_manager_.close(); });
    // Connected only in this branch, so the handler may rely on the popover and the revealer being
    // there.
    connections_ += base_indicator->signal_notify_visible().connect(
        sigc::mem_fun(*this, &IndicatorEntry::on_indicator_visibility));
    add_events(Gdk::SCROLL_MASK);
    connections_ += signal_scroll_event().connect(
        [this](GdkEventScroll* e) { return forward(reinterpret_cast<GdkEvent*>(e)); });
    connections_ += signal_touch_event().connect([this](GdkEventTouch* e) {
      // Only the start of a touch toggles, so the updates and the end of the same tap do not undo
      // it.
      if (e->type != GDK_TOUCH_BEGIN) return false;
      toggle_popover();
      return true;
    });
    connections_ += signal_button_press_event().connect([this](GdkEventButton* e) {
      // A double click arrives as two GDK_BUTTON_PRESS events and one GDK_2BUTTON_PRESS; the type
      // check keeps the last from toggling a third time.
      if (e->type == GDK_BUTTON_PRESS && (e->button == 1 || e->button == 3)) {
        toggle_popover();
        return true;
      }
      return forward(reinterpret_cast<GdkEvent*>(e));
    });
  } else {
    connections_ += signal_button_press_event().connect([this](GdkEventButton* e) {
      popover_manager_.close();
      return forward(reinterpret_cast<GdkEvent*>(e));
    });
  }
  set_reveal(base_indicator->get_visible());
}

IndicatorEntry::~IndicatorEntry() {
  connections_.clear();
  // The manager must not keep a popover that goes with this entry.
  if (popover_) {
    if (popover_manager_.get_visible_popover() == popover_) popover_manager_.close();
    popover_manager_.unregister_popover(*this);
    // The widget belongs to the indicator: it leaves before the popover goes with this entry.
    popover_->remove();
  }
  popover_ = nullptr;
  // The bar widget belongs to the indicator: it leaves before the revealer is destroyed.
  if (revealer_) revealer_->remove();
}

bool IndicatorEntry::forward(GdkEvent* event) {
  if (display_widget_) display_widget_->event(event);
  return false;
}

void IndicatorEntry::toggle_popover() {
  if (popover_->get_visible())
    popover_->hide();
  else
    popover_->show_all();
}

void IndicatorEntry::set_transition_type(Gtk::RevealerTransitionType type) {
  if (revealer_) revealer_->set_transition_type(type);
}

void IndicatorEntry::set_reveal(bool reveal) {
  if (!revealer_) return;
  if (!reveal && popover_ && popover_->get_visible()) popover_->hide();
  revealer_->set_reveal_child(reveal);
}

void IndicatorEntry::on_indicator_visibility() {
  const bool visible = base_indicator->get_visible();
  if (!menu_bar) {
    set_reveal(visible);
    return;
  }
  popover_manager_.close();
  // The entry stays in the bar while it collapses; laying out at once would drop it, since
  // apply_new_order appends visible indicators only.
  if (!visible) {
    set_reveal(false);
    popover_manager_.unregister_popover(*this);
    // The bar is laid out again once the hiding transition has run.
    relayout_timer_ = Glib::signal_timeout().connect(
        [this] {
          // forget may have cleared menu_bar while the timer waited.
          if (menu_bar) menu_bar->apply_new_order();
          return false;
        },
        Halcyra::scaled_ms(revealer_->get_transition_duration()));
    return;
  }
  // A quick hide and show would otherwise lay the bar out again in the middle of the reveal.
  relayout_timer_.disconnect();
  popover_manager_.register_popover(*this, *popover_);
  menu_bar->apply_new_order();
  set_reveal(true);
}

}  // namespace Skyrail::Widgets
