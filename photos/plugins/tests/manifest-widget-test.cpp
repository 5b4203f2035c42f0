// The plug-ins page: the list of extensions and their pluggables from the real loader with the test
// module, the About button's sensitivity, the band of a row where a click switches a pluggable, and
// the about dialog's authors.
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>
#include <vector>

#include "photos/plugins/interface/vexo-publishing.h"
#include "photos/plugins/interface/vexo-transitions.h"
#include "photos/plugins/manifest-widget-mediator.h"
#include "plugins-test-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/process.h"

namespace {

using namespace PluginsTest;
using Plugins::ManifestListView;
using Plugins::ManifestWidgetMediator;

// These ids are built in test-module.c by joining a fixed stem with VARIANT, so
// "org.test.transitions.steady" and "Good" give this string. Change the stem or the variant there
// and the literals here have to follow.
const char* const STEADY = "org.test.transitions.steadyGood";
const char* const REFUSING = "org.test.transitions.refusingGood";
const char* const LOOPBACK = "org.test.publishing.loopbackGood";

class ManifestWidget : public PluginFolders {
 protected:
  // The order matters. The base SetUp sets user_dir, place() puts the module into that folder, and
  // init() then finds it there. Registration comes last, because loading alone offers no
  // pluggables.
  void SetUp() override {
    Halcyra::Test::init_gtk();
    PluginFolders::SetUp();
    place("good", user_dir, "good.so");
    Plugins::init();
    // STEADY is passed as a core id and so starts enabled. The module's other transition is left
    // out of the list and starts disabled, which gives the tests one row in each state.
    Plugins::register_extension_point(VEXO_TRANSITIONS_TYPE_DESCRIPTOR, "Slideshow Transitions",
                                      "media-playback-start", {STEADY});
    Plugins::register_extension_point(VEXO_PUBLISHING_TYPE_SERVICE, "Publishing", "applications-internet", {LOOPBACK});
  }

  // "name|id|enabled" per row in tree order, children indented.
  static std::vector<std::string> rows(ManifestListView& view) {
    std::vector<std::string> lines;
    const auto& c = view.columns;
    for (const auto& top : view.get_store()->children()) {
      // An extension row shows in its last field whether it may carry a check box, while a child
      // row shows its current state. The tests can thus tell "has no box" from "has a box that is
      // off".
      lines.push_back(Glib::ustring(top[c.name]) + "|" + Glib::ustring(top[c.id]) + "|" +
                      (top[c.can_enable] ? "box" : "nobox"));
      for (const auto& child : top.children())
        lines.push_back("  " + Glib::ustring(child[c.name]) + "|" + Glib::ustring(child[c.id]) + "|" +
                        (child[c.enabled] ? "on" : "off"));
    }
    return lines;
  }
  static Gtk::TreePath path_of(ManifestListView& view, const std::string& name) {
    Gtk::TreePath found;
    // Returning true stops the walk, so the first row of that name wins. With no match the path
    // stays empty, so callers have to pass a name that is in the list.
    view.get_store()->foreach_iter([&](const Gtk::TreeIter& iter) {
      if (Glib::ustring((*iter)[view.columns.name]) != name) return false;
      found = view.get_store()->get_path(iter);
      return true;
    });
    return found;
  }
  // A press `dx` pixels into the row's column (its indentation included), as the X server delivers it.
  // A real click `dx` pixels into the row's column (its indentation included), through the X server;
  // returns once the view has seen the release.
  static void click(ManifestListView& view, const Gtk::TreePath& path, int dx) {
    Gdk::Rectangle area;
    // The area is relative to the view's bin window, so that window's origin is added to get
    // screen coordinates. With an origin of 100, an area starting at 0 and dx 45, the pointer goes
    // to x 145, halfway down the row.
    view.get_background_area(path, *view.get_column(0), area);
    int x = 0, y = 0;
    view.get_bin_window()->get_origin(x, y);
    bool released = false;
    // The final false connects this handler ahead of the default one, which could otherwise end
    // the emission before the flag is set. The handler returns false so that the view still
    // handles the release itself.
    sigc::connection watch = view.signal_button_release_event().connect(
        [&](GdkEventButton*) {
          released = true;
          return false;
        },
        false);
    Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(x + area.get_x() + dx),
                                std::to_string(y + area.get_y() + area.get_height() / 2), "click", "1"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    // The handler refers to a local variable, so it has to be gone before the function returns.
    watch.disconnect();
    run_until_idle();
  }
  static std::string selected(ManifestListView& view) {
    auto iter = view.get_selection()->get_selected();
    return iter ? std::string(Glib::ustring((*iter)[view.columns.name])) : "";
  }
  static void run_until_idle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
};

TEST_F(ManifestWidget, ListsEachExtensionByNameWithItsActivatedPluggablesDisabledOnesIncluded) {
  ManifestWidgetMediator mediator;
  ASSERT_NE(mediator.get_widget(), nullptr);
  // Publishing was registered second but is expected first, and Refusing comes before Steady Good
  // although the module hands them out the other way round. The expected order is therefore by
  // name on both levels.
  EXPECT_EQ(rows(mediator.get_list_view()),
            (std::vector<std::string>{"Publishing||nobox", "  Loopback Good|" + std::string(LOOPBACK) + "|on",
                                      "Slideshow Transitions||nobox", "  Refusing|" + std::string(REFUSING) + "|off",
                                      "  Steady Good|" + std::string(STEADY) + "|on"}));

  // About needs one pluggable selected; an extension row is none.
  Gtk::Button* about = mediator.get_about_button();
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(about->get_sensitive());
  auto& view = mediator.get_list_view();
  view.get_selection()->select(path_of(view, "Slideshow Transitions"));
  EXPECT_FALSE(about->get_sensitive());
  view.get_selection()->select(path_of(view, "Refusing"));
  EXPECT_TRUE(about->get_sensitive());
  EXPECT_EQ(view.get_selected_ids(), (std::vector<std::string>{REFUSING}));
}

TEST_F(ManifestWidget, AClickInTheCheckBoxBandSwitchesThePluggableAndLeavesTheSelection) {
  ManifestWidgetMediator mediator;
  // Declared after the mediator, the window is destroyed before it, while the mediator whose
  // widget it holds still exists.
  Gtk::Window window;
  window.set_default_size(400, 300);
  window.add(*mediator.get_widget());
  window.show_all();
  // Every press of a double click would count: the clicks here are single ones.
  Gtk::Settings::get_default()->property_gtk_double_click_time() = 1;
  // The window has to be mapped and its rows laid out before click() can turn a row into screen
  // coordinates.
  run_until_idle();
  auto& view = mediator.get_list_view();
  view.get_selection()->select(path_of(view, "Publishing"));

  // For the child rows, 31 and 45 pixels fall inside the band while 10 and 70 fall outside it. The
  // extension row is clicked at 45 as well, to show that the same offset switches nothing where
  // there is no box.
  struct Case {
    const char* row;
    int dx;
    bool switches;
  } cases[] = {{"Steady Good", 45, true}, {"Steady Good", 10, false}, {"Steady Good", 70, false},
               {"Refusing", 31, true}, {"Slideshow Transitions", 45, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " at " + std::to_string(c.dx));
    const auto before = rows(view);
    // The cases build on each other. The first click leaves Publishing selected, the next two
    // select Steady Good, and the click on Refusing's box has to leave Steady Good selected.
    const std::string selection = selected(view);
    click(view, path_of(view, c.row), c.dx);
    run_until_idle();
    if (c.switches) {
      EXPECT_NE(rows(view), before);
      EXPECT_EQ(selected(view), selection);
    } else {
      EXPECT_EQ(rows(view), before);
      EXPECT_EQ(selected(view), c.row);
    }
  }
  // Before each of the two reads the variable holds the opposite of the expected value, so a call
  // that left it unwritten would fail the check.
  bool enabled = true;
  ASSERT_TRUE(Plugins::get_pluggable_enabled(STEADY, enabled));
  EXPECT_FALSE(enabled);
  ASSERT_TRUE(Plugins::get_pluggable_enabled(REFUSING, enabled));
  EXPECT_TRUE(enabled);
}

TEST_F(ManifestWidget, TheAboutDialogNamesTheSelectedPluggable) {
  const std::string record = Halcyra::Test::make_temp_subdir("dialogs") + "/dialogs";
  // The variable has to be set before the click, since the text is read back from this file right
  // afterwards. The check below is an EXPECT, so a failure still reaches the unset and later cases
  // don't inherit the setting.
  g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", record.c_str(), TRUE);
  ManifestWidgetMediator mediator;
  auto& view = mediator.get_list_view();
  view.get_selection()->select(path_of(view, "Steady Good"));
  mediator.get_about_button()->clicked();
  EXPECT_NE(read_text(record).find("Steady Good"), std::string::npos) << read_text(record);
  g_unsetenv("HALCYRA_PHOTOS_TEST_DIALOGS");
}

// No fixture is needed, as the function is static and works on text alone. The first case splits
// into four pieces: two are blank and dropped, and two lose the spaces or the tab around them.
TEST(ManifestAuthors, AreSplitAtCommasStrippedAndEmptyOnesDropped) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {" , ,  Ada Lovelace  ,\tAlan Turing ", {"Ada Lovelace", "Alan Turing"}},
      {"One", {"One"}},
      {"", {}},
      {",,", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ManifestWidgetMediator::split_authors(c.text), c.names) << c.text;
}

}  // namespace
