#pragma once
// The search bar above the library window's pages, as far as it stands: a revealer with a search
// entry whose text goes into the page's search filter, and a close button. Each change is written
// into the filter it holds, which then has its view re-filter.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/revealer.h>
#include <gtkmm/searchentry.h>

#include <memory>

class SearchViewFilter;

class SearchFilterToolbar : public Gtk::Revealer {
 public:
  SearchFilterToolbar();

  // Takes the filter when it differs from the one held, and writes the bar's text into it.
  void set_view_filter(const std::shared_ptr<SearchViewFilter>& filter);
  const std::shared_ptr<SearchViewFilter>& get_view_filter() const { return filter_; }
  Gtk::SearchEntry& get_search_entry() { return entry_; }
  // Focuses the entry, once it is on screen when the bar is still opening.
  void take_focus();

  // The user closed the bar.
  sigc::signal<void()>& signal_close() { return close_; }

 private:
  void update();

  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::SearchEntry entry_;
  Gtk::Button close_button_;
  std::shared_ptr<SearchViewFilter> filter_;
  sigc::signal<void()> close_;
  sigc::connection focus_when_mapped_;
};
