/*
 * Tests the popover that picks a zone by continent and then city. A fixture builds it on a button
 * with the machine's zone table and records each zone the popover requests. The tests drive it
 * from both sides, by handing in a zone and by selecting a row, and check that only the selection
 * of a row leads to a request.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include "tests/support/main-loop.h"
#include "tz-popover.h"

namespace {

using DateTime::Parser;
using DateTime::TZPopover;

// GTK is up before the fixture's widgets are made.
struct GtkUp {
  GtkUp() {
    static bool done = [] {
      gtk_init(nullptr, nullptr);
      Gtk::Main::init_gtkmm_internals();
      return true;
    }();
    (void)done;
  }
};

// GtkUp is a base and not a member because bases are constructed before all members, the widgets
// among them.
struct PopoverFixture : ::testing::Test, GtkUp {
  PopoverFixture() {
    window.add(button);
    window.show_all();
    popover.signal_request_timezone_change().connect(
        [this](const std::string& zone) { requested.push_back(zone); });
  }
  // Returns an empty string when no row is selected, so a missing selection shows up as a failed
  // comparison. The flag chooses between the zone name and the shown name.
  static std::string selected(Gtk::TreeView& view, bool id = true) {
    auto row = view.get_selection()->get_selected();
    if (!row) return "";
    return Glib::ustring((*row)[id ? TZPopover::columns().id : TZPopover::columns().name]);
  }
  std::vector<std::string> shown_names(Gtk::TreeView& view) {
    std::vector<std::string> names;
    for (auto& row : view.get_model()->children())
      names.push_back(Glib::ustring(row[TZPopover::columns().name]));
    return names;
  }
  Gtk::OffscreenWindow window;
  // Declared before the popover, which is built on it and so has to be destroyed first.
  Gtk::Button button{"zone"};
  TZPopover popover{button, Parser::get_default()};
  std::vector<std::string> requested;
};

TEST_F(PopoverFixture, HandingInAZoneOpensItsContinentAndCity) {
  EXPECT_EQ(shown_names(popover.continent_view()),
            (std::vector<std::string>{"Africa", "America", "Antarctica", "Asia", "Atlantic", "Australia",
                                      "Europe", "Indian", "Pacific"}));
  popover.set_timezone("America/Argentina/Buenos_Aires");
  EXPECT_EQ(selected(popover.continent_view()), "America");
  EXPECT_EQ(selected(popover.city_view()), "America/Argentina/Buenos_Aires");
  // Only the start is compared, as the table's comment may follow the city.
  EXPECT_EQ(selected(popover.city_view(), false).rfind("Argentina, Buenos Aires", 0), 0u);
  // The cities are the machine's table's, sorted by their shown names.
  auto cities = shown_names(popover.city_view());
  EXPECT_EQ(cities.size(), Parser::get_default()->get_timezones_from_continent("America").size());
  EXPECT_TRUE(std::is_sorted(cities.begin(), cities.end(), [](const std::string& a, const std::string& b) {
    return g_utf8_collate(a.c_str(), b.c_str()) < 0;
  }));
  // Refilling asks for nothing.
  EXPECT_TRUE(requested.empty());
}

TEST_F(PopoverFixture, ChoosingACityRequestsItsZoneOnce) {
  popover.set_timezone("Europe/Paris");
  for (auto& row : popover.city_view().get_model()->children()) {
    if (Glib::ustring(row[TZPopover::columns().id]) != "Europe/Berlin") continue;
    popover.city_view().get_selection()->select(row);
  }
  // Exactly one entry: selecting Paris through set_timezone() was not a request, and choosing
  // Berlin was reported once.
  EXPECT_EQ(requested, std::vector<std::string>{"Europe/Berlin"});
  // The same continent again keeps the chosen city.
  popover.set_timezone("Europe/Paris");
  EXPECT_EQ(selected(popover.city_view()), "Europe/Berlin");
  EXPECT_EQ(requested.size(), 1u);
}

TEST_F(PopoverFixture, AZoneOfNoContinentChangesNothing) {
  // Gives the popover a selection first, so that there is something for UTC, a name without a
  // continent, to disturb.
  popover.set_timezone("Asia/Tokyo");
  popover.set_timezone("UTC");
  EXPECT_EQ(selected(popover.continent_view()), "Asia");
  EXPECT_EQ(selected(popover.city_view()), "Asia/Tokyo");
  EXPECT_TRUE(requested.empty());
}

}  // namespace
