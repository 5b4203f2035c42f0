/*
 * Keeps at most one indicator popover current and ties it to the window's size, focus and modal
 * grab. Showing a popover leads to on_show, which expands the window and takes the grab; closing,
 * Escape, an outside click or loss of focus releases it. While the grab is held, entering another
 * entry swaps popovers. Three members carry the state: visible_popover_ is the current popover,
 * grabbed_ pairs each grab with one release, and switching_ mutes the close and focus handlers
 * during a swap.
 */
#include "session/skyrail/src/services/popover-manager.h"

#include <gdk/gdkkeysyms.h>

#include "platform/skyrail-indicator/indicator.h"
#include "session/skyrail/src/panel-window.h"
#include "session/skyrail/src/widgets/indicator-entry.h"
#include "session/skyrail/src/widgets/indicator-popover.h"

namespace Skyrail::Services {

using Widgets::IndicatorEntry;
using Widgets::IndicatorPopover;

PopoverManager::PopoverManager(PanelWindow& owner) : owner_(owner) {
  owner_connections_ +=
      owner_.signal_focus_out_event().connect(sigc::mem_fun(*this, &PopoverManager::on_focus_out), false);
  owner_connections_ +=
      owner_.signal_button_press_event().connect(sigc::mem_fun(*this, &PopoverManager::on_click), false);
  owner_connections_ +=
      owner_.signal_key_press_event().connect(sigc::mem_fun(*this, &PopoverManager::on_key_press), false);
  owner_.add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::ENTER_NOTIFY_MASK |
                    Gdk::KEY_PRESS_MASK);
}

PopoverManager::~PopoverManager() = default;

bool PopoverManager::is_registered(const IndicatorEntry& entry) const {
  return entry_to_popover_.count(&entry);
}

void PopoverManager::register_popover(IndicatorEntry& entry, IndicatorPopover& popover) {
  // A second registration is ignored, so handlers are never connected twice for one entry.
  if (entry_to_popover_.count(&entry)) return;
  entry.set_can_focus(false);
  auto reg = std::make_unique<Registration>();
  reg->popover = &popover;
  auto& c = reg->connections;
  c += popover.signal_show().connect([this, &entry, &popover] { on_show(entry, popover); });
  c += popover.signal_closed().connect([this, &popover] { on_closed(popover); });
  c += popover.signal_leave_notify_event().connect(
      [this](GdkEventCrossing* e) {
        if (e->mode != GDK_CROSSING_NORMAL && !e->subwindow) hide_popover();
        return false;
      },
      false);
  c += entry.signal_enter_notify_event().connect(
      [this, &entry](GdkEventCrossing*) { return on_entry_enter(entry); }, false);
  c += entry.signal_leave_notify_event().connect(
      [this](GdkEventCrossing*) {
        // With no popover open, the window was expanded only for the pointer resting on the entry,
        // so it can shrink again.
        if (!visible_popover_) owner_.set_expanded(false);
        return false;
      },
      false);
  c += popover.property_visible().signal_changed().connect([this, &popover] {
    // Covers a popover hidden while no grab is held. With a grab, hide_popover or on_closed does
    // the clearing, and during a swap the new popover must stay current.
    if (!switching_ && !grabbed_ && !popover.get_visible()) {
      make_modal(visible_popover_, false);
      visible_popover_ = nullptr;
    }
  });
  popover.set_modal(false);
  entry_to_popover_[&entry] = std::move(reg);
  popover_to_entry_[&popover] = &entry;
}

// The handlers go with the registration: an entry registered again after a hide is connected once.
void PopoverManager::unregister_popover(IndicatorEntry& entry) {
  auto it = entry_to_popover_.find(&entry);
  if (it == entry_to_popover_.end()) return;
  IndicatorPopover* popover = it->second->popover;
  // The grab is released and the pointer cleared here, because the handlers that would otherwise
  // do so are about to go.
  if (visible_popover_ == popover) {
    make_modal(popover, false);
    visible_popover_ = nullptr;
  }
  popover_to_entry_.erase(popover);
  entry_to_popover_.erase(it);
}

// Adds the shrink that hide_popover leaves out, since set_popover_visible may show another popover
// right after hiding one.
void PopoverManager::close() {
  if (!visible_popover_) return;
  hide_popover();
  owner_.set_expanded(false);
}

std::vector<IndicatorPopover*> PopoverManager::popovers_of(const std::string& code_name) const {
  // Callers loop over this copy and not over the map, so handlers run by show or hide may change
  // the registrations without upsetting the loop.
  std::vector<IndicatorPopover*> out;
  for (auto& [popover, entry] : popover_to_entry_)
    if (entry->base_indicator->get_code_name() == code_name)
      out.push_back(const_cast<IndicatorPopover*>(popover));
  return out;
}

void PopoverManager::set_popover_visible(const std::string& code_name, bool visible) {
  for (IndicatorPopover* popover : popovers_of(code_name)) {
    if (!visible) {
      popover->hide();
      continue;
    }
    // Also applies when several entries share the code name: each one shown hides the one before,
    // so the last stays open.
    if (visible_popover_) hide_popover();
    popover->show_all();
  }
}

void PopoverManager::toggle_popover_visible(const std::string& code_name) {
  for (IndicatorPopover* popover : popovers_of(code_name)) {
    if (popover->get_visible()) {
      popover->hide();
      continue;
    }
    if (visible_popover_) hide_popover();
    popover->show_all();
  }
}

void PopoverManager::hide_popover() {
  // Kept in a local because hide() runs handlers that can clear visible_popover_.
  IndicatorPopover* popover = visible_popover_;
  if (!popover) return;
  popover->hide();
  make_modal(popover, false);
  visible_popover_ = nullptr;
}

void PopoverManager::make_modal(IndicatorPopover* popover, bool modal) {
  // During a swap the window keeps the grab it has, so neither half of the swap may release or
  // retake it.
  if (!popover || switching_) return;
  if (modal) {
    // The grab is the owner's: a popover unrealised meanwhile (its entry left the panel) still lets
    // it go below.
    if (grabbed_ || !popover->get_window()) return;
    owner_.add_modal_grab();
    owner_.unset_focus();
    popover->grab_focus();
    grabbed_ = true;
  } else {
    if (!grabbed_) return;
    owner_.remove_modal_grab();
    owner_.grab_focus();
    grabbed_ = false;
  }
}

void PopoverManager::on_show(IndicatorEntry& entry, IndicatorPopover& popover) {
  entry.base_indicator->opened();
  owner_.set_expanded(true);
  owner_.present();
  visible_popover_ = &popover;
  make_modal(&popover, true);
}

void PopoverManager::on_closed(IndicatorPopover& popover) {
  if (switching_ || !grabbed_) return;
  // Released before the hide() below, so a closed signal raised by that call returns at the test
  // above.
  make_modal(&popover, false);
  if (visible_popover_) {
    if (auto it = popover_to_entry_.find(visible_popover_); it != popover_to_entry_.end())
      it->second->base_indicator->closed();
    visible_popover_->hide();
  }
  visible_popover_ = nullptr;
  owner_.set_expanded(false);
}

bool PopoverManager::on_entry_enter(IndicatorEntry& entry) {
  owner_.set_expanded(true);
  // Without a grab, hovering only expands the window. With one, moving from entry A to entry B
  // closes A's popover and opens B's without a click, and the event is consumed.
  if (switching_ || !grabbed_) return false;
  auto it = entry_to_popover_.find(&entry);
  if (it != entry_to_popover_.end() && it->second->popover != visible_popover_ && visible_popover_) {
    switching_ = true;
    IndicatorPopover* old = visible_popover_;
    old->hide();
    // on_closed does nothing while switching_ is set, so the old indicator is told here.
    if (auto o = popover_to_entry_.find(old); o != popover_to_entry_.end())
      o->second->base_indicator->closed();
    visible_popover_ = it->second->popover;
    visible_popover_->show_all();
    // make_modal is muted as well, so the focus is moved by hand.
    owner_.unset_focus();
    visible_popover_->grab_focus();
    switching_ = false;
  }
  return true;
}

bool PopoverManager::on_focus_out(GdkEventFocus* event) {
  // Hiding one popover and showing the next can move the focus, which must not end the swap.
  if (!switching_ && visible_popover_ && !event->window) hide_popover();
  return false;
}

// The popovers are not modal to the toolkit, whose own Escape handling would need the key focus
// inside them: the window closes the open one itself.
bool PopoverManager::on_key_press(GdkEventKey* event) {
  // Escape is consumed only when there is a popover to close; otherwise it passes on.
  if (event->keyval != GDK_KEY_Escape || !visible_popover_) return false;
  close();
  return true;
}

bool PopoverManager::on_click(GdkEventButton* event) {
  if (!grabbed_) return false;
  // The press in the window's own coordinates: it may have landed on a child window (the popover's).
  int ox = 0, oy = 0;
  owner_.get_window()->get_origin(ox, oy);
  const double x = event->x_root - ox, y = event->y_root - oy;
  if (visible_popover_) {
    // With the window's origin at (1920, 0), a press at root (2000, 15) becomes (80, 15). A
    // popover allocated at (60, 30) with size 200 by 300 does not contain it, so the popover
    // closes; a press at root (2000, 100) falls inside and leaves it open.
    Gtk::Allocation a = visible_popover_->get_allocation();
    if (x >= a.get_x() && x <= a.get_x() + a.get_width() && y >= a.get_y() && y <= a.get_y() + a.get_height())
      return true;
  }
  hide_popover();
  owner_.set_expanded(false);
  return true;
}

}  // namespace Skyrail::Services
