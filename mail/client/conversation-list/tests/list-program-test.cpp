// The built program's conversation list over an account on Dovecot, read as a screen reader reads it
// (folder-rows.py): which rows it says are on the screen, and where, and new mail coming into view.
#include <glibmm/datetime.h>

#include <sstream>

#include "common/printf.h"
#include "mail/client/folder-list/tests/program-with-folders.h"

namespace MailClientTest {
namespace {

struct Place {
  int x = 0, y = 0, width = 0, height = 0;
  bool inside(const Place& outer) const {
    return width > 0 && height > 0 && x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width &&
           y + height <= outer.y + outer.height;
  }
};
std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << p.x << "," << p.y << " " << p.width << "x" << p.height;
}

struct Row {
  std::string name;
  bool showing = false;
  Place place;
};

class ListProgram : public ProgramWithFolders {
 protected:
  // The list's place on the screen and its rows, as a screen reader finds them.
  std::vector<Row> placed(Place& list) {
    std::vector<Row> rows;
    for (const auto& line : folders({"wait:Inbox", "placed"})) {
      const auto bar = line.rfind('|');
      Place place;
      std::istringstream(line.substr(bar + 1)) >> place.x >> place.y >> place.width >> place.height;
      if (line.rfind("list|", 0) == 0) {
        list = place;
        continue;
      }
      const auto state = line.rfind('|', bar - 1);
      rows.push_back({line.substr(0, state), line.substr(state + 1, bar - state - 1) == "showing", place});
    }
    return rows;
  }
  // `count` read messages ten minutes apart, "PREFIX 0" the oldest, the newest `newest_age` minutes old.
  void deliver_notes(int count, const std::string& prefix, int newest_age) {
    for (int k = 0; k < count; ++k)
      server.deliver("INBOX",
                     message(Halcyra::format("%s%d", prefix.c_str(), k), "Ada <ada@example.org>",
                             Halcyra::format("%s %d", prefix.c_str(), k),
                             date_minutes_ago(newest_age + 10 * (count - 1 - k))),
                     {"\\Seen"});
  }
  static std::string date_minutes_ago(int minutes) {
    auto when = Glib::DateTime::create_now_utc().add_minutes(-minutes);
    return when.format("%a, %d %b %Y %H:%M:%S +0000");
  }
  // Whether the first rows are the ones named, each showing and drawn inside the list.
  bool first_rows_in_view(const std::vector<std::string>& starts) {
    const auto seen = rows_in_view(starts);
    last_seen = seen.message();
    return bool(seen);
  }
  ::testing::AssertionResult rows_in_view(const std::vector<std::string>& starts) {
    Place list;
    const auto rows = placed(list);
    if (rows.size() < starts.size()) return ::testing::AssertionFailure() << rows.size() << " rows";
    for (size_t i = 0; i < starts.size(); ++i) {
      const Row& row = rows[i];
      if (row.name.find(starts[i]) == std::string::npos)
        return ::testing::AssertionFailure() << "row " << i << " is " << row.name;
      if (!row.showing || !row.place.inside(list))
        return ::testing::AssertionFailure() << "row " << i << " (" << row.name << ") at " << row.place
                                             << (row.showing ? " showing" : " not showing") << ", the list at "
                                             << list;
    }
    return ::testing::AssertionSuccess();
  }
  std::string last_seen;  // what the last look at the first rows found amiss
  void focus_main_window() {
    Halcyra::Test::run_command({"xdotool", "search", "--onlyvisible", "--name", "^Mail$", "windowfocus", "--sync"});
    folders({"active"});
  }
};

// A list longer than its pane: a screen reader is told which rows are on the screen, each where it is
// drawn inside the list, and the rows scrolled out of view are not said to show.
TEST_F(ListProgram, OnlyTheRowsInViewAreSaidToShowEachWhereItIsDrawn) {
  deliver_notes(40, "Note", 60);
  start();
  std::vector<Row> rows;
  Place list;
  ASSERT_TRUE(eventually([&] { return (rows = placed(list)).size() == 40; }, 60s)) << rows.size() << printed();
  int showing = 0;
  for (const auto& row : rows) {
    if (!row.showing) continue;
    ++showing;
    EXPECT_TRUE(row.place.inside(list)) << row.name << " at " << row.place << ", the list at " << list;
  }
  EXPECT_GT(showing, 0);
  EXPECT_LT(showing, 40) << "every row is said to show in a list at " << list;
  EXPECT_TRUE(rows.front().showing);
  EXPECT_FALSE(rows.back().showing) << rows.back().place;
}

// Mail that arrives while its folder is shown at the top of the list comes into view at the top, above
// the selected conversation, where a person looking at the window sees it.
TEST_F(ListProgram, NewMailInTheShownFolderComesIntoViewAtTheTop) {
  deliver_notes(30, "Note", 60);
  start();
  ASSERT_TRUE(eventually([&] { return first_rows_in_view({"Note 29"}); }, 60s)) << printed();
  focus_main_window();
  server.deliver("INBOX", message("fresh", "Bo Ek <bo@example.org>", "Fresh news"));
  EXPECT_TRUE(eventually([&] { return first_rows_in_view({"Fresh news", "Note 29"}); }, 30s)) << last_seen << printed();
}

// Mail that came while the program was not running is in view at the next start, above the
// conversations already kept.
TEST_F(ListProgram, MailThatCameWhileTheProgramWasDownIsInViewAtTheStart) {
  deliver_notes(30, "Note", 60);
  start();
  ASSERT_TRUE(eventually([&] { return first_rows_in_view({"Note 29"}); }, 60s)) << printed();
  quit_as_a_user(Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION), *program);
  ASSERT_FALSE(program->running()) << printed();
  program.reset();
  deliver_notes(3, "Late", 1);
  start();
  EXPECT_TRUE(eventually([&] { return first_rows_in_view({"Late 2", "Late 1", "Late 0", "Note 29"}); }, 60s))
      << last_seen << printed();
}

}  // namespace
}  // namespace MailClientTest
