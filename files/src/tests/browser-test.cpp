// A tab's history as the back and forward menus and the activity log see it.
#include <gtest/gtest.h>

#include "files/src/browser.h"

namespace {

using Vindle::View::Browser;
using List = std::vector<std::string>;

// The list is declared before the browser whose callback fills it, so it is made first and
// destroyed last. The callback holds the address of this object, which therefore must not be
// copied or moved.
struct Visits {
  std::vector<std::pair<std::string, std::string>> reported;
  Browser browser{
      [this](const std::string& left, const std::string& opened) { reported.emplace_back(left, opened); }};
};

TEST(Browser, BackAndForwardListsFollowTheVisits) {
  Visits v;
  for (const char* uri : {"file:///a", "file:///b", "file:///c"}) v.browser.record_uri(std::string(uri));
  // The nearest folder comes first: from c, one step back is b and two are a.
  EXPECT_EQ(v.browser.go_back_list(), (List{"file:///b", "file:///a"}));
  EXPECT_FALSE(v.browser.get_can_go_forward());

  // Two steps back from c pass over b, and both folders become the forward list, again nearest
  // first.
  EXPECT_EQ(v.browser.go_back(2), std::optional<std::string>("file:///a"));
  EXPECT_EQ(v.browser.go_forward_list(), (List{"file:///b", "file:///c"}));
  EXPECT_TRUE(v.browser.go_back_list().empty());
  EXPECT_EQ(v.browser.get_current_uri(), std::optional<std::string>("file:///a"));
  // The folder gone back to loads and is recorded again: nothing changes.
  v.browser.record_uri(std::string("file:///a"));
  EXPECT_EQ(v.browser.go_forward_list(), (List{"file:///b", "file:///c"}));

  // A new folder opened from a drops b and c, the way forward, and puts a behind it.
  v.browser.record_uri(std::string("file:///d"));
  EXPECT_TRUE(v.browser.go_forward_list().empty());
  EXPECT_EQ(v.browser.go_back_list(), (List{"file:///a"}));

  EXPECT_EQ(v.browser.go_back(1), std::optional<std::string>("file:///a"));
  EXPECT_EQ(v.browser.go_forward(1), std::optional<std::string>("file:///d"));
  EXPECT_EQ(v.browser.get_current_uri(), std::optional<std::string>("file:///d"));
}

TEST(Browser, EachMoveToAnotherFolderIsReportedAsLeavingAndOpening) {
  Visits v;
  v.browser.record_uri(std::string("file:///a"));
  // Recording the current folder again, as a reload does, is no move: it adds neither a report nor
  // a history entry.
  v.browser.record_uri(std::string("file:///a"));
  v.browser.record_uri(std::string("file:///b"));
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(v.reported, (std::vector<Pair>{{"file:///a", "file:///b"}}));
  EXPECT_EQ(v.browser.go_back_list(), (List{"file:///a"}));
}

TEST(Browser, AFolderThatFailedIsNeverListed) {
  Visits v;
  v.browser.record_uri(std::string("file:///a"));
  // A load that failed is recorded without a URI. The back list then goes from b straight to a,
  // with no gap for the failure.
  v.browser.record_uri(std::nullopt);
  v.browser.record_uri(std::string("file:///b"));
  EXPECT_EQ(v.browser.go_back_list(), (List{"file:///a"}));
  EXPECT_TRUE(v.browser.go_forward_list().empty());
}

TEST(Browser, MenusListTheTenMostRecent) {
  Browser browser;
  for (int i = 0; i < 12; ++i) browser.record_uri("file:///" + std::to_string(i));
  List expected;
  // After visits 0 to 11 the current folder is 11, so the ten nearest behind it are 10 down to 1.
  for (int i = 10; i >= 1; --i) expected.push_back("file:///" + std::to_string(i));
  EXPECT_EQ(browser.go_back_list(), expected);
  // The limit holds for the list alone: 0 is not in it, yet eleven steps back from 11 still reach
  // it.
  EXPECT_EQ(browser.go_back(11), std::optional<std::string>("file:///0"));
}

TEST(Browser, GoingBackWithNothingBehindChangesNothing) {
  Browser browser;
  browser.record_uri(std::string("file:///a"));
  // A step that cannot be made returns no URI and leaves the current folder in place.
  EXPECT_EQ(browser.go_back(1), std::nullopt);
  EXPECT_EQ(browser.go_forward(3), std::nullopt);
  EXPECT_EQ(browser.get_current_uri(), std::optional<std::string>("file:///a"));
  EXPECT_FALSE(browser.get_can_go_back());
}

}  // namespace
