/*
 * Carries the user's search text and rating choice into the search filter of the page on show.
 * Changes in the widgets lead to update(), which writes both values into the held filter, shows
 * the items its criteria allow and then refreshes it. A rating set elsewhere comes the other way,
 * through show_rating_filter(), which moves the drop-down with its handler blocked. The rows of
 * the drop-down and the rating table must stay in the same order, since a row's number is the
 * index into the table.
 */
#include "photos/library/search-filter-toolbar.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>

#include "photos/util/resources.h"
#include "photos/windows/combo-popup.h"

namespace {

// The drop-down's entries in order, and the rating filter each chooses.
constexpr RatingFilter RATING_ENTRIES[] = {
    RatingFilter::REJECTED_ONLY,   RatingFilter::REJECTED_OR_HIGHER, RatingFilter::UNRATED_OR_HIGHER,
    RatingFilter::ONE_OR_HIGHER,   RatingFilter::TWO_OR_HIGHER,      RatingFilter::THREE_OR_HIGHER,
    RatingFilter::FOUR_OR_HIGHER,  RatingFilter::FIVE_OR_HIGHER,
};

}  // namespace

SearchFilterToolbar::SearchFilterToolbar() : close_item_(_("Close")) {
  toolbar_.get_style_context()->add_class("secondary-toolbar");
  close_item_.show();
  close_item_.signal_activate().connect([this] { close_.emit(); });
  close_menu_.append(close_item_);

  // Three fixed rows and then one per star count, in the order of RATING_ENTRIES: one star lands
  // on row 3, five stars on row 7.
  rating_combo_.append(_("Rejected Only"));
  rating_combo_.append(_("All + Rejected"));
  rating_combo_.append(_("All Photos"));
  for (int stars = 1; stars <= 5; ++stars) rating_combo_.append(Resources::display_or_higher_menu(stars));
  rating_combo_.set_tooltip_text(Resources::get_rating_filter_tooltip(int(RatingFilter::UNRATED_OR_HIGHER)));
  // Row 2 is UNRATED_OR_HIGHER, the initial value of rating_filter_. It is chosen before the
  // handler is connected, so construction does not run on_rating_changed().
  rating_combo_.set_active(2);
  rating_changed_ = rating_combo_.signal_changed().connect([this] { on_rating_changed(); });
  realize_popup_with(rating_combo_);
  rating_item_.add(rating_combo_);
  toolbar_.append(rating_item_);

  spacer_.set_draw(false);
  spacer_.set_expand(true);
  toolbar_.append(spacer_);

  entry_.set_placeholder_text(_("Search"));
  entry_.set_width_chars(30);
  entry_.signal_search_changed().connect([this] { update(); });
  entry_.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        const char* name = gdk_keyval_name(event->keyval);
        // Emptying the entry takes the search text out of the filter through the search-changed
        // handler. The key is still passed on, as the handler returns false.
        if (name && std::string(name) == "Escape") entry_.set_text("");
        return false;
      },
      false);
  entry_item_.add(entry_);
  toolbar_.append(entry_item_);

  add(toolbar_);
  toolbar_.show_all();
  toolbar_.signal_popup_context_menu().connect([this](int, int, int button) {
    close_menu_.popup(button, gtk_get_current_event_time());
    return false;
  });
}

void SearchFilterToolbar::set_view_filter(const std::shared_ptr<SearchViewFilter>& filter) {
  // The filter already held is not written or refreshed again. Null is accepted: the bar then
  // holds no filter, and update() does nothing.
  if (filter == filter_) return;
  filter_ = filter;
  criteria_ = filter_ ? filter_->get_criteria() : SEARCH_FILTER_CRITERIA_ALL;
  rating_combo_.set_sensitive((criteria_ & SEARCH_FILTER_CRITERIA_RATING) != 0);
  update();
}

void SearchFilterToolbar::on_rating_changed() {
  const int index = rating_combo_.get_active_row_number();
  // With no active row the index is -1 and the previous rating stays. Row 4, for example, gives
  // TWO_OR_HIGHER.
  if (index >= 0 && index < int(std::size(RATING_ENTRIES))) rating_filter_ = RATING_ENTRIES[index];
  update();
}

void SearchFilterToolbar::show_rating_filter(RatingFilter filter) {
  rating_filter_ = filter;
  const auto* entry = std::find(std::begin(RATING_ENTRIES), std::end(RATING_ENTRIES), filter);
  if (entry != std::end(RATING_ENTRIES)) {
    // Moving the drop-down would otherwise call on_rating_changed(), which writes to the filter
    // and refreshes it. FOUR_OR_HIGHER, for example, selects row 6 without that.
    rating_changed_.block();
    rating_combo_.set_active(static_cast<int>(entry - std::begin(RATING_ENTRIES)));
    rating_changed_.unblock();
  }
  rating_combo_.set_tooltip_text(Resources::get_rating_filter_tooltip(int(rating_filter_)));
}

void SearchFilterToolbar::update() {
  // Nothing is lost without a filter: text and rating stay in the bar until set_view_filter()
  // brings one and calls this again.
  if (!filter_) return;
  const std::string text = entry_.get_text();
  filter_->set_search_filter(text.empty() ? std::nullopt : std::optional<std::string>(text));
  filter_->set_rating_filter(rating_filter_);
  rating_combo_.set_tooltip_text(Resources::get_rating_filter_tooltip(int(rating_filter_)));
  entry_item_.set_visible((criteria_ & SEARCH_FILTER_CRITERIA_TEXT) != 0);
  rating_item_.set_visible((criteria_ & SEARCH_FILTER_CRITERIA_RATING) != 0);
  // Last, so that the view re-filters once with both the new text and the new rating.
  filter_->refresh();
}

void SearchFilterToolbar::take_focus() {
  // Drops a request that still waits for the entry to be mapped, so repeated calls leave one
  // handler at most.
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
