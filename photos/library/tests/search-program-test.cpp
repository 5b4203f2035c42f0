// Finding photos in the built program as a user does: smart albums over tags, the search bar typed
// into while the grid narrows, and a new smart album from its accelerator. The library is made by a
// first start and then given real JPEG files, tags and saved searches.
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

std::string source_id(int photo) {
  char id[32];
  std::snprintf(id, sizeof id, "thumb%016x", photo);
  return id;
}

class SearchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    first_start(display);
  }

  void start() {
    program = std::make_unique<Program>(std::vector<std::string>{});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }

  void TearDown() override { end_case(program, window); }

  // The tiles a screen reader finds, by their titles, once there are `expected` of them.
  std::vector<std::string> tiles(size_t expected) {
    std::vector<std::string> titles;
    wait_for(
        [&] {
          titles.clear();
          // Tiles read as "title, date, ..."; the toolbar's icons have plain names.
          for (const auto& line : accessibles(program->pid(), "icon|"))
            if (line.rfind("icon|", 0) == 0 && line.find(", ") != std::string::npos)
              titles.push_back(line.substr(5, line.find(',') - 5));
          return titles.size() == expected;
        },
        std::chrono::seconds(30));
    return titles;
  }

  bool click_row(const std::string& name) { return ProgramDriver::click_row(program->pid(), name); }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(SearchProgram, SmartAlbumsFindPhotosByTheirTags) {
  // 15 photos at sunset, 4 at the beach and 5 without a tag, all on one screen; no title names a tag.
  std::vector<LibraryShot> shots;
  std::string sunset, beach;
  for (int i = 1; i <= 24; ++i) {
    shots.push_back({"p" + std::to_string(i), i % 2 ? "navy" : "olive"});
    if (i <= 15)
      sunset += source_id(i) + ",";
    else if (i <= 19)
      beach += source_id(i) + ",";
  }
  add_shots(shots, 64, 48);
  execute(db_path(), "INSERT INTO TagTable (name, photo_id_list, time_created) VALUES ('Sunset', '" + sunset +
                         "', 1), ('Beach', '" + beach + "', 1)");
  execute(db_path(),
          "INSERT INTO SavedSearchDBTable (id, name, operator) VALUES (1, 'Any sunset', 'ANY'), "
          "(2, 'Tag sunset', 'ANY'), (3, 'Untagged', 'ANY');"
          "INSERT INTO SavedSearchDBTable_Text (search_id, search_type, context, text) VALUES "
          "(1, 'ANY_TEXT', 'CONTAINS', 'sunset'), (2, 'TAG', 'CONTAINS', 'sunset'), (3, 'TAG', 'IS_NOT_SET', "
          "NULL)");
  start();

  struct Case {
    const char* album;
    size_t count;
    int first, last;  // the photos it holds, by number
  };
  for (const Case& c :
       {Case{"Any sunset", 15, 1, 15}, Case{"Tag sunset", 15, 1, 15}, Case{"Untagged", 5, 20, 24}}) {
    SCOPED_TRACE(c.album);
    // A click the sidebar takes as the pointer's arrival over a row (it shows the row's tooltip) is
    // given again.
    ASSERT_TRUE(wait_for(
        [&] {
          return click_row(c.album) &&
                 wait_for([&] { return display.title_of(window) == c.album; }, std::chrono::seconds(3));
        },
        std::chrono::seconds(30)))
        << program->output();
    const std::vector<std::string> found = tiles(c.count);
    EXPECT_EQ(found.size(), c.count);
    for (const std::string& title : found) {
      const int n = std::atoi(title.c_str() + 1);
      EXPECT_TRUE(n >= c.first && n <= c.last) << title;
    }
  }
}

TEST_F(SearchProgram, TheSearchEntryKeepsTheKeyboardWhileTheGridNarrows) {
  add_shots(
      {{"zurich", "teal"}, {"zagreb", "olive"}, {"zanzibar", "orange"}, {"oslo", "navy"}, {"lima", "maroon"}},
      64, 48);
  start();
  ASSERT_EQ(tiles(5).size(), 5u) << program->output();
  keys(window, "F8");
  ASSERT_TRUE(has(accessibles(program->pid(), "text|Search|"), "text|Search|sensitive,showing"));
  // Typed as a person types, each key after the grid has narrowed on the last.
  Halcyra::Test::run_checked({"xdotool", "type", "--delay", "150", "zurich"});
  const std::vector<std::string> found = tiles(1);
  EXPECT_EQ(found, std::vector<std::string>{"zurich"});
}

// The search bar's rating drop-down, chosen with the pointer: five stars leaves only the five-star
// photos, "All Photos" brings every photo back; "Close" in the bar's context menu closes it.
TEST_F(SearchProgram, TheRatingDropDownFiltersByRatingAndTheBarsMenuClosesIt) {
  add_shots({{"five", "teal", 5}, {"four", "olive", 4}, {"unrated", "orange"}, {"fiver", "navy", 5}}, 64, 48);
  start();
  ASSERT_EQ(tiles(4).size(), 4u) << program->output();
  keys(window, "F8");
  auto lines = accessibles(program->pid(), "combo box|All Photos|sensitive,showing");
  ASSERT_TRUE(has(lines, "combo box|All Photos|sensitive,showing")) << joined(lines);
  // The eight entries, in order.
  const std::string star = "\xe2\x98\x85", five = star + star + star + star + star;
  ASSERT_TRUE(open_list(program->pid(), "All Photos", five));
  lines = accessibles(program->pid(), "menu item|" + five + "|sensitive,showing");
  std::vector<std::string> entries;
  for (const auto& line : lines)
    if (line.rfind("menu item|", 0) == 0 && line.find("|sensitive,showing") != std::string::npos)
      entries.push_back(line.substr(10, line.rfind('|') - 10));
  // The popup's items, as the combo's own children list them too.
  entries.resize(std::min<size_t>(entries.size(), 8));
  EXPECT_EQ(entries, (std::vector<std::string>{"Rejected Only", "All + Rejected", "All Photos", star + " or Better",
                                               star + star + " or Better", star + star + star + " or Better",
                                               star + star + star + star + " or Better",
                                               five}))
      << joined(lines);
  // The last entry, from the list the click opened.
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "50", "End", "Return"});
  std::vector<std::string> found = tiles(2);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"five", "fiver"}));

  // "All Photos" chosen as a screen reader chooses it.
  ASSERT_TRUE(act(program->pid(), "menu item", "All Photos", "click", {"--in", "combo box", five}))
      << joined(accessibles(program->pid(), ""));
  EXPECT_EQ(tiles(4).size(), 4u);

  // The bar's own context menu, from a right click on the bar beside its entry.
  const auto entry = extents_of(program->pid(), "text", "Search");
  ASSERT_EQ(entry.size(), 4u) << joined(accessibles(program->pid(), ""));
  Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(entry[0] - 60),
                              std::to_string(entry[1] + entry[3] / 2), "click", "3"});
  ASSERT_TRUE(click(program->pid(), "menu item", "Close")) << joined(accessibles(program->pid(), ""));
  EXPECT_TRUE(wait_for([&] { return !has(accessibles(program->pid(), ""), "combo box|All Photos|sensitive,showing"); }))
      << joined(accessibles(program->pid(), ""));
}

// The rating shortcuts filter the grid at once, whether the bar is open or not, and the bar's drop-down
// shows their choice; what is typed into the search entry next narrows the grid further.
TEST_F(SearchProgram, TheRatingShortcutsFilterAtOnceAndTheSearchTextKeepsTheirFilter) {
  add_shots({{"f5", "teal", 5}, {"f4", "olive", 4}, {"f3", "orange", 3}, {"f0", "navy"}, {"x5", "maroon", 5}},
            64, 48);
  start();
  ASSERT_EQ(tiles(5).size(), 5u) << program->output();
  const std::string star = "\xe2\x98\x85";
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Case {
    const char* keys;
    std::vector<std::string> shown;
    std::string combo;
  };
  for (const Case& c : {Case{"ctrl+shift+5", {"f5", "x5"}, star + star + star + star + star},
                        Case{"ctrl+shift+4", {"f4", "f5", "x5"}, star + star + star + star + " or Better"},
                        Case{"ctrl+shift+0", {"f0", "f3", "f4", "f5", "x5"}, "All Photos"}}) {
    SCOPED_TRACE(c.keys);
    keys(window, c.keys);
    EXPECT_EQ(sorted(tiles(c.shown.size())), c.shown);
    const auto lines = accessibles(program->pid(), "combo box|" + c.combo + "|");
    EXPECT_TRUE(has(lines, "combo box|" + c.combo + "|sensitive,showing")) << joined(lines);
  }

  keys(window, "ctrl+shift+4");
  EXPECT_EQ(sorted(tiles(3)), (std::vector<std::string>{"f4", "f5", "x5"}));
  ASSERT_TRUE(click(program->pid(), "text", "Search"));
  type("f");
  EXPECT_EQ(sorted(tiles(2)), (std::vector<std::string>{"f4", "f5"}));
  const auto lines = accessibles(program->pid(), "combo box|");
  EXPECT_TRUE(has(lines, "combo box|" + star + star + star + star + " or Better|sensitive,showing")) << joined(lines);
}

TEST_F(SearchProgram, CtrlSOpensANewSmartAlbum) {
  add_shots({{"Harbour", "teal"}}, 64, 48);
  start();
  ASSERT_EQ(tiles(1).size(), 1u) << program->output();
  keys(window, "ctrl+s");
  EXPECT_TRUE(display.wait_for_mapped("Smart Album", std::chrono::seconds(30))) << program->output();
  const auto lines = accessibles(program->pid(), "dialog|Smart Album|");
  EXPECT_TRUE(has(lines, "dialog|Smart Album|sensitive,showing")) << joined(lines);
  keys(*display.wait_for_mapped("Smart Album", std::chrono::seconds(5)), "Escape");
  EXPECT_TRUE(wait_for(
      [&] {
        const auto titles = display.mapped_titles();
        return std::find(titles.begin(), titles.end(), "Smart Album") == titles.end();
      },
      std::chrono::seconds(30)));
}

}  // namespace
