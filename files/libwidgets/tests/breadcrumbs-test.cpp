// The breadcrumbs of the location entry: what a path turns into, completion of typed folder names,
// and the context menu of a breadcrumb, on a real file tree.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include <optional>
#include <string>
#include <vector>

#include "files/libwidgets/chrome/breadcrumbs-entry.h"
#include "files/libwidgets/tests/widget-fixture.h"
#include "files/libwidgets/view/location-bar.h"
#include "tests/support/test-env.h"

namespace {

using Vindle::View::Chrome::BreadcrumbsEntry;
using Vindle::View::Chrome::LocationBar;
using Vindle::View::Chrome::OpenFlag;

// What one shown element looks like: its icon's name and the text it draws ("-" for none).
struct Shown {
  // The tests expect "null" here for an element without an icon of its own.
  std::string icon;
  std::string text;
  bool operator==(const Shown&) const = default;
};
// GoogleTest prints a mismatch through this operator, so a failed case shows icon and text instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << "{" << s.icon << ", " << s.text << "}"; }

// Gives the tests a Music folder in the home folder that GLib knows as the special music folder,
// and a helper that reduces an entry to what is visible in it.
class Breadcrumbs : public Vindle::Test::WidgetTest {
 protected:
  void SetUp() override {
    home = Glib::get_home_dir();
    // The desktop's special folders, read once when the first entry is made.
    g_mkdir_with_parents((home + "/Music").c_str(), 0700);
    // A static initialiser runs once per process, so the file is written and the cache reloaded
    // for the first test alone.
    static bool configured = [this] {
      const std::string config = Glib::get_user_config_dir();
      g_mkdir_with_parents(config.c_str(), 0700);
      Glib::file_set_contents(config + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
      // GLib keeps the special folders in a cache, so the new file counts after this reload.
      g_reload_user_special_dirs_cache();
      return true;
    }();
    (void)configured;
  }

  // Skips elements that exist but are not displayed, so the result can be shorter than
  // get_elements(): "/media/usb/photos" shows the drive, "usb" and "photos", without "media".
  static std::vector<Shown> shown(BreadcrumbsEntry& entry) {
    std::vector<Shown> out;
    for (const auto& e : entry.get_elements()) {
      if (!e->display) continue;
      const auto& text = e->get_text_for_display();
      // A text that is switched off or absent becomes "-", as for the root's bare drive icon.
      out.push_back({e->get_icon_name(), e->show_text && text ? *text : "-"});
    }
    return out;
  }

  std::string home;
};

TEST_F(Breadcrumbs, PlacesShowTheirIconsAndLabels) {
  BreadcrumbsEntry entry;
  show(entry);
  // first_icon is checked apart from the list because the two can differ: the home folder displays
  // go-home-symbolic first, yet its first element's icon is expected to be "null".
  const struct {
    std::string path;
    std::vector<Shown> expected;
    std::string first_icon;
  } cases[] = {
      {"/", {{"drive-harddisk-symbolic", "-"}}, "drive-harddisk-symbolic"},
      {"/usr/share", {{"drive-harddisk-symbolic", "-"}, {"null", "usr"}, {"null", "share"}}, "drive-harddisk-symbolic"},
      {"/usr//share/", {{"drive-harddisk-symbolic", "-"}, {"null", "usr"}, {"null", "share"}}, "drive-harddisk-symbolic"},
      {home, {{"go-home-symbolic", "-"}}, "null"},
      {home + "/Music/rock", {{"go-home-symbolic", "-"}, {"folder-music-symbolic", "Music"}, {"null", "rock"}}, "null"},
      {"trash:///", {{"user-trash-symbolic", "Trash"}}, "user-trash-symbolic"},
      {"network:///", {{"network-workgroup-symbolic", "Network"}}, "network-workgroup-symbolic"},
      {"smb://server/share", {{"network-server-symbolic", "SMB"}, {"null", "server"}, {"null", "share"}},
       "network-server-symbolic"},
      {"/media/usb/photos", {{"drive-harddisk-symbolic", "-"}, {"null", "usb"}, {"null", "photos"}}, "null"},
  };
  // One entry takes the paths one after another, so a case also shows that nothing of the path
  // before it remains.
  for (const auto& c : cases) {
    entry.set_breadcrumbs_path(c.path);
    EXPECT_EQ(shown(entry), c.expected) << c.path;
    EXPECT_EQ(entry.get_first_element_icon_name(), c.first_icon) << c.path;
  }
}

// Element 0 is the root, so in "/usr/share/doc" element 2 is "share" and gives "/usr/share". Local
// paths come back unescaped, with a lone "%" kept; the sftp path comes back escaped, as "a%20b".
TEST_F(Breadcrumbs, AnElementGivesBackThePathUpToItself) {
  BreadcrumbsEntry entry;
  show(entry);
  const struct {
    std::string path;
    size_t element;
    std::string expected;
  } cases[] = {
      {"/usr/share/doc", 2, "/usr/share"},
      {"/usr/share/doc", 0, "/"},
      {"/tmp/a b/c", 2, "/tmp/a b"},
      {"/tmp/100%/c", 2, "/tmp/100%"},
      {"sftp://host/a b/c", 2, "sftp://host/a%20b"},
      {"smb://server/share/dir", 2, "smb://server/share"},
      {"trash:///", 0, "trash:///"},
  };
  for (const auto& c : cases) {
    entry.set_breadcrumbs_path(c.path);
    // An ASSERT, since the next line would index past the end if a path gave too few elements.
    ASSERT_GT(entry.get_elements().size(), c.element) << c.path;
    EXPECT_EQ(entry.get_path_from_element(entry.get_elements()[c.element].get()), c.expected) << c.path;
  }
  entry.set_breadcrumbs_path("/tmp/a b");
  // The element keeps the escaped text and decodes it for display.
  EXPECT_EQ(entry.get_elements().back()->get_text(), "a%20b");
  EXPECT_EQ(entry.get_elements().back()->get_text_for_display(), std::optional<std::string>("a b"));
}

// Fewer elements slide the surplus old ones away; with the focus the path changes at once.
TEST_F(Breadcrumbs, AShorterPathLetsTheOldElementsSlideAway) {
  BreadcrumbsEntry entry;
  show(entry);
  entry.set_breadcrumbs_path("/a/b/c/d");
  entry.set_breadcrumbs_path("/a/b");
  // "c" and "d" have no counterpart in the new path, hence two. They are counted before the main
  // loop runs, so the slide has not yet moved on.
  EXPECT_EQ(entry.get_leaving_elements().size(), 2u);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !entry.is_animating(); }));
  EXPECT_TRUE(entry.get_leaving_elements().empty());
  // With the animation switched off the surplus element must be gone when the call returns, so the
  // checks follow without a wait.
  entry.set_animation_visible(false);
  entry.set_breadcrumbs_path("/a");
  EXPECT_TRUE(entry.get_leaving_elements().empty());
  EXPECT_FALSE(entry.is_animating());
}

// The offer depends on a listing of the folder, so the test waits for it in the main loop. Tab
// then joins the typed and offered parts: "/usr/sh" and "are" make "/usr/share", and the offer is
// emptied.
TEST_F(Breadcrumbs, TabCompletesTheTypedFolderName) {
  LocationBar bar;
  show(bar);
  bar.set_display_path("/");
  auto& entry = bar.get_breadcrumbs_entry();
  focus(entry, true);
  entry.set_entry_text("/usr/SH");
  // /usr holds one name that begins with "sh": its rest is offered, the typed part takes its spelling.
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return entry.get_text() == "/usr/sh" && entry.get_completion_text() == "are"; }))
      << entry.get_text() << " offered " << entry.get_completion_text();
  // Text that is a path must not switch the bar to searching.
  EXPECT_FALSE(bar.get_search_mode());
  EXPECT_TRUE(key(entry, GDK_KEY_Tab));
  EXPECT_EQ(entry.get_text(), "/usr/share");
  EXPECT_EQ(entry.get_completion_text(), "");
  // Tab with nothing offered does nothing, and is still taken.
  EXPECT_TRUE(key(entry, GDK_KEY_Tab));
  EXPECT_EQ(entry.get_text(), "/usr/share");
}

// A Tab typed before the folder is listed completes once it is: with the only candidate's spelling,
// or with what all candidates share.
TEST_F(Breadcrumbs, ATabTypedBeforeTheListingEndsCompletesWhenItEnds) {
  // Three folders give both outcomes: "sH" fits Shared alone and takes its spelling, while "Do"
  // fits Downloads and Downtown, which agree up to "Down".
  const std::string root = Halcyra::Test::make_temp_subdir("early");
  for (const char* name : {"Downloads", "Downtown", "Shared"}) g_mkdir((root + "/" + name).c_str(), 0700);
  LocationBar bar;
  show(bar);
  bar.set_display_path(root);
  auto& entry = bar.get_breadcrumbs_entry();
  focus(entry, true);
  const struct {
    std::string typed, completed;
  } cases[] = {{root + "/sH", root + "/Shared"}, {root + "/Do", root + "/Down"}};
  for (const auto& c : cases) {
    entry.set_entry_text(c.typed);
    // The test runs no main loop between setting the text and this key, so the Tab comes ahead of
    // the listing.
    EXPECT_TRUE(key(entry, GDK_KEY_Tab));
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return entry.get_text() == c.completed; }))
        << c.typed << " became " << entry.get_text();
  }
}

// "Dow" is itself a folder, yet Downloads and Downtown still offer the "n" they share. "Do" also
// fits Documents, so nothing beyond the typed part is common; "Downl" leaves Downloads and offers
// "oads".
TEST_F(Breadcrumbs, SeveralCandidatesOfferWhatTheyShare) {
  const std::string root = Halcyra::Test::make_temp_subdir("complete");
  for (const char* name : {"Documents", "Downloads", "Downtown", "Dow"}) g_mkdir((root + "/" + name).c_str(), 0700);
  LocationBar bar;
  show(bar);
  bar.set_display_path(root);
  auto& entry = bar.get_breadcrumbs_entry();
  focus(entry, true);
  const struct {
    std::string typed;
    std::string offered;
  } cases[] = {{"/Dow", "n"}, {"/Do", ""}, {"/Downl", "oads"}};
  for (const auto& c : cases) {
    entry.set_entry_text(root + c.typed);
    // The result of the wait is not looked at; after a timeout the check below fails and prints
    // the text really offered.
    Halcyra::Test::run_until([&] { return entry.get_completion_text() == c.offered; }, 5000);
    EXPECT_EQ(entry.get_completion_text(), c.offered) << c.typed;
  }
  // With nothing typed after the slash there is no prefix to complete.
  entry.set_entry_text(root + "/");
  EXPECT_EQ(entry.get_completion_text(), "");
}

TEST_F(Breadcrumbs, TheMenuOfABreadcrumbListsItsSiblingFolders) {
  const std::string root = Halcyra::Test::make_temp_subdir("menu");
  for (const char* name : {"Documents", "Music", "Zeta"}) g_mkdir((root + "/" + name).c_str(), 0700);
  // A plain file beside the folders, which must not appear among the siblings.
  Glib::file_set_contents(root + "/not-a-folder.txt", "1");
  BreadcrumbsEntry entry;
  show(entry);
  entry.set_breadcrumbs_path(root + "/Documents");
  std::vector<std::pair<std::string, OpenFlag>> opened;
  entry.signal_activate_path().connect([&](const std::string& p, OpenFlag f) { opened.emplace_back(p, f); });

  GdkEvent* press = button_event(entry, GDK_BUTTON_PRESS, 3, 5, 5, GDK_CURRENT_TIME);
  entry.load_right_click_menu(&press->button, entry.get_elements().back());
  gdk_event_free(press);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return entry.get_menu_complete(); }));
  std::vector<std::string> labels;
  Gtk::MenuItem* music = nullptr;
  for (auto* child : entry.get_menu()->get_children()) {
    // A separator is a menu item too by inheritance, so it has to be tested for first.
    if (dynamic_cast<Gtk::SeparatorMenuItem*>(child)) {
      labels.push_back("--");
      continue;
    }
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    // Items with a submenu are passed over, so the expected labels do not depend on them.
    if (!item || item->get_submenu()) continue;
    labels.push_back(item->get_label());
    if (item->get_label() == "Music") music = item;
  }
  // Makes the indices and end() - 4 below valid: two opening items, the last four, and at least
  // one entry between.
  ASSERT_GE(labels.size(), 7u);
  EXPECT_EQ(labels[0], "Open in New Tab");
  EXPECT_EQ(labels[1], "Open in New Window");
  EXPECT_EQ(std::vector<std::string>(labels.end() - 4, labels.end()),
            (std::vector<std::string>{"--", "Documents", "Music", "Zeta"}));
  ASSERT_NE(music, nullptr);
  music->activate();
  ASSERT_EQ(opened.size(), 1u);
  // The sibling's item reports a URI, while a click on a breadcrumb, in the next test, reports the
  // plain path "/usr".
  EXPECT_EQ(opened[0].first, Gio::File::create_for_path(root + "/Music")->get_uri());
  EXPECT_EQ(opened[0].second, OpenFlag::DEFAULT);
  entry.get_menu()->popdown();
}

// A short click on a breadcrumb opens its folder; holding the first button opens its menu instead.
TEST_F(Breadcrumbs, AHeldButtonOpensTheMenuAndAClickTheFolder) {
  BreadcrumbsEntry entry;
  show(entry);
  // Animation is off and the main loop drained so that the element's width and the entry's height
  // are settled before x is worked out from them.
  entry.set_animation_visible(false);
  entry.set_breadcrumbs_path("/usr/share");
  Halcyra::Test::drain_main_loop();
  std::vector<std::pair<std::string, OpenFlag>> opened;
  entry.signal_activate_path().connect([&](const std::string& p, OpenFlag f) { opened.emplace_back(p, f); });
  // The first element is the root's drive icon; the second, "usr", lies after it.
  const double x = entry.get_elements()[0]->get_real_width() + entry.get_allocated_height() / 2.0 + 4;

  // Too long to elapse while the click is sent.
  entry.long_press_ms = 600000;
  GdkWindow* area = input_window_of(entry);
  // Press and release carry times 10 ms apart, far below the limit above, so they make a short
  // click.
  GdkEvent* press = button_event(area, GDK_BUTTON_PRESS, 1, x, 5, 1000);
  GdkEvent* release = button_event(area, GDK_BUTTON_RELEASE, 1, x, 5, 1010);
  // Sent through GTK's own dispatch to the entry's input window, the events take the same route as
  // real ones.
  gtk_main_do_event(press);
  gtk_main_do_event(release);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "/usr");
  // A short click must not even create the menu.
  EXPECT_EQ(entry.get_menu(), nullptr);

  // Middle click: a new tab.
  GdkEvent* middle = button_event(area, GDK_BUTTON_PRESS, 2, x, 5, 2000);
  // The press alone is enough for the middle button; no release is sent.
  gtk_main_do_event(middle);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], std::make_pair(std::string("/usr"), OpenFlag::NEW_TAB));

  entry.long_press_ms = 1;
  // The same press again, now without a release: the limit of 1 ms runs out in the main loop and
  // the menu opens. The count of opened paths stays at two, as a hold opens no folder.
  gtk_main_do_event(press);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return entry.get_menu() && entry.get_menu()->get_visible(); }));
  EXPECT_EQ(opened.size(), 2u);
  entry.get_menu()->popdown();
  // Freed at the end because `press` is sent twice.
  for (GdkEvent* e : {press, release, middle}) gdk_event_free(e);
}

}  // namespace
