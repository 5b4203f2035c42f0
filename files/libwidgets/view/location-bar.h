#pragma once
// The header bar's location bar: breadcrumbs with a reload icon while the user is not typing, a path
// editor with completion once it has the focus, and a search field, whose results open in the popup
// below it, as soon as the typed text holds no "/".
#include <giomm/file.h>
#include <sigc++/connection.h>

#include <memory>

#include "files/libwidgets/chrome/basic-location-bar.h"
#include "files/libwidgets/chrome/breadcrumbs-entry.h"
#include "files/libwidgets/view/search-results.h"

namespace Vindle::View::Chrome {

class LocationBar : public BasicLocationBar {
 public:
  LocationBar();
  ~LocationBar() override;

  bool enter_search_mode(bool current_folder_only, bool begins_with_only);
  virtual bool enter_navigate_mode();
  // Stops the search and gives the keyboard back.
  void cancel();

  BreadcrumbsEntry& get_breadcrumbs_entry() { return *bread_; }
  SearchResults& get_search_results() { return *search_results_; }
  bool get_search_mode() const { return search_mode_; }
  const Glib::RefPtr<Gio::File>& get_search_location() const { return search_location_; }
  // How long the popup's cursor rests before the view is asked to show its file.
  unsigned focus_delay_ms = 300;

  // Offers a key to the entry, as if typed there.
  bool key_press(GdkEventKey* event);

  sigc::signal<void()>& signal_reload_request() { return reload_request_; }
  sigc::signal<void(Glib::RefPtr<Gio::File>)>& signal_focus_file_request() { return focus_file_request_; }
  sigc::signal<void()>& signal_escape() { return escape_; }
  // The entry took the keyboard focus or gave it up.
  sigc::signal<void(bool)>& signal_focus_changed() { return focus_changed_; }
  sigc::signal<void()>& signal_search_mode_notify() { return search_mode_notify_; }

  void show_search_icon() { bread_->set_primary_icon_name("edit-find-symbolic"); }
  void hide_search_icon() { bread_->set_primary_icon_name(""); }
  void show_path_icon() { bread_->set_primary_icon_name("emblem-documents-symbolic"); }
  void hide_path_icon() { bread_->set_primary_icon_name(""); }
  void show_refresh_icon();

 protected:
  void after_bread_text_changed(const std::string& text) override;
  bool after_bread_focus_in_event(GdkEventFocus* event) override;
  bool after_bread_focus_out_event(GdkEventFocus* event) override;
  void on_bread_action_icon_press() override;
  void show_navigate_icon() override;

 private:
  void set_search_mode(bool on);
  void switch_to_navigate_mode();
  void on_search_results_exit(bool leave);

  BreadcrumbsEntry* bread_;
  std::unique_ptr<SearchResults> search_results_;
  Glib::RefPtr<Gio::File> search_location_;
  bool search_mode_ = false;
  sigc::connection focus_timer_;
  Halcyra::Connections connections_;
  sigc::signal<void()> reload_request_;
  sigc::signal<void(Glib::RefPtr<Gio::File>)> focus_file_request_;
  sigc::signal<void()> escape_;
  sigc::signal<void(bool)> focus_changed_;
  sigc::signal<void()> search_mode_notify_;
};

}  // namespace Vindle::View::Chrome
