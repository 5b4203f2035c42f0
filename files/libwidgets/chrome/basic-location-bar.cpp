/*
 * Puts a breadcrumbs entry into a box and routes its signals to virtual handlers. A new location
 * goes down through set_display_path to the entry, whose minimum width then sets the box's own. A
 * path chosen in the entry comes back up as a path change request and leaves the stored location
 * as it was. Text and focus changes decide when the placeholder and the end icon show.
 */
#include "files/libwidgets/chrome/basic-location-bar.h"

#include <glib/gi18n-lib.h>

#include "files/libwidgets/chrome/basic-breadcrumbs-entry.h"

namespace Vindle::View::Chrome {

namespace {

std::unique_ptr<Gtk::Entry> or_basic(std::unique_ptr<Gtk::Entry> entry) {
  if (entry) return entry;
  return std::make_unique<BasicBreadcrumbsEntry>();
}

}  // namespace

// entry_ is declared before navigatable_, so the cast sees the final entry. An entry passed in
// must also derive from Navigatable, as the cast's result is used at once.
BasicLocationBar::BasicLocationBar(std::unique_ptr<Gtk::Entry> entry)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      entry_(or_basic(std::move(entry))),
      navigatable_(dynamic_cast<Navigatable*>(entry_.get())) {
  set_margin_top(4);
  set_margin_bottom(4);
  set_margin_start(3);
  pack_start(*entry_, true, true, 0);
  // The handlers are virtual: a subclass's replacements run from these same connections.
  connections_.add(navigatable_->signal_entry_text_changed().connect(
      [this](const std::string& text) { after_bread_text_changed(text); }));
  connections_.add(navigatable_->signal_activate_path().connect(
      [this](const std::string& path, OpenFlag flag) { on_bread_activate_path(path, flag); }));
  connections_.add(navigatable_->signal_action_icon_press().connect([this] { on_bread_action_icon_press(); }));
  // The last argument connects these after the default handlers, so the entry has dealt with the
  // focus change first.
  connections_.add(entry_->signal_focus_in_event().connect(
      [this](GdkEventFocus* event) { return after_bread_focus_in_event(event); }, true));
  connections_.add(entry_->signal_focus_out_event().connect(
      [this](GdkEventFocus* event) { return after_bread_focus_out_event(event); }, true));
  set_can_focus(false);
}

BasicLocationBar::~BasicLocationBar() { connections_.clear(); }

// The same path again skips the rebuild but still notifies. The first call rebuilds even for an
// empty path, since an unset optional differs from an empty string.
void BasicLocationBar::set_display_path(const std::string& path) {
  if (display_path_ != path) {
    display_path_ = path;
    show_breadcrumbs();
  }
  display_path_notify_.emit();
}

bool BasicLocationBar::set_focussed() {
  entry_->grab_focus();
  // Can be false after the grab, for instance while the window is not the active one.
  return entry_->has_focus();
}

void BasicLocationBar::show_breadcrumbs() {
  navigatable_->set_breadcrumbs_path(*display_path_);
  // Read after the path is set; an entry minimum of 100 gives 148 here. The requested height is
  // kept.
  minimum_width_ = navigatable_->get_minimum_width() + 48;
  int height = -1, width = -1;
  get_size_request(width, height);
  set_size_request(minimum_width_, height);
}

void BasicLocationBar::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = minimum_width_;
  // As much room as the header bar can give.
  natural = 3000;
}

void BasicLocationBar::after_bread_text_changed(const std::string& text) {
  if (!text.empty()) {
    navigatable_->set_placeholder("");
    navigatable_->set_default_action_icon_tooltip();
  } else {
    navigatable_->set_placeholder(_("Type a path"));
    navigatable_->set_action_icon_tooltip("");
    navigatable_->hide_action_icon();
  }
}

bool BasicLocationBar::after_bread_focus_in_event(GdkEventFocus*) {
  show_navigate_icon();
  return true;
}

bool BasicLocationBar::after_bread_focus_out_event(GdkEventFocus*) {
  hide_navigate_icon();
  return true;
}

void BasicLocationBar::on_bread_action_icon_press() { entry_->activate(); }

void BasicLocationBar::on_bread_activate_path(const std::string& path, OpenFlag flag) {
  signal_path_change_request().emit(path, flag);
}

void BasicLocationBar::show_navigate_icon() { navigatable_->show_default_action_icon(); }

void BasicLocationBar::hide_navigate_icon() { navigatable_->hide_action_icon(); }

}  // namespace Vindle::View::Chrome
