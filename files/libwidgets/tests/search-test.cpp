// The search popup on a real folder tree: what the walk finds and where it stops, the categories the
// rows are shown in, and that a search outlived by its popup touches nothing.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/entry.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "files/libwidgets/tests/widget-fixture.h"
#include "files/libwidgets/view/search-results.h"
#include "platform/files-core/core/gof-preferences.h"
#include "tests/support/test-env.h"

namespace {

using Vindle::View::Chrome::SearchResults;

class Search : public Vindle::Test::WidgetTest {
 protected:
  void SetUp() override {
    root = Halcyra::Test::make_temp_subdir("search");
    show(anchor);
    popup = std::make_unique<SearchResults>(anchor);
    popup->reveal_delay_ms = 20;
  }
  void TearDown() override { popup.reset(); }

  void file(const std::string& relative) {
    const std::string path = root + "/" + relative;
    g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700);
    Glib::file_set_contents(path, "1");
  }
  // Searches and waits until every source has ended; the rows as shown.
  std::vector<std::string> found(const std::string& term) {
    popup->search(term, Gio::File::create_for_path(root));
    EXPECT_TRUE(popup->get_working());
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return !popup->get_working(); }));
    auto rows = popup->shown_rows();
    for (auto& r : rows)
      if (r.find("weight='bold'") != std::string::npos) r = "# " + r.substr(r.find('>') + 1, r.rfind('<') - r.find('>') - 1);
    return rows;
  }

  Gtk::Entry anchor;
  std::string root;
  std::unique_ptr<SearchResults> popup;
};

TEST_F(Search, TwentyFiveMatchesShowTenRowsAndAnEllipsis) {
  for (int i = 0; i < 25; ++i) file("match-" + std::to_string(100 + i) + ".txt");
  file("later/match-in-sub.txt");
  const auto rows = found("MATCH");
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], "# In This Folder");
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(rows[i].rfind("match-1", 0), 0u) << rows[i];
  EXPECT_EQ(rows[11], "...");
  EXPECT_EQ(popup->get_n_results(), 11);
  EXPECT_TRUE(popup->get_visible());
  popup->cancel();
  EXPECT_FALSE(popup->get_visible());
}

TEST_F(Search, TheWalkReachesFiveLevelsAndNoDeeper) {
  file("a/b/c/d/e/deep-five.txt");
  file("a/b/c/d/e/f/deep-six.txt");
  file("deep-zero.txt");
  EXPECT_EQ(found("deep"), (std::vector<std::string>{"# In This Folder", "deep-zero.txt", "deep-five.txt"}));
  popup->set_search_current_directory_only(true);
  EXPECT_EQ(found("deep"), (std::vector<std::string>{"# In This Folder", "deep-zero.txt"}));
}

TEST_F(Search, NamesMatchByBeginningOrAnywhereAndHiddenOnesStayHidden) {
  file("Report.pdf");
  file("old-report.txt");
  file(".report-hidden");
  file(".hidden-folder/report-inside.txt");
  popup->set_begins_with_only(true);
  EXPECT_EQ(found("rep"), (std::vector<std::string>{"# In This Folder", "Report.pdf"}));
  popup->set_begins_with_only(false);
  auto rows = found("REP");
  std::sort(rows.begin() + 1, rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"# In This Folder", "Report.pdf", "old-report.txt"}));
  EXPECT_TRUE(SearchResults::term_matches(SearchResults::fold("ÉTÉ"), "été.txt", true));
  EXPECT_EQ(found("nothing-like-it"), std::vector<std::string>{});
  EXPECT_FALSE(popup->get_visible());
}

// Requests while a search works wait for it to stop; only the latest runs, with its own term.
TEST_F(Search, OnlyTheLatestOfQuickRequestsRuns) {
  file("alpha.txt");
  file("beta.txt");
  const auto folder = Gio::File::create_for_path(root);
  popup->search("a", folder);
  popup->search("al", folder);
  popup->search("be", folder);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !popup->get_working() && popup->get_n_results() > 0; }));
  Halcyra::Test::drain_main_loop();
  auto rows = popup->shown_rows();
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.back(), "beta.txt");
}

// The worker's hand-backs are for the popup that started it: once the popup is gone they are
// dropped, and its thread has ended.
TEST_F(Search, AWalkOutlivedByItsPopupTouchesNothing) {
  for (int i = 0; i < 40; ++i) file("d" + std::to_string(i) + "/x/y/item.txt");
  popup->search("item", Gio::File::create_for_path(root));
  popup.reset();
  Halcyra::Test::drain_main_loop();
  popup = std::make_unique<SearchResults>(anchor);
  popup->reveal_delay_ms = 20;
  file("only.txt");
  EXPECT_EQ(found("only"), (std::vector<std::string>{"# In This Folder", "only.txt"}));
}

}  // namespace
