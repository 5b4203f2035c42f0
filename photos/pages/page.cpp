/*
 * Joins a view of items, a group of actions and the menus of the surrounding window into a page
 * that can be switched in and out. A window calls set_container first and then switched_to, which
 * merges the page's UI and actions into the window's UI manager; switching_from takes them out
 * again. Keys, focus and configure events come in through the notify methods, mouse events through
 * the widget given to set_event_source, and both end in on_ handlers. Changes in the view lead to
 * a delayed update_actions.
 */
#include "photos/pages/page.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrollable.h>
#include <gtkmm/toolbutton.h>

#include <cstdlib>

#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "photos/main/application.h"
#include "photos/pages/ui-resources.h"
#include "photos/threads/one-shot-scheduler.h"
#include "photos/util/time-utilities.h"
#include "photos/windows/app-window.h"
#include "photos/windows/page-window.h"
#include "photos/windows/stock-icons.h"

namespace {

// Below the default idle priority, so that redraws and layout of the changes come first.
constexpr int UPDATE_ACTIONS_PRIORITY = 300;
// During a move or resize a timer looks every 50 ms whether 400 ms have passed since the last
// configure event, and then reports the end. Both values go through scaled_ms.
constexpr unsigned CONFIGURE_POLL_MS = 50;
constexpr uint64_t CONFIGURE_SETTLE_MS = 400;

// The order matters: notify_modifier_key uses the first four values as indexes into arrays of
// four. NONE is no valid index and has to be ruled out before.
enum class Modifier { CTRL, ALT, SHIFT, SUPER, NONE };

// gdk_keyval_name gives null for a keyval without a name, which counts as no modifier. Left and
// right keys are not told apart, and Meta counts as Alt.
Modifier modifier_of(const char* name) {
  if (!name) return Modifier::NONE;
  const std::string key = name;
  if (key == "Control_L" || key == "Control_R") return Modifier::CTRL;
  if (key == "Meta_L" || key == "Meta_R" || key == "Alt_L" || key == "Alt_R") return Modifier::ALT;
  if (key == "Shift_L" || key == "Shift_R") return Modifier::SHIFT;
  if (key == "Super_L" || key == "Super_R") return Modifier::SUPER;
  return Modifier::NONE;
}

}  // namespace

Page::Page(const std::string& page_name)
    : page_name_(page_name),
      view_(std::make_shared<ViewCollection>("ViewCollection for Page " + page_name)),
      action_group_(Gtk::ActionGroup::create("PageActionGroup")),
      common_action_groups_(AppWindow::get_common_action_groups()) {
  set_can_focus(true);
  signal_popup_menu().connect([this] { return on_context_keypress(); });
  // Left until the widget is realized, because attach_view_signals calls init_actions and
  // update_actions, and a subclass's versions cannot be reached from this constructor.
  signal_realize().connect(sigc::mem_fun(*this, &Page::attach_view_signals));
  // GTK may destroy the widget, for instance along with its parent, before the C++ destructor
  // runs. The handler's id is kept so that on_page_destroy can disconnect it.
  destroy_handler_ = g_signal_connect_swapped(gobj(), "destroy", G_CALLBACK(+[](Page* page) { page->on_page_destroy(); }), this);
}

Page::~Page() { on_page_destroy(); }

// Reached from the destroy signal and from the destructor; is_destroyed_ turns the second call
// into a no-op.
void Page::on_page_destroy() {
  if (is_destroyed_) return;
  g_signal_handler_disconnect(gobj(), destroy_handler_);
  source_connections_.clear();
  disable_drag_source();
  // Cleared only after disable_drag_source, which needs the widget to unset it as a drag source.
  event_source_ = nullptr;
  view_connections_.clear();
  are_view_signals_attached_ = false;
  // The view's connections are gone by now, so closing it cannot schedule another update of the
  // actions.
  view_->close();
  // A window never keeps a destroyed page as its current one.
  if (container_ && container_->get_current_page() == this) container_->clear_current_page();
  clear_container();
  own_toolbar_.reset();
  toolbar_ = nullptr;
  // The scheduler and both timers hold callbacks into this page, so they must not outlive it.
  update_actions_scheduler_.reset();
  configure_timer_.disconnect();
  cursor_hide_timer_.disconnect();
  is_destroyed_ = true;
  HLOG_DEBUG("Page %s Destroyed", page_name_.c_str());
}

// The tables come from the subclass, which a constructor cannot ask yet: they are collected on the
// first use of the group.
void Page::ensure_actions() {
  if (actions_collected_) return;
  // Set before the tables are collected, so that a collector which itself asks for an action does
  // not start the collection again.
  actions_collected_ = true;
  std::vector<ActionEntry> entries;
  init_collect_action_entries(entries);
  for (const ActionEntry& e : entries) {
    auto action = Gtk::Action::create(e.name, e.label, e.tooltip);
    if (!e.icon_name.empty()) Photos::set_action_icon(action, e.icon_name);
    // The entries are locals of this method, so the slot takes its own copy of the callback. An
    // entry without a callback gives an action that does nothing.
    if (e.accelerator.empty())
      action_group_->add(action, [f = e.activate] { if (f) f(); });
    else
      action_group_->add(action, Gtk::AccelKey(e.accelerator), [f = e.activate] { if (f) f(); });
  }
  std::vector<ToggleActionEntry> toggles;
  init_collect_toggle_action_entries(toggles);
  for (const ToggleActionEntry& e : toggles) {
    auto action = Gtk::ToggleAction::create(e.name, e.label, e.tooltip, e.active);
    if (!e.icon_name.empty()) Photos::set_action_icon(action, e.icon_name);
    if (e.accelerator.empty())
      action_group_->add(action, [f = e.activate] { if (f) f(); });
    else
      action_group_->add(action, Gtk::AccelKey(e.accelerator), [f = e.activate] { if (f) f(); });
  }
  register_radio_actions(*action_group_.operator->());
}

Glib::RefPtr<Gtk::ActionGroup> Page::get_action_group() {
  ensure_actions();
  return action_group_;
}

// Runs on realize, which can happen again after the widget was unrealized; the flag keeps the
// handlers from being connected twice. The first init_actions and update_actions run at once, so
// the actions match the view before any change is signalled.
void Page::attach_view_signals() {
  if (are_view_signals_attached_ || is_destroyed_) return;
  init_actions(view_->get_selected_count(), view_->get_count());
  update_actions(view_->get_selected_count(), view_->get_count());
  view_connections_ += view_->signal_items_state_changed().connect([this](const DataViewList&) {
    schedule_update_actions();
  });
  view_connections_ += view_->signal_selection_group_altered().connect([this] { schedule_update_actions(); });
  view_connections_ += view_->signal_items_visibility_changed().connect([this](const DataViewList&) {
    schedule_update_actions();
  });
  view_connections_ += view_->signal_contents_altered().connect(
      [this](const DataObjectList*, const DataObjectList*) { schedule_update_actions(); });
  are_view_signals_attached_ = true;
}

void Page::schedule_update_actions() {
  if (!update_actions_scheduler_)
    update_actions_scheduler_ = std::make_unique<OneShotScheduler>("Update actions scheduler for " + page_name_, [this] {
      // The counts are read when the update runs, not when it was scheduled, so a late run still
      // works with the current selection.
      if (!is_destroyed_) update_actions(view_->get_selected_count(), view_->get_count());
    });
  update_actions_scheduler_->at_priority_idle(UPDATE_ACTIONS_PRIORITY);
}

// A page has one container at a time: clear_container has to come before the next call. The UI
// manager taken over here is what switched_to, switching_from and get_toolbar work on; without it
// they skip the merging.
void Page::set_container(PageWindow& container) {
  if (container_) HLOG_FATAL("assertion failed: container == null");
  ensure_actions();
  container_ = &container;
  ui_ = container.get_ui_manager();
}

void Page::clear_container() { container_ = nullptr; }

// Walks up the real widget tree and does not use container_, so it gives null while the page is
// not packed into a PageWindow.
PageWindow* Page::get_page_window() {
  for (Gtk::Widget* widget = get_parent(); widget; widget = widget->get_parent())
    if (auto* window = dynamic_cast<PageWindow*>(widget)) return window;
  return nullptr;
}

std::shared_ptr<CommandManager> Page::get_command_manager() const { return AppWindow::get_command_manager(); }

// The groups are searched in order and the first match wins.
Glib::RefPtr<Gtk::Action> Page::get_common_action(const std::string& name, bool log_if_missing) {
  for (const auto& group : common_action_groups_)
    if (auto action = group->get_action(name)) return action;
  if (log_if_missing) HLOG_WARNING("Page %s: Unable to locate common action %s", page_name_.c_str(), name.c_str());
  return {};
}

// The page's own group is asked first, so its action hides a common one of the same name. The
// common lookup is told not to log, which leaves one warning for a name found nowhere. The result
// is then empty, and the setters below do nothing.
Glib::RefPtr<Gtk::Action> Page::get_action(const std::string& name) {
  ensure_actions();
  if (auto action = action_group_->get_action(name)) return action;
  if (auto action = get_common_action(name, false)) return action;
  HLOG_WARNING("Page %s: Unable to locate action %s", page_name_.c_str(), name.c_str());
  return {};
}

void Page::set_action_sensitive(const std::string& name, bool sensitive) {
  if (auto action = get_action(name)) action->set_sensitive(sensitive);
}

void Page::set_action_important(const std::string& name, bool important) {
  if (auto action = get_action(name)) action->set_is_important(important);
}

// Hiding also makes the action insensitive, as an invisible action could still be triggered by its
// accelerator. Showing makes it sensitive again, so a caller that wants it visible but disabled
// must call set_action_sensitive afterwards.
void Page::set_action_visible(const std::string& name, bool visible) {
  if (auto action = get_action(name)) {
    action->set_visible(visible);
    action->set_sensitive(visible);
  }
}

void Page::set_action_short_label(const std::string& name, const std::string& short_label) {
  if (auto action = get_action(name)) action->set_short_label(short_label);
}

// An absent label or tooltip leaves the present text alone, while the sensitivity is set in either
// case.
void Page::set_action_details(const std::string& name, const std::optional<std::string>& label,
                              const std::optional<std::string>& tooltip, bool sensitive) {
  auto action = get_action(name);
  if (!action) return;
  if (label) action->set_label(*label);
  if (tooltip) action->set_tooltip(*tooltip);
  action->set_sensitive(sensitive);
}

void Page::activate_action(const std::string& name) {
  if (auto action = get_action(name)) action->activate();
}

void Page::set_common_action_sensitive(const std::string& name, bool sensitive) {
  if (auto action = get_common_action(name)) action->set_sensitive(sensitive);
}

void Page::set_common_action_label(const std::string& name, const std::string& label) {
  if (auto action = get_common_action(name)) action->set_label(label);
}

void Page::set_common_action_important(const std::string& name, bool important) {
  if (auto action = get_common_action(name)) action->set_is_important(important);
}

void Page::activate_common_action(const std::string& name) {
  if (auto action = get_common_action(name)) action->activate();
}

// With toolbar_path_ set, the toolbar belongs to the UI manager and exists only while the page's
// UI is merged. Without a path the page builds and owns one, which survives switching. A null
// result is not cached, so a call made before the merge does no harm to a later one.
Gtk::Toolbar* Page::get_toolbar() {
  if (toolbar_) return toolbar_;
  if (toolbar_path_) {
    if (ui_) toolbar_ = dynamic_cast<Gtk::Toolbar*>(ui_->get_widget(*toolbar_path_));
  } else {
    own_toolbar_ = std::make_unique<Gtk::Toolbar>();
    toolbar_ = own_toolbar_.get();
  }
  if (toolbar_) {
    toolbar_->get_style_context()->add_class("bottom-toolbar");
    toolbar_->set_toolbar_style(Gtk::TOOLBAR_ICONS);
  }
  return toolbar_;
}

// A call replaces own_header_box_, which destroys the box handed out before; a caller must not
// keep the old pointer.
Gtk::Widget* Page::get_header_buttons() {
  own_header_box_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header_box_ = own_header_box_.get();
  return header_box_;
}

Gtk::Widget* Page::get_page_ui_widget(const std::string& path) { return ui_ ? ui_->get_widget(path) : nullptr; }

// The argument names what the button offers, not the state of the panel: true gives the "Show info
// panel" text and icon.
void Page::update_sidebar_action(bool show) {
  if (!show_sidebar_button) return;
  show_sidebar_button->set_icon_name(show ? "pane-show-symbolic" : "pane-hide-symbolic");
  const char* text = show ? _("Show info panel") : _("Hide info panel");
  show_sidebar_button->set_label(text);
  show_sidebar_button->set_tooltip_text(text);
}

// The page counts as in view even without a UI manager; the rest needs set_container to have run.
// The order is UI files, actions, injected elements, placeholders and then the update that builds
// the widgets.
void Page::switched_to() {
  in_view_ = true;
  if (!ui_) return;
  ensure_actions();
  std::vector<std::string> files;
  init_collect_ui_filenames(files);
  if (files.empty()) HLOG_MESSAGE("No UI file specified for %s", page_name_.c_str());
  for (const std::string& name : files) {
    const std::string path = UiResources::get_ui(name);
    try {
      // The ids are kept in merge order, so that switching_from can take them out in reverse.
      merge_ids_.push_back(ui_->add_ui_from_resource(path));
    } catch (const Glib::Error& error) {
      // A UI file that fails to load ends the program with exit code 1, after the error message.
      AppWindow::error_message(Halcyra::format("Error loading UI file %s: %s", path.c_str(), error.what().c_str()));
      if (Application::exists()) Application::get_instance()->panic();
      std::exit(1);
    }
  }
  // Position 0 puts this group ahead of those already in the manager, so the page's action wins
  // where two groups share a name.
  ui_->insert_action_group(action_group_, 0);
  InjectionGroups groups;
  init_collect_injection_groups(groups);
  for (const auto& group : groups) {
    for (const InjectionGroup::Element& element : group->get_elements()) {
      // Each injected element gets a merge id of its own and so is removed together with the
      // loaded files. The final FALSE adds it after its siblings and not before them.
      const Gtk::UIManager::ui_merge_id id = ui_->new_merge_id();
      gtk_ui_manager_add_ui(ui_->gobj(), id, group->get_path().c_str(), element.name.c_str(),
                            element.action.c_str(), static_cast<GtkUIManagerItemType>(element.kind), FALSE);
      merge_ids_.push_back(id);
    }
  }
  if (AppWindow* app = AppWindow::get_instance()) app->replace_common_placeholders(ui_);
  // The manager would otherwise rebuild in an idle callback; forcing it here lets get_widget find
  // the menus and the toolbar as soon as this method returns.
  ui_->ensure_update();
  refresh_modifiers();
}

void Page::switching_from() {
  in_view_ = false;
  if (ui_) {
    for (auto it = merge_ids_.rbegin(); it != merge_ids_.rend(); ++it) ui_->remove_ui(*it);
    ui_->remove_action_group(action_group_);
    // Emptied so that the next switched_to starts afresh and a repeated switching_from removes no
    // id twice.
    merge_ids_.clear();
    ui_->ensure_update();
  }
  // The toolbar of the UI manager went with the merge; the next one is built from the next merge.
  if (toolbar_path_) toolbar_ = nullptr;
}

// Asks the pointer device for the modifiers, since the state in a key event describes the moment
// before that key took effect. All four are false while there is no realized application window.
void Page::read_modifiers(bool& ctrl, bool& alt, bool& shift, bool& super) {
  ctrl = alt = shift = super = false;
  AppWindow* app = AppWindow::get_instance();
  Glib::RefPtr<Gdk::Window> window = app ? app->get_window() : Glib::RefPtr<Gdk::Window>();
  if (!window) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window->gobj())));
  GdkModifierType mask{};
  gdk_window_get_device_position(window->gobj(), pointer, nullptr, nullptr, &mask);
  ctrl = mask & GDK_CONTROL_MASK;
  alt = mask & GDK_MOD1_MASK;
  shift = mask & GDK_SHIFT_MASK;
  super = mask & GDK_MOD4_MASK;
}

// Catches up with changes whose key events went elsewhere, such as Ctrl released while another
// window had the focus. The handlers get a null event here, so an override must not rely on it.
// They also run before the flags are stored, whereas notify_modifier_key stores its flag first.
void Page::refresh_modifiers() {
  bool ctrl, alt, shift, super;
  read_modifiers(ctrl, alt, shift, super);
  if (ctrl_pressed_ && !ctrl) on_ctrl_released(nullptr);
  else if (!ctrl_pressed_ && ctrl) on_ctrl_pressed(nullptr);
  if (alt_pressed_ && !alt) on_alt_released(nullptr);
  else if (!alt_pressed_ && alt) on_alt_pressed(nullptr);
  if (shift_pressed_ && !shift) on_shift_released(nullptr);
  else if (!shift_pressed_ && shift) on_shift_pressed(nullptr);
  if (super_pressed_ && !super) on_super_released(nullptr);
  else if (!super_pressed_ && super) on_super_pressed(nullptr);
  ctrl_pressed_ = ctrl;
  alt_pressed_ = alt;
  shift_pressed_ = shift;
  super_pressed_ = super;
}

bool Page::notify_app_key_pressed(GdkEventKey* event) {
  if (modifier_of(gdk_keyval_name(event->keyval)) == Modifier::NONE) return on_app_key_pressed(event);
  return notify_modifier_key(event, true);
}

bool Page::notify_app_key_released(GdkEventKey* event) {
  if (modifier_of(gdk_keyval_name(event->keyval)) == Modifier::NONE) return on_app_key_released(event);
  return notify_modifier_key(event, false);
}

// A modifier is reported once per press and once per release, as the device state confirms it.
bool Page::notify_modifier_key(GdkEventKey* event, bool pressed) {
  bool down[4];
  read_modifiers(down[0], down[1], down[2], down[3]);
  // This array, down and the two handler tables are all indexed by Modifier and must keep the
  // order CTRL, ALT, SHIFT, SUPER.
  bool* flags[4] = {&ctrl_pressed_, &alt_pressed_, &shift_pressed_, &super_pressed_};
  using Handler = bool (Page::*)(GdkEventKey*);
  const Handler on_pressed[4] = {&Page::on_ctrl_pressed, &Page::on_alt_pressed, &Page::on_shift_pressed,
                                 &Page::on_super_pressed};
  const Handler on_released[4] = {&Page::on_ctrl_released, &Page::on_alt_released, &Page::on_shift_released,
                                  &Page::on_super_released};
  const int i = static_cast<int>(modifier_of(gdk_keyval_name(event->keyval)));
  // Drops two cases. With both Shift keys held, releasing one leaves the device state at down, so
  // no release is reported yet. Auto-repeat sends further presses of a held key, for which the
  // flag is already set.
  if (down[i] != pressed || *flags[i] == pressed) return false;
  *flags[i] = pressed;
  return (this->*(pressed ? on_pressed : on_released)[i])(event);
}

bool Page::notify_app_focus_in(GdkEventFocus*) {
  refresh_modifiers();
  return false;
}

bool Page::notify_app_focus_out(GdkEventFocus*) { return false; }

// A last_configure_ms_ of 0 means that no burst of events is under way, so the next event sends
// the start handlers and arms the timer. A window dragged without a change of size gives one
// on_move_start, an on_move for each new position and, once it rests, one on_move_finished.
bool Page::notify_configure_event(GdkEventConfigure* event) {
  const Gdk::Rectangle rect(event->x, event->y, event->width, event->height);
  const bool moved = rect.get_x() != last_configure_rect_.get_x() || rect.get_y() != last_configure_rect_.get_y();
  const bool resized =
      rect.get_width() != last_configure_rect_.get_width() || rect.get_height() != last_configure_rect_.get_height();
  if (last_configure_ms_ == 0) {
    if (moved) {
      on_move_start(rect);
      report_move_finished_ = true;
    }
    if (resized) {
      on_resize_start(rect);
      report_resize_finished_ = true;
    }
    configure_timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Page::on_configure_tick),
                                                      Halcyra::scaled_ms(CONFIGURE_POLL_MS));
  }
  if (moved) on_move(rect);
  if (resized) on_resize(rect);
  last_configure_rect_ = rect;
  last_configure_ms_ = now_ms();
  return on_configure(event, rect);
}

// Returning true keeps the timer running. Unscaled, a tick 350 ms after the last event waits on,
// and one at 400 ms or later ends the burst. The finish handlers get the page's allocation, not
// the window's rectangle, and the reset to 0 lets the next event open a new burst.
bool Page::on_configure_tick() {
  if (is_destroyed_) return false;
  if (now_ms() - last_configure_ms_ < Halcyra::scaled_ms(CONFIGURE_SETTLE_MS)) return true;
  const Gtk::Allocation allocation = get_allocation();
  if (report_move_finished_) on_move_finished(allocation);
  if (report_resize_finished_) on_resize_finished(allocation);
  report_move_finished_ = report_resize_finished_ = false;
  last_configure_ms_ = 0;
  return false;
}

// Accepts one widget; a second call while one is set is a fatal error. The mouse handlers are
// connected with false, which puts them ahead of the widget's default handler, so a handler that
// returns true keeps the event from it.
void Page::set_event_source(Gtk::Widget& widget) {
  if (event_source_) HLOG_FATAL("assertion failed: event_source == null");
  event_source_ = &widget;
  widget.set_can_focus(true);
  widget.add_events(Gdk::POINTER_MOTION_MASK | Gdk::POINTER_MOTION_HINT_MASK | Gdk::BUTTON_MOTION_MASK |
                    Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::LEAVE_NOTIFY_MASK |
                    Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  source_connections_ += widget.signal_button_press_event().connect(
      sigc::mem_fun(*this, &Page::on_event_source_button_press), false);
  source_connections_ += widget.signal_button_release_event().connect(
      sigc::mem_fun(*this, &Page::on_event_source_button_release), false);
  source_connections_ +=
      widget.signal_motion_notify_event().connect(sigc::mem_fun(*this, &Page::on_event_source_motion), false);
  source_connections_ +=
      widget.signal_leave_notify_event().connect([this](GdkEventCrossing*) { return on_leave_notify_event(); }, false);
  source_connections_ +=
      widget.signal_scroll_event().connect(sigc::mem_fun(*this, &Page::on_event_source_scroll), false);
  source_connections_ += widget.signal_realize().connect(sigc::mem_fun(*this, &Page::on_event_source_realize));
}

bool Page::on_event_source_button_press(GdkEventButton* event) {
  switch (event->button) {
    case 1:
      // Clicking moves the keyboard focus to the content, so that the keys which follow go there.
      event_source_->grab_focus();
      last_down_x_ = static_cast<int>(event->x);
      last_down_y_ = static_cast<int>(event->y);
      return on_left_click(event);
    case 2:
      return on_middle_click(event);
    case 3:
      return on_right_click(event);
    default:
      return false;
  }
}

bool Page::on_event_source_button_release(GdkEventButton* event) {
  switch (event->button) {
    case 1:
      // -1 marks that the left button is not held; the press stored its position here.
      last_down_x_ = last_down_y_ = -1;
      return on_left_released(event);
    case 2:
      return on_middle_released(event);
    case 3:
      return on_right_released(event);
    default:
      return false;
  }
}

bool Page::on_event_source_motion(GdkEventMotion* event) {
  if (!event->is_hint)
    return on_motion(event, static_cast<int>(event->x), static_cast<int>(event->y),
                     static_cast<Gdk::ModifierType>(event->state));
  // A hint only tells that the pointer moved, so the position and modifiers are read from the
  // device.
  int x = 0, y = 0;
  Gdk::ModifierType mask{};
  get_event_source_pointer(x, y, mask);
  return on_motion(event, x, y, mask);
}

bool Page::on_event_source_scroll(GdkEventScroll* event) {
  switch (event->direction) {
    case GDK_SCROLL_UP:
      return on_mousewheel_up(event);
    case GDK_SCROLL_DOWN:
      return on_mousewheel_down(event);
    case GDK_SCROLL_LEFT:
      return on_mousewheel_left(event);
    case GDK_SCROLL_RIGHT:
      return on_mousewheel_right(event);
    // One smooth event can carry both axes: dx = 1 and dy = -1 call the right handler and then the
    // up handler. The vertical result is taken before the ||, so a consumed horizontal part does
    // not skip it. The event counts as consumed if either handler took it.
    case GDK_SCROLL_SMOOTH: {
      double dx = 0, dy = 0;
      if (!gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy)) return false;
      bool consumed = false;
      if (dx != 0) consumed = dx > 0 ? on_mousewheel_right(event) : on_mousewheel_left(event);
      if (dy == 0) return consumed;
      const bool vertical = dy > 0 ? on_mousewheel_down(event) : on_mousewheel_up(event);
      return consumed || vertical;
    }
    default:
      return false;
  }
}

// A window without a cursor of its own shows its parent's, so the search climbs until it finds
// one. The type is remembered for check_cursor_hiding to restore after the cursor was hidden.
void Page::on_event_source_realize() {
  for (GdkWindow* window = event_source_->get_window() ? event_source_->get_window()->gobj() : nullptr; window;
       window = gdk_window_get_parent(window)) {
    if (GdkCursor* cursor = gdk_window_get_cursor(window)) {
      last_cursor_ = static_cast<Gdk::CursorType>(gdk_cursor_get_cursor_type(cursor));
      return;
    }
  }
}

// Gives the pointer in the coordinates of the event source's content. On false, x and y are 0.
bool Page::get_event_source_pointer(int& x, int& y, Gdk::ModifierType& mask) {
  x = y = 0;
  mask = Gdk::ModifierType(0);
  if (!event_source_) return false;
  // Measured on the toplevel, which is never larger than the screen, so no coordinate wraps at 16
  // bits however tall the content is; the content's own offset comes from the layout and the scroll
  // position, in full integers.
  Gtk::Widget* top = event_source_->get_toplevel();
  Glib::RefPtr<Gdk::Window> top_window = top ? top->get_window() : Glib::RefPtr<Gdk::Window>();
  if (!top_window) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(top_window->gobj())));
  int tx = 0, ty = 0;
  GdkModifierType state{};
  gdk_window_get_device_position(top_window->gobj(), pointer, &tx, &ty, &state);
  mask = static_cast<Gdk::ModifierType>(state);
  int sx = 0, sy = 0;
  if (!top->translate_coordinates(*event_source_, tx, ty, sx, sy)) return false;
  // A scrolling widget's events are in the coordinates of its content, which its scroll position moves.
  if (auto* scrollable = dynamic_cast<Gtk::Scrollable*>(event_source_)) {
    // With the pointer 40 below the top of the visible part and the content scrolled by 70000, y
    // becomes 70040.
    if (auto h = scrollable->get_hadjustment()) sx += static_cast<int>(h->get_value());
    if (auto v = scrollable->get_vadjustment()) sy += static_cast<int>(v->get_value());
  }
  x = sx;
  y = sy;
  return true;
}

// The page can refuse the menu through on_context_invoked; a false result tells the caller that
// nothing was shown.
bool Page::popup_context_menu(Gtk::Menu* menu, GdkEventButton* event) {
  if (!menu || !on_context_invoked()) return false;
  menu->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
  return true;
}

// While the cursor is hidden the type is only remembered; check_cursor_hiding applies it when the
// cursor comes back.
void Page::set_page_cursor(Gdk::CursorType type) {
  last_cursor_ = type;
  if (cursor_hidden_ || !event_source_) return;
  if (auto window = event_source_->get_window()) window->set_cursor(Gdk::Cursor::create(window->get_display(), type));
}

void Page::check_cursor_hiding() {
  if (cursor_hidden_) {
    // Cleared first, because set_page_cursor leaves the window alone while this flag is set.
    cursor_hidden_ = false;
    set_page_cursor(last_cursor_);
  }
  // A delay of 0 means that the cursor is not hidden at all.
  if (cursor_hide_msec_ == 0) return;
  cursor_hide_timer_ = Glib::signal_timeout().connect(
      [this] {
        cursor_hide_timer_.disconnect();
        cursor_hidden_ = true;
        if (event_source_)
          if (auto window = event_source_->get_window())
            window->set_cursor(Gdk::Cursor::create(window->get_display(), Gdk::BLANK_CURSOR));
        return false;
      },
      Halcyra::scaled_ms(cursor_hide_msec_));
}

void Page::stop_cursor_hiding() { cursor_hide_timer_.disconnect(); }

// The delay is put aside and set to 0, so calls to check_cursor_hiding in the meantime arm no
// timer. Suspend and restore go in pairs: a second suspend in a row would store 0 over the saved
// delay.
void Page::suspend_cursor_hiding() {
  cursor_hide_time_cached_ = cursor_hide_msec_;
  cursor_hide_timer_.disconnect();
  cursor_hide_msec_ = 0;
}

void Page::restore_cursor_hiding() {
  cursor_hide_msec_ = cursor_hide_time_cached_;
  check_cursor_hiding();
}

// Needs set_event_source first. A call while dragging is already enabled is ignored, so other
// targets or actions need disable_drag_source before.
void Page::enable_drag_source(Gdk::DragAction actions, const std::vector<Gtk::TargetEntry>& targets) {
  if (dnd_enabled_) return;
  if (!event_source_) HLOG_FATAL("assertion failed: event_source != null");
  event_source_->drag_source_set(targets, Gdk::BUTTON1_MASK, actions);
  // The page re-emits the source's drag signals as its own, so that a drag handler may connect to it.
  GObject* page = G_OBJECT(gobj());
  drag_connections_ += event_source_->signal_drag_begin().connect(
      [page](const Glib::RefPtr<Gdk::DragContext>& c) { g_signal_emit_by_name(page, "drag-begin", c->gobj()); });
  drag_connections_ += event_source_->signal_drag_data_get().connect(
      [page](const Glib::RefPtr<Gdk::DragContext>& c, Gtk::SelectionData& data, guint info, guint time) {
        g_signal_emit_by_name(page, "drag-data-get", c->gobj(), data.gobj(), info, time);
      });
  drag_connections_ += event_source_->signal_drag_data_delete().connect(
      [page](const Glib::RefPtr<Gdk::DragContext>& c) { g_signal_emit_by_name(page, "drag-data-delete", c->gobj()); });
  drag_connections_ += event_source_->signal_drag_end().connect(
      [page](const Glib::RefPtr<Gdk::DragContext>& c) { g_signal_emit_by_name(page, "drag-end", c->gobj()); });
  // Not re-emitted like the others: GTK uses the returned value to decide whether to play its
  // animation for a failed drag, so the answer comes straight from source_drag_failed.
  drag_connections_ += event_source_->signal_drag_failed().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& c, Gtk::DragResult result) { return source_drag_failed(c, result); });
  dnd_enabled_ = true;
}

// Also part of on_page_destroy; without an earlier enable_drag_source it does nothing. The
// connections go first, so the page re-emits no more drag signals.
void Page::disable_drag_source() {
  if (!dnd_enabled_) return;
  drag_connections_.clear();
  if (event_source_) event_source_->drag_source_unset();
  dnd_enabled_ = false;
}
