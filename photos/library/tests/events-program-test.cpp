// The events of the library in the built program, as a user meets them: the events section's year
// and month tree, events merged on the events page into the master the names and counts choose and
// given back by Undo, each event counted in the kinds of media it holds, an event renamed in place in
// the sidebar and a photo dragged onto one. The library is made by a first start and then given real
// JPEG and video files in events.
#include <glib/gstdio.h>
#include <stdlib.h>

#include "photos/library/tests/program-library.h"
#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// At noon UTC on 2014-03-15, 2014-03-16 (three times) and 2015-06-20.
const std::vector<LibraryShot> SHOTS = {{"Harbour", "teal", 0, 1394884800, 1},
                                        {"Meadow", "olive", 0, 1394971200, 1},
                                        {"Dunes", "orange", 0, 1394971200 + 60, 1},
                                        {"Kite", "navy", 0, 1394971200 + 120, 2},
                                        {"Shell", "maroon", 0, 1434801600, 3}};

class EventsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    const std::vector<std::string> env{"TZ=UTC", "LC_ALL=C"};
    first_start(display, env);
    if (HasFatalFailure()) return;
    add_shots(SHOTS);
    // An unnamed event of three photos, "Kite day" of one, "Seaside" of one photo and two videos, and
    // "Clips" of two videos.
    execute(db_path(),
            "INSERT INTO EventTable (id, name, time_created) VALUES (1, NULL, 1), (2, 'Kite day', 1), "
            "(3, 'Seaside', 1), (4, 'Clips', 1)");
    // The clips of "Clips" are older than every photo, so its tile comes last.
    add_videos({{"Waves", 3, 1434801600 + 60},
                {"Gulls", 3, 1434801600 + 120},
                {"Tide", 4, 1357819200},
                {"Surf", 4, 1357819200 + 60}});
    program = std::make_unique<Program>(std::vector<std::string>{}, env);
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }

  void TearDown() override { end_case(program, window); }

  // The sidebar's rows as a screen reader reads them, once `until` is among them.
  std::vector<std::string> rows(const std::string& until) {
    auto lines = accessibles(program->pid(), "table cell|" + until + "|");
    std::vector<std::string> cells;
    for (const auto& line : lines)
      if (line.rfind("table cell|", 0) == 0) cells.push_back(line.substr(11, line.rfind('|') - 11));
    return cells;
  }
  ::testing::AssertionResult row_shown(const std::string& name, bool shown = true) {
    std::vector<std::string> cells;
    if (wait_for(
            [&] {
              cells = rows(shown ? name : "Events");
              return (std::find(cells.begin(), cells.end(), name) != cells.end()) == shown;
            },
            std::chrono::seconds(30)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << (shown ? " not shown in\n" : " still shown in\n") << joined(cells);
  }
  bool click_row(const std::string& name) { return ProgramDriver::click_row(program->pid(), name); }
  bool title_becomes(const std::string& title) {
    return wait_for([&] { return display.title_of(window) == title; }, std::chrono::seconds(30));
  }
  // The accessible name of the tile whose name starts with `start`.
  std::string tile(const std::string& start) {
    std::string found;
    wait_for(
        [&] {
          for (const auto& line : accessibles(program->pid(), "icon|" + start))
            if (line.rfind("icon|" + start, 0) == 0) found = line.substr(5, line.rfind('|') - 5);
          return !found.empty();
        },
        std::chrono::seconds(30));
    return found;
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(EventsProgram, TheEventsSectionShowsYearsAndMonthsAndMergingTakesTheNamedEventUntilUndo) {
  // Newest first, as stored by default; the tree opens down to the first year's first month.
  auto cells = rows("Seaside");
  const std::vector<std::string> expected{"Events", "2015", "June", "Seaside", "2014"};
  for (const auto& name : expected)
    EXPECT_NE(std::find(cells.begin(), cells.end(), name), cells.end()) << name << "\n" << joined(cells);
  const auto at = [&](const std::string& name) { return std::find(cells.begin(), cells.end(), name) - cells.begin(); };
  EXPECT_LT(at("Events"), at("2015"));
  EXPECT_LT(at("2015"), at("2014"));

  ASSERT_TRUE(click_row("Events"));
  ASSERT_TRUE(title_becomes("Events"));
  // The page's Merge button shows the program's own icon, not the missing-icon picture.
  EXPECT_GT(coloured_pixels(extents_of(program->pid(), "push button", "Merge Events")), 10);
  // The unnamed event of three photos and "Kite day" of one: the named one is the master.
  const std::string unnamed = tile("Sat Mar 15 - 16, 2014");
  const std::string kite = tile("Kite day");
  ASSERT_FALSE(unnamed.empty()) << joined(accessibles(program->pid(), "icon|"));
  ASSERT_FALSE(kite.empty());
  EXPECT_NE(unnamed.find("3 Photos"), std::string::npos) << unnamed;
  // The page takes the keys once clicked; the tiles run newest first: Right selects the first and
  // moves on, Shift+Right takes the next one in.
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "1000", "740", "click", "1"});
  keys(window, "Right");
  keys(window, "Right");
  keys(window, "shift+Right");
  ASSERT_TRUE(wait_for([&] { return has(accessibles(program->pid(), "push button|Merge Events|sensitive"),
                                        "push button|Merge Events|sensitive,showing"); },
                       std::chrono::seconds(30)));
  ASSERT_TRUE(click(program->pid(), "push button", "Merge Events"));
  EXPECT_FALSE(tile("Kite day, 4 Photos").empty());
  // Selecting a directory opens it; the next row down is its first child.
  ASSERT_TRUE(click_row("2014"));
  ASSERT_TRUE(row_shown("March"));
  keys(window, "Down");
  EXPECT_TRUE(row_shown("Kite day"));
  EXPECT_TRUE(row_shown("Sat Mar 15 - 16, 2014", false));

  // Undo gives every photo its event back: the unnamed event returns beside "Kite day".
  keys(window, "ctrl+z");
  EXPECT_TRUE(row_shown("Sat Mar 15 - 16, 2014"));
  EXPECT_TRUE(row_shown("Kite day"));
}

TEST_F(EventsProgram, EachEventIsCountedInTheKindsOfMediaItHolds) {
  ASSERT_TRUE(click_row("Events"));
  ASSERT_TRUE(title_becomes("Events"));
  struct Case {
    const char* event;
    const char* count;
  };
  for (const Case& c : {Case{"Seaside, ", "3 Photos/Videos"}, Case{"Clips, ", "2 Videos"},
                        Case{"Sat Mar 15 - 16, 2014, ", "3 Photos"}, Case{"Kite day, ", "1 Photo"}}) {
    const std::string name = tile(c.event);
    EXPECT_EQ(name.substr(0, name.find(',', std::string(c.event).size())), std::string(c.event) + c.count)
        << joined(accessibles(program->pid(), "icon|"));
  }
}

TEST_F(EventsProgram, AnEventIsRenamedInPlaceInTheSidebar) {
  ASSERT_TRUE(row_shown("Seaside"));
  ASSERT_TRUE(click_row("Seaside"));
  ASSERT_TRUE(title_becomes("Seaside"));
  keys(window, "F2");
  // The edit starts with the name selected: typing replaces it.
  ASSERT_TRUE(wait_for([&] { return has(accessibles(program->pid(), "text|"), "text|Seaside|sensitive,showing") ||
                                    !accessibles(program->pid(), "text|").empty(); },
                       std::chrono::seconds(30)));
  type("Rock pools");
  keys(window, "Return");
  EXPECT_TRUE(row_shown("Rock pools"));
  EXPECT_TRUE(row_shown("Seaside", false));
  // The window shows the event's page: its title follows the new name, and the old one on Undo.
  EXPECT_TRUE(title_becomes("Rock pools")) << display.title_of(window);
  keys(window, "ctrl+z");
  EXPECT_TRUE(row_shown("Seaside"));
  EXPECT_TRUE(title_becomes("Seaside")) << display.title_of(window);
}

// A photo dragged with the pointer from the Photos page onto an event of the sidebar moves into that
// event, and Undo gives it its own event back.
TEST_F(EventsProgram, APhotoDraggedOntoAnEventInTheSidebarMovesIntoIt) {
  ASSERT_TRUE(row_shown("Seaside"));
  const std::string kite = tile("Kite, ");
  ASSERT_FALSE(kite.empty()) << joined(accessibles(program->pid(), "icon|"));
  // A plain click opens a tile: a drag starts from a selected one. The page takes the keys once
  // clicked; the tiles run newest first, and the second Right selects the second tile alone (the
  // page's Rotate then waits for no more).
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "1000", "740", "click", "1"});
  keys(window, "Right");
  keys(window, "Right");
  auto lines = accessibles(program->pid(), "push button|Rotate|sensitive,showing");
  ASSERT_TRUE(has(lines, "push button|Rotate|sensitive,showing")) << joined(lines);
  const auto from = extents_of(program->pid(), "icon", kite);
  const auto to = extents_of(program->pid(), "table cell", "Seaside");
  ASSERT_EQ(from.size(), 4u) << kite;
  ASSERT_EQ(to.size(), 4u);
  const int x = from[0] + from[2] / 2, y = from[1] + from[3] / 2;
  const int tx = to[0] + 8, ty = to[1] + to[3] / 2;
  using Halcyra::Test::run_checked;
  run_checked({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  // Past the toolkit's drag threshold in small steps, then across to the row, where it rests a moment
  // so that the row takes the drag's motion before the drop.
  for (int step = 1; step <= 10; ++step)
    run_checked({"xdotool", "mousemove", std::to_string(x + (tx - x) * step / 10), std::to_string(y + (ty - y) * step / 10)});
  for (int step = 0; step <= 5; ++step) {
    run_checked({"xdotool", "mousemove", std::to_string(tx + step), std::to_string(ty)});
    run_checked({"sleep", "0.1"});
  }
  run_checked({"xdotool", "mouseup", "1"});
  const auto event_of_kite = [&] { return query(db_path(), "SELECT event_id FROM PhotoTable WHERE title = 'Kite'"); };
  EXPECT_TRUE(wait_for([&] { return event_of_kite() == "3\n"; }, std::chrono::seconds(30))) << event_of_kite();
  EXPECT_EQ(query(db_path(), "SELECT title FROM PhotoTable WHERE event_id = 3 ORDER BY title"), "Kite\nShell\n");
  // Its own event, emptied by the move, comes back under a new row with its name.
  const auto kite_event = [&] {
    return query(db_path(),
                 "SELECT e.name FROM PhotoTable p JOIN EventTable e ON e.id = p.event_id WHERE p.title = 'Kite'");
  };
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return kite_event() == "Kite day\n"; }, std::chrono::seconds(30))) << kite_event();
}

}  // namespace
