#include "photos/library/search-filter-toolbar.h"

#include <glib/gi18n-lib.h>

#include "photos/pages/checkerboard/search-view-filter.h"

SearchFilterToolbar::SearchFilterToolbar() {
  entry_.set_placeholder_text(_("Search"));
  entry_.set_hexpand(true);
  close_button_.set_image_from_icon_name("window-close-symbolic");
  close_button_.set_relief(Gtk::RELIEF_NONE);
  close_button_.set_tooltip_text(_("Close"));
  if (auto accessible = close_button_.get_accessible()) accessible->set_name(_("Close"));
  box_.set_border_width(3);
  box_.pack_start(entry_, true, true);
  box_.pack_end(close_button_, false, false);
  add(box_);
  box_.show_all();
  entry_.signal_search_changed().connect([this] { update(); });
  close_button_.signal_clicked().connect([this] { close_.emit(); });
}

void SearchFilterToolbar::set_view_filter(const std::shared_ptr<SearchViewFilter>& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  update();
}

void SearchFilterToolbar::update() {
  if (!filter_) return;
  const std::string text = entry_.get_text();
  filter_->set_search_filter(text.empty() ? std::nullopt : std::optional<std::string>(text));
  filter_->refresh();
}

void SearchFilterToolbar::take_focus() {
  focus_when_mapped_.disconnect();
  if (entry_.get_mapped()) {
    entry_.grab_focus();
    return;
  }
  // An opening bar shows its entry only at the next frame; a key that came first would be handed to an
  // entry without a window, which the toolkit refuses.
  focus_when_mapped_ = entry_.signal_map().connect([this] {
    focus_when_mapped_.disconnect();
    entry_.grab_focus();
  });
}
