/*
 * Links a continent list to a city list and reports the zone picked in the second. Selecting a
 * continent, by the user or through set_timezone, refills the city list from the parser and
 * selects the remembered zone if it is there. A city selected outside such a refill is emitted as
 * a request to change the zone.
 */
#include "tz-popover.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/cellrenderertext.h>

#include "common/log.h"

namespace DateTime {

namespace {
// These are the first parts of zone identifiers. They are translated for display only; the id
// column keeps them as they stand, for prefix lookups and comparisons.
const char* const CONTINENTS[] = {"Africa",    "America", "Antarctica", "Asia",   "Atlantic",
                                  "Australia", "Europe",  "Indian",     "Pacific"};

Glib::RefPtr<Gtk::ListStore> sorted_store() {
  auto store = Gtk::ListStore::create(TZPopover::columns());
  const auto& name = TZPopover::columns().name;
  // Collation follows the user's locale, so translated names sort as the user expects. The column
  // is captured by value because the function outlives this scope.
  store->set_default_sort_func([name](const Gtk::TreeModel::iterator& a, const Gtk::TreeModel::iterator& b) {
    return g_utf8_collate(Glib::ustring((*a)[name]).c_str(), Glib::ustring((*b)[name]).c_str());
  });
  store->set_sort_column(Gtk::TreeSortable::DEFAULT_SORT_COLUMN_ID, Gtk::SORT_ASCENDING);
  return store;
}
}  // namespace

const TZPopover::Columns& TZPopover::columns() {
  // Built on first use, not at program load, when gtkmm may not be initialised yet. Both stores
  // share this one record, so the same columns read either list.
  static const Columns c;
  return c;
}

TZPopover::TZPopover(Gtk::Widget& relative_to, std::shared_ptr<Parser> parser)
    : Gtk::Popover(relative_to), parser_(std::move(parser)) {
  continent_store_ = sorted_store();
  city_store_ = sorted_store();
  for (const char* id : CONTINENTS) {
    // Setting the name can move the row at once, as the store is kept sorted. List store iterators
    // survive that, so the id still lands in the same row.
    auto row = *continent_store_->append();
    row[columns().name] = g_dgettext(GETTEXT_DOMAIN, id);
    row[columns().id] = id;
  }

  grid_.set_margin_top(6);
  grid_.set_margin_bottom(6);
  grid_.set_margin_end(6);
  grid_.set_margin_start(0);
  continent_view_.set_model(continent_store_);
  continent_view_.get_style_context()->add_class("sidebar");
  continent_view_.set_headers_visible(false);
  continent_view_.get_selection()->set_mode(Gtk::SELECTION_BROWSE);
  auto* continent_cell = Gtk::make_managed<Gtk::CellRendererText>();
  continent_cell->property_xpad() = 12;
  continent_view_.append_column("", *continent_cell);
  continent_view_.get_column(0)->add_attribute(continent_cell->property_text(), columns().name);

  city_view_.set_model(city_store_);
  city_view_.set_headers_visible(false);
  auto* city_cell = Gtk::make_managed<Gtk::CellRendererText>();
  city_cell->property_width_chars() = 50;
  city_cell->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
  city_cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  city_view_.append_column("", *city_cell);
  city_view_.get_column(0)->add_attribute(city_cell->property_text(), columns().name);

  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(city_view_);
  scroll_.set_vexpand(true);
  scroll_.set_size_request(-1, 300);
  grid_.attach(continent_view_, 0, 0);
  grid_.attach(separator_, 1, 0);
  grid_.attach(scroll_, 2, 0);
  add(grid_);

  // Connected last, so that filling the continents and attaching the models runs no handler.
  continent_view_.get_selection()->signal_changed().connect([this] { change_city_from_continent(); });
  city_view_.get_selection()->signal_changed().connect([this] { city_changed(); });
}

void TZPopover::change_city_from_continent() {
  auto selected = continent_view_.get_selection()->get_selected();
  // The selection can also change to nothing, and then there is no id to read.
  if (!selected) return;
  std::string id = Glib::ustring((*selected)[columns().id]);
  // GTK may signal a change when the row is still the same; refilling then would lose the user's
  // place in the city list.
  if (id != current_continent_) {
    // Clearing the store and selecting a row both change the city selection. Without the flag,
    // browsing to a continent could request a zone nobody picked.
    filling_ = true;
    city_store_->clear();
    for (const auto& [display, zone] : parser_->get_timezones_from_continent(id)) {
      auto row = *city_store_->append();
      row[columns().name] = display;
      row[columns().id] = zone;
    }
    // A separate pass after the fill, so the row is scrolled to at its final sorted position. If
    // the current zone lies on another continent, nothing is selected.
    for (auto& row : city_store_->children()) {
      if (Glib::ustring(row[columns().id]) != current_zone_) continue;
      city_view_.get_selection()->select(row);
      city_view_.scroll_to_row(city_store_->get_path(row));
      break;
    }
    filling_ = false;
  }
  current_continent_ = id;
}

void TZPopover::city_changed() {
  if (filling_) return;
  auto selected = city_view_.get_selection()->get_selected();
  if (!selected) return;
  std::string zone = Glib::ustring((*selected)[columns().id]);
  request_change_.emit(zone);
  current_zone_ = zone;
}

void TZPopover::set_timezone(const std::string& tz) {
  if (tz.empty()) {
    HLOG_CRITICAL("tz != NULL");
    return;
  }
  // Stored before the selection below, whose handler runs at once and looks for this zone while it
  // fills the cities.
  current_zone_ = tz;
  // "Europe/Berlin" gives "Europe". A name without a slash, such as "UTC", is taken whole, matches
  // no continent and leaves the selection as it was.
  std::string first = tz.substr(0, tz.find('/'));
  for (auto& row : continent_store_->children()) {
    if (Glib::ustring(row[columns().id]) != first) continue;
    continent_view_.get_selection()->select(row);
    break;
  }
}

}  // namespace DateTime
