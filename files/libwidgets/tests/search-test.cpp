// The search popup on a real folder tree: what the walk finds and where it stops, the categories the
// rows are shown in, and that a search outlived by its popup touches nothing.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <giomm/dbusconnection.h>
#include <giomm/dbusownname.h>
#include <glibmm/convert.h>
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

// Fixture with a popup anchored to an entry in a shown window, and a real folder to search. The
// popup holds on to the anchor, so TearDown() drops it while the entry still exists.
class Search : public Vindle::Test::WidgetTest {
 protected:
  void SetUp() override {
    root = Halcyra::Test::make_temp_subdir("search");
    show(anchor);
    popup = std::make_unique<SearchResults>(anchor);
    popup->reveal_delay_ms = 20;
  }
  void TearDown() override { popup.reset(); }

  // Takes a path below the root and creates its missing folders, so file("a/b/x.txt") is enough to
  // build a tree.
  void file(const std::string& relative) {
    const std::string path = root + "/" + relative;
    g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700);
    Glib::file_set_contents(path, "1");
  }
  // Searches and waits until every source has ended; the rows as shown.
  std::vector<std::string> found(const std::string& term) {
    popup->search(term, Gio::File::create_for_path(root));
    // The popup counts as working from the moment search() returns; otherwise the wait below could
    // end before the search had begun.
    EXPECT_TRUE(popup->get_working());
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return !popup->get_working(); }));
    auto rows = popup->shown_rows();
    // Category headings come as bold markup. The text between the first ">" and the last "<" is
    // kept and marked with "# ", so tests can tell a heading from a file of the same name.
    for (auto& r : rows)
      if (r.find("weight='bold'") != std::string::npos) r = "# " + r.substr(r.find('>') + 1, r.rfind('<') - r.find('>') - 1);
    return rows;
  }

  Gtk::Entry anchor;
  std::string root;
  std::unique_ptr<SearchResults> popup;
};

TEST_F(Search, TwentyFiveMatchesShowTenRowsAndAnEllipsis) {
  // The names run from match-100.txt to match-124.txt, so each begins with "match-1", while
  // match-in-sub.txt does not. The prefix check below thus also shows that the ten rows come from
  // the root folder.
  for (int i = 0; i < 25; ++i) file("match-" + std::to_string(100 + i) + ".txt");
  file("later/match-in-sub.txt");
  const auto rows = found("MATCH");
  // One heading, ten files and the "..." row make 12.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], "# In This Folder");
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(rows[i].rfind("match-1", 0), 0u) << rows[i];
  EXPECT_EQ(rows[11], "...");
  // The count is 11 for the ten file rows and the ellipsis; it is neither the 12 rows shown nor
  // the 25 files that match.
  EXPECT_EQ(popup->get_n_results(), 11);
  EXPECT_TRUE(popup->get_visible());
  popup->cancel();
  EXPECT_FALSE(popup->get_visible());
}

TEST_F(Search, TheWalkReachesFiveLevelsAndNoDeeper) {
  // The root is level 0, so folder e is level 5 and still read, while f at level 6 is not entered.
  file("a/b/c/d/e/deep-five.txt");
  file("a/b/c/d/e/f/deep-six.txt");
  file("deep-zero.txt");
  EXPECT_EQ(found("deep"), (std::vector<std::string>{"# In This Folder", "deep-zero.txt", "deep-five.txt"}));
  // The limit stays set on the popup for later searches. With it the walk keeps to level 0 and
  // finds deep-zero.txt alone.
  popup->set_search_current_directory_only(true);
  EXPECT_EQ(found("deep"), (std::vector<std::string>{"# In This Folder", "deep-zero.txt"}));
}

TEST_F(Search, NamesMatchByBeginningOrAnywhereAndHiddenOnesStayHidden) {
  file("Report.pdf");
  file("old-report.txt");
  file(".report-hidden");
  // The file's own name is not hidden; it stays out of the results because the walk does not enter
  // its hidden folder.
  file(".hidden-folder/report-inside.txt");
  popup->set_begins_with_only(true);
  EXPECT_EQ(found("rep"), (std::vector<std::string>{"# In This Folder", "Report.pdf"}));
  popup->set_begins_with_only(false);
  auto rows = found("REP");
  // The order of matches within a category is not part of this test, so the rows after the heading
  // are sorted. Capitals sort before small letters, which puts Report.pdf first.
  std::sort(rows.begin() + 1, rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"# In This Folder", "Report.pdf", "old-report.txt"}));
  // The term has to be folded by the caller, while the name is passed as it is on disk.
  EXPECT_TRUE(SearchResults::term_matches(SearchResults::fold("ÉTÉ"), "été.txt", true));
  // Without a match there is not even a heading, and the popup does not open.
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
  // Waiting for rest alone would not show that the last request had run, so a result is waited for
  // too.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !popup->get_working() && popup->get_n_results() > 0; }));
  Halcyra::Test::drain_main_loop();
  auto rows = popup->shown_rows();
  // A heading and beta.txt. A row for alpha.txt, which "al" matches, would mean that an earlier
  // request had still delivered.
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.back(), "beta.txt");
}

// The worker's hand-backs are for the popup that started it: once the popup is gone they are
// dropped, and its thread has ended.
TEST_F(Search, AWalkOutlivedByItsPopupTouchesNothing) {
  for (int i = 0; i < 40; ++i) file("d" + std::to_string(i) + "/x/y/item.txt");
  popup->search("item", Gio::File::create_for_path(root));
  // The main loop has not run since search(), so whatever the worker queued is still undelivered
  // when the popup goes. Draining the loop next gives such calls their chance to run.
  popup.reset();
  Halcyra::Test::drain_main_loop();
  popup = std::make_unique<SearchResults>(anchor);
  popup->reveal_delay_ms = 20;
  file("only.txt");
  EXPECT_EQ(found("only"), (std::vector<std::string>{"# In This Folder", "only.txt"}));
}

// Up from the first match wraps to the last; Return chooses, Alt+Return activates, Escape and Ctrl+L
// leave; each closes the popup first.
TEST_F(Search, KeysMoveChooseAndLeave) {
  file("pick-1.txt");
  file("pick-2.txt");
  std::vector<std::string> selected, activated;
  std::vector<bool> exits;
  popup->signal_file_selected().connect([&](Glib::RefPtr<Gio::File> f) { selected.push_back(f->get_basename()); });
  popup->signal_file_activated().connect([&](Glib::RefPtr<Gio::File> f) { activated.push_back(f->get_basename()); });
  popup->signal_exit().connect([&](bool leave) { exits.push_back(leave); });

  auto rows = found("pick");
  // The heading and two files. Which file comes first is left open, so the checks below compare
  // with rows[1] and rows[2] and not with names.
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_TRUE(popup->get_visible());
  EXPECT_TRUE(key(*popup, GDK_KEY_Up));
  EXPECT_TRUE(key(*popup, GDK_KEY_Return));
  EXPECT_EQ(selected, std::vector<std::string>{rows[2]});
  EXPECT_FALSE(popup->get_visible());

  rows = found("pick");
  // The cursor starts on the first match: one Down reaches the second, the next wraps to the first
  // again, which is rows[1].
  EXPECT_TRUE(key(*popup, GDK_KEY_Down));
  EXPECT_TRUE(key(*popup, GDK_KEY_Down));
  EXPECT_TRUE(key(*popup, GDK_KEY_Return, GDK_MOD1_MASK));
  EXPECT_EQ(activated, std::vector<std::string>{rows[1]});

  // Each of these keys closes the popup, so it is filled again before the next one.
  found("pick");
  EXPECT_TRUE(key(*popup, GDK_KEY_Escape));
  found("pick");
  EXPECT_TRUE(key(*popup, GDK_KEY_l, GDK_CONTROL_MASK));
  // Escape reports true, which the location bar takes as giving the keyboard back; Ctrl+L reports
  // false, which makes it return to path editing.
  EXPECT_EQ(exits, (std::vector<bool>{true, false}));
  EXPECT_FALSE(popup->get_visible());
}

// The handler below reads its arguments by position, query as 0 and count as 4, and its reply has
// to match the two "out" types, so the order of the lines matters.
constexpr const char* INDEX_XML = R"xml(<node>
  <interface name="org.gnome.zeitgeist.Index">
    <method name="Search">
      <arg direction="in" type="s" name="query"/>
      <arg direction="in" type="(xx)" name="time_range"/>
      <arg direction="in" type="a(asaasay)" name="templates"/>
      <arg direction="in" type="u" name="offset"/>
      <arg direction="in" type="u" name="count"/>
      <arg direction="in" type="u" name="result_type"/>
      <arg direction="out" type="a(asaasay)" name="events"/>
      <arg direction="out" type="u" name="hits"/>
    </method>
  </interface>
</node>)xml";

// The activity log's index, stood in for on the case's private bus: it answers every search with
// one event per URI of `logged`, and keeps the term and the count asked for.
class RecentSearch : public Search {
 protected:
  void SetUp() override {
    Search::SetUp();
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    auto node = Gio::DBus::NodeInfo::create_for_xml(INDEX_XML);
    vtable = std::make_unique<Gio::DBus::InterfaceVTable>(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring&, const Glib::VariantContainerBase& parameters,
               const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
          const gchar* query = nullptr;
          guint32 count = 0;
          // "&s" only lends a pointer into the parameters; `asked` stores its own copy of the
          // text.
          g_variant_get_child(const_cast<GVariant*>(parameters.gobj()), 0, "&s", &query);
          g_variant_get_child(const_cast<GVariant*>(parameters.gobj()), 4, "u", &count);
          asked.emplace_back(query, count);
          GVariantBuilder events;
          g_variant_builder_init(&events, G_VARIANT_TYPE("a(asaasay)"));
          for (const auto& uri : logged) {
            const char* fields[] = {"1", "0", "", "", "", "", nullptr};
            // The URI is the first string of the event's single subject. Both arrays end in
            // nullptr because g_variant_new_strv() is given -1 and counts up to it.
            const char* subject[] = {uri.c_str(), "", "", "", "", "", "", "", "", nullptr};
            GVariantBuilder subjects;
            g_variant_builder_init(&subjects, G_VARIANT_TYPE("aas"));
            g_variant_builder_add_value(&subjects, g_variant_new_strv(subject, -1));
            // Each "@" takes a finished value and its floating reference, so nothing is released
            // by hand here. The last value is an empty byte array.
            g_variant_builder_add(&events, "(@as@aas@ay)", g_variant_new_strv(fields, -1),
                                  g_variant_builder_end(&subjects),
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1));
          }
          // g_variant_new() ends the `events` builder itself. The hits repeat the number of
          // events, whatever count was asked for.
          invocation->return_value(Glib::VariantContainerBase(
              g_variant_new("(a(asaasay)u)", &events, guint32(logged.size())), false));
        });
    bus->register_object("/org/gnome/zeitgeist/index/activity", node->lookup_interface(), *vtable);
    // The object is registered before the name is requested, so whoever sees the name finds the
    // index behind it. The name is granted later, through the main loop.
    owner = Gio::DBus::own_name(Gio::DBus::BUS_TYPE_SESSION, "org.gnome.zeitgeist.Engine", {},
                                [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) {
                                  owned = true;
                                });
    // If the name never comes, this fatal failure keeps the test body from running against a bus
    // without the index.
    ASSERT_TRUE(Halcyra::Test::run_until([this] { return owned; }));
  }
  void TearDown() override {
    Gio::DBus::unown_name(owner);
    Search::TearDown();
  }
  // A file at `path`, logged as recently used.
  void log(const std::string& path) {
    g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700);
    Glib::file_set_contents(path, "1");
    // The log keeps URIs, not paths, and the conversion needs an absolute path. The order of the
    // calls is the order of the events in the reply.
    logged.push_back(Glib::filename_to_uri(path));
  }

  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable;
  guint owner = 0;
  bool owned = false;
  std::vector<std::string> logged;
  std::vector<std::pair<std::string, guint32>> asked;
};

// Paths are shown from the search root or from home; more than ten logged files end in "...".
TEST_F(RecentSearch, LoggedFilesShowEverywhereElse) {
  const std::string home = Glib::get_home_dir();
  log(home + "/note-home.txt");
  log(home + "/Documents/note-doc.txt");
  log(root + "/note-root.txt");
  const auto rows = found("note");
  // The walk finds the one in the root first; the log's copy of it is not listed again.
  EXPECT_EQ(rows, (std::vector<std::string>{"# In This Folder", "note-root.txt", "# Everywhere Else",
                                            "note-home.txt", "note-doc.txt"}));
  ASSERT_EQ(asked.size(), 1u);
  // The popup asks for 11 events, one more than the ten it shows, which is enough to know whether
  // "..." is needed.
  EXPECT_EQ(asked[0], std::make_pair(std::string("note"), guint32(11)));

  logged.clear();
  // The names run from item-10.txt to item-20.txt, all outside the root, so the walk adds no
  // category of its own. Rows 1 to 10 hold item-10 to item-19, and the eleventh file appears only
  // as "...".
  for (int i = 0; i < 11; ++i) log(home + "/many/item-" + std::to_string(10 + i) + ".txt");
  const auto many = found("item");
  ASSERT_EQ(many.size(), 12u);
  EXPECT_EQ(many[0], "# Everywhere Else");
  EXPECT_EQ(many[10], "item-19.txt");
  EXPECT_EQ(many[11], "...");
}

}  // namespace
