#pragma once
// The search bar above the library window's pages: a revealer over a toolbar with the rating
// drop-down and the search entry, whose choices go into the page's search filter, and a context menu
// that closes the bar. Each change is written into the filter it holds, which then has its view
// re-filter; the bar keeps its text and rating across pages and pushes them into each new filter.
#include <gtkmm/comboboxtext.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/toolitem.h>

#include <memory>

#include "photos/pages/checkerboard/search-view-filter.h"

class SearchFilterToolbar : public Gtk::Revealer {
 public:
  SearchFilterToolbar();

  // Takes the filter when it differs from the one held, and writes the bar's text and rating into it.
  void set_view_filter(const std::shared_ptr<SearchViewFilter>& filter);
  const std::shared_ptr<SearchViewFilter>& get_view_filter() const { return filter_; }
  Gtk::SearchEntry& get_search_entry() { return entry_; }
  Gtk::ComboBoxText& get_rating_combo() { return rating_combo_; }
  RatingFilter get_rating_filter() const { return rating_filter_; }
  // Shows a rating filter set elsewhere (a page's shortcut) as the bar's choice, which it then writes
  // into every filter it takes; writes nothing now.
  void show_rating_filter(RatingFilter filter);
  // Focuses the entry, once it is on screen when the bar is still opening.
  void take_focus();

  // The user closed the bar ("Close" in its context menu).
  sigc::signal<void()>& signal_close() { return close_; }

 private:
  void update();
  void on_rating_changed();

  // Containers before what they hold, which so goes first.
  Gtk::Menu close_menu_;
  Gtk::MenuItem close_item_;
  Gtk::Toolbar toolbar_;
  Gtk::ToolItem rating_item_, entry_item_;
  Gtk::SeparatorToolItem spacer_;
  Gtk::SearchEntry entry_;
  Gtk::ComboBoxText rating_combo_;
  int criteria_ = SEARCH_FILTER_CRITERIA_ALL;
  RatingFilter rating_filter_ = RatingFilter::UNRATED_OR_HIGHER;
  std::shared_ptr<SearchViewFilter> filter_;
  sigc::signal<void()> close_;
  sigc::connection focus_when_mapped_;
  sigc::connection rating_changed_;
};
