/*
 * Turns what is typed into the breadcrumbs entry into either a path being edited or a search, and
 * passes the outcome on as signals. Each text change goes through after_bread_text_changed(),
 * which picks the mode by whether the text holds a "/" and starts or cancels the popup's search.
 * The search folder is set when the entry gains the focus, so a search needs the focus to have
 * come first. Leaving the popup, by key or by cancel(), ends in on_search_results_exit().
 */
#include "files/libwidgets/view/location-bar.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtkmm/windowgroup.h>

#include "common/task.h"
#include "common/time-scale.h"
#include "files/libwidgets/mime-actions.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/gof-file.h"

namespace Vindle::View::Chrome {

// The base class owns the entry; `bread_` is the same object under its real type, which makes the
// static_cast valid.
LocationBar::LocationBar()
    : BasicLocationBar(std::make_unique<BreadcrumbsEntry>()),
      bread_(static_cast<BreadcrumbsEntry*>(entry_.get())),
      search_results_(std::make_unique<SearchResults>(*entry_)) {
  connections_.add(bread_->signal_open_with_request().connect(
      [this](Glib::RefPtr<Gio::File> location, Glib::RefPtr<Gio::AppInfo> app) {
        Halcyra::spawn(MimeActions::open_glib_file_request(location, this, app));
      }));
  auto& popup = *search_results_;
  connections_.add(popup.signal_file_selected().connect([this](Glib::RefPtr<Gio::File> location) {
    auto file = GOF::File::get(location);
    file->ensure_query_info();
    // A file that points elsewhere opens its target; without a target its own URI is used.
    auto target = file->get_target_location();
    signal_path_change_request().emit(target ? target->get_uri() : location->get_uri(), OpenFlag::DEFAULT);
  }));
  connections_.add(popup.signal_file_activated().connect([this](Glib::RefPtr<Gio::File> location) {
    Halcyra::spawn(MimeActions::open_glib_file_request(
        location, this, MimeActions::get_default_application_for_glib_file(location)));
    on_search_results_exit(true);
  }));
  connections_.add(popup.signal_cursor_changed().connect([this](Glib::RefPtr<Gio::File> location) {
    // Each move of the cursor restarts the wait, so only a file it rests on for focus_delay_ms is
    // requested. The first match, below, is requested without waiting.
    focus_timer_.disconnect();
    focus_timer_ = Glib::signal_timeout().connect(
        [this, location] {
          focus_file_request_.emit(location);
          return false;
        },
        Halcyra::scaled_ms(focus_delay_ms));
  }));
  connections_.add(popup.signal_first_match_found().connect(
      [this](Glib::RefPtr<Gio::File> location) { focus_file_request_.emit(location); }));
  // Grabs work within a window group, so the popup joins its toplevel's. This waits for the popup
  // to be realized, when the bar has a toplevel to ask.
  connections_.add(popup.signal_realize().connect([this] {
    auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel());
    auto group = toplevel ? toplevel->get_group() : Gtk::WindowGroup::create();
    if (toplevel) group->add_window(*search_results_);
  }));
  connections_.add(popup.signal_exit().connect([this](bool leave) { on_search_results_exit(leave); }));
  show_refresh_icon();
}

// The slots and the timer capture `this`, so they are cut before the popup and the entry are
// destroyed.
LocationBar::~LocationBar() {
  focus_timer_.disconnect();
  connections_.clear();
}

bool LocationBar::key_press(GdkEventKey* event) {
  gboolean handled = FALSE;
  g_signal_emit_by_name(entry_->gobj(), "key-press-event", event, &handled);
  return handled;
}

void LocationBar::set_search_mode(bool on) {
  search_mode_ = on;
  search_mode_notify_.emit();
}

void LocationBar::show_refresh_icon() {
  bread_->set_action_icon_name("view-refresh-symbolic");
  bread_->set_action_icon_tooltip(_("Reload this folder"));
}

void LocationBar::after_bread_text_changed(const std::string& text) {
  if (text.empty()) {
    if (search_mode_) switch_to_navigate_mode();
    bread_->set_placeholder(_("Enter search term or path"));
    return;
  }
  bread_->set_placeholder("");
  if (search_mode_) {
    if (text.find('/') != std::string::npos) {
      switch_to_navigate_mode();
    } else {
      show_search_icon();
      if (search_location_) search_results_->search(text, search_location_);
    }
    return;
  }
  if (text.find('/') != std::string::npos) {
    BasicLocationBar::after_bread_text_changed(text);
    bread_->completion_needed();
    return;
  }
  // All these icons but the navigate one share the entry's primary slot, so the search icon has to
  // be set last. The call below then runs with search mode on: "d" takes the search branch and
  // starts the search.
  set_search_mode(true);
  hide_navigate_icon();
  hide_path_icon();
  show_search_icon();
  after_bread_text_changed(bread_->get_text());
}

void LocationBar::switch_to_navigate_mode() {
  set_search_mode(false);
  search_results_->cancel();
  hide_search_icon();
  show_navigate_icon();
}

void LocationBar::show_navigate_icon() {
  show_path_icon();
  BasicLocationBar::show_navigate_icon();
}

bool LocationBar::after_bread_focus_in_event(GdkEventFocus* event) {
  BasicLocationBar::after_bread_focus_in_event(event);
  focus_changed_.emit(true);
  search_location_ = Zilm::FileUtils::get_file_for_path(bread_->get_breadcrumbs_path());
  show_navigate_icon();
  return true;
}

// Does not use switch_to_navigate_mode(), which would put the path icon back on an entry no longer
// being edited.
bool LocationBar::after_bread_focus_out_event(GdkEventFocus* event) {
  BasicLocationBar::after_bread_focus_out_event(event);
  set_search_mode(false);
  hide_search_icon();
  show_refresh_icon();
  focus_changed_.emit(false);
  return true;
}

// With the focus the icon acts like Enter; without it, it reloads.
void LocationBar::on_bread_action_icon_press() {
  if (bread_->has_focus())
    bread_->activate();
  else
    reload_request_.emit();
}

bool LocationBar::enter_search_mode(bool current_folder_only, bool begins_with_only) {
  search_results_->set_search_current_directory_only(current_folder_only);
  search_results_->set_begins_with_only(begins_with_only);
  // When already searching, the same text is searched again under the new limits.
  if (search_mode_) {
    if (search_location_) search_results_->search(bread_->get_text(), search_location_);
    return true;
  }
  if (!set_focussed()) return false;
  bread_->set_entry_text("");
  return true;
}

bool LocationBar::enter_navigate_mode() {
  if (!set_focussed()) return false;
  bread_->grab_focus();
  show_navigate_icon();
  return true;
}

void LocationBar::cancel() {
  search_results_->cancel();
  on_search_results_exit(true);
}

void LocationBar::on_search_results_exit(bool leave) {
  bread_->reset_im_context();
  // Otherwise a pending request could still move the view after the popup has closed.
  focus_timer_.disconnect();
  if (leave) {
    escape_.emit();
  } else {
    bread_->set_entry_text(bread_->get_breadcrumbs_path());
    enter_navigate_mode();
  }
}

}  // namespace Vindle::View::Chrome
