// What clicks and keys do to the selection of the grid and the list, sent as a user's input by
// xdotool to the view's real window and read back from the view; and renaming in place.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/iconview.h>

#include <algorithm>

#include "files/src/views/column-view.h"
#include "files/src/views/icon-view.h"
#include "files/src/views/list-view.h"
#include "files/src/views/tests/view-fixture.h"

// From the toolkit's X11 header, which cannot come before the C++ wrappers' headers.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

using Halcyra::Test::run_until;
using ViewTest::write_file;
using ViewTest::xdo;

// Drives real views with xdotool and checks what the input did to the selection, the folders asked
// for, the files on disk and the subfolders a list keeps loaded. A case starts with open(), which
// shows the view, gives its window the keyboard and notes the view's requests to change folder in
// `requests`. click() and key() then send one step of input and come back once its releases have
// been handled, so the state read next belongs to that step. The steps of a case build on each
// other: each starts from the selection and cursor the one before it left.
class ViewInput : public ViewTest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The base makes `root`, so the files come after it. Each file holds its own name, by which
    // the rename case knows that renamed.txt is the old b.txt.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) write_file(at(name), name);
    g_mkdir(at("sub").c_str(), 0700);
    // Clicks of two steps never make one double click; a step's own double click is 40 ms apart.
    g_object_set(gtk_settings_get_default(), "gtk-double-click-time", 150, nullptr);
  }
  template <class View>
  View& open() {
    auto& v = show<View>();
    // The window gets the keyboard, as the one a user clicked into.
    xdo(counter, {"windowfocus", "--sync", std::to_string(gdk_x11_window_get_xid(window.toplevel.get_window()->gobj()))}, 0);
    // Keys go to the window that has the focus: sent earlier, their releases would not be counted
    // here and xdo() would wait out its limit.
    EXPECT_TRUE(run_until([&] { return window.toplevel.has_toplevel_focus(); }));
    // A request is kept as the name, the flag and, if set, " root": "sub 0" or "sub 0 root".
    // TearDown disconnects this before it lets go of the view.
    connections.push_back(v.signal_path_change_request().connect(
        [this](const Glib::RefPtr<Gio::File>& location, int flag, bool root) {
          requests.push_back(location->get_basename() + " " + std::to_string(flag) + (root ? " root" : ""));
        }));
    return v;
  }
  // Where on the screen the icon of `name` is.
  std::pair<int, int> icon_of(const std::string& name) {
    auto path = path_of(name);
    int ox = 0, oy = 0;
    // The grid gives the cell's rectangle relative to its widget, so the origin of the widget's
    // window is added: a cell at x 10, 48 wide, in a window at 100 gives 100 + 10 + 24 = 134.
    if (auto* grid = dynamic_cast<FM::IconView*>(view.get())) {
      GdkRectangle rect;
      gtk_icon_view_get_cell_rect(grid->get_icon_view()->gobj(), path.gobj(), GTK_CELL_RENDERER(grid->icon_renderer->gobj()),
                                  &rect);
      gdk_window_get_origin(grid->get_icon_view()->get_window()->gobj(), &ox, &oy);
      return {ox + rect.x + rect.width / 2, oy + rect.y + rect.height / 2};
    }
    auto* list = dynamic_cast<FM::AbstractTreeView*>(view.get());
    Gdk::Rectangle cell;
    list->get_tree_view()->get_cell_area(path, *list->get_name_column(), cell);
    // Cell areas of a tree count from its bin window, which begins below the column headers; the
    // widget's own window would put the click too high by their height.
    gdk_window_get_origin(list->get_tree_view()->get_bin_window()->gobj(), &ox, &oy);
    // The name cell can be much wider than its icon, so the point is taken from the left edge:
    // with icons of 16 pixels, 6 + 8 = 14 pixels in.
    return {ox + cell.get_x() + 6 + list->get_icon_size() / 2, oy + cell.get_y() + cell.get_height() / 2};
  }
  // A click on `name`'s icon with `modifier` ("ctrl", "shift", "" for none) held.
  ::testing::AssertionResult click(const std::string& name, const std::string& modifier = "", int count = 1) {
    // All goes into one xdotool run, such as "keydown shift mousemove X Y click --repeat 1 --delay
    // 40 1 keyup shift", where the last 1 of the click is the button.
    auto [x, y] = icon_of(name);
    std::vector<std::string> args;
    if (!modifier.empty()) args = {"keydown", modifier};
    for (const std::string& a : {std::string("mousemove"), std::to_string(x), std::to_string(y), std::string("click"),
                                 std::string("--repeat"), std::to_string(count), std::string("--delay"),
                                 std::string("40"), std::string("1")})
      args.push_back(a);
    // Without the release the modifier would stay held for the steps that follow.
    if (!modifier.empty()) {
      args.push_back("keyup");
      args.push_back(modifier);
    }
    // The counter passes over the releases of modifiers, so only the `count` button releases are
    // waited for.
    return xdo(counter, args, count);
  }
  ::testing::AssertionResult key(const std::string& keys) { return xdo(counter, {"key", keys}, 1); }
  std::vector<std::string> selection() {
    std::vector<std::string> names;
    for (const auto& f : view->get_selected_files()) names.push_back(f->get_display_name());
    // Sorted, so that the expected lists need not follow the order in which the view reports its
    // files.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Takes over the toolkit's event handler for the whole process. As a member of the derived class
  // it is made after the base has brought up the toolkit.
  ViewTest::InputCounter counter;
  std::vector<std::string> requests;
};

using Names = std::vector<std::string>;

TEST_F(ViewInput, ClicksAndKeysSelectInTheGridWithRangesFromTheLastClick) {
  open<FM::IconView>();
  struct Step {
    std::function<::testing::AssertionResult()> input;
    Names selected;
    const char* what;
  };
  // The order matters: Control takes b.txt out in the third step, yet it remains the item last
  // clicked, so the Shift click on f.txt selects from b.txt and not from d.txt, the only item
  // still selected.
  const Step steps[] = {
      {[&] { return click("b.txt"); }, {"b.txt"}, "a click selects the item alone"},
      {[&] { return click("d.txt", "ctrl"); }, {"b.txt", "d.txt"}, "Control adds"},
      {[&] { return click("b.txt", "ctrl"); }, {"d.txt"}, "Control on a selected item takes it out on release"},
      {[&] { return click("f.txt", "shift"); }, {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt"},
       "Shift selects from the item last clicked"},
      {[&] { return key("shift+Left"); }, {"b.txt", "c.txt", "d.txt", "e.txt"}, "Shift+Left takes the end back"},
      {[&] { return key("Escape"); }, {}, "Escape unselects all"},
      {[&] { return key("ctrl+shift+a"); }, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "sub"},
       "Control+Shift+A inverts an empty selection into all"},
      {[&] { return click("c.txt"); }, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "sub"},
       "a click on a selected item keeps the selection, which it may drag"},
      {[&] { return key("Escape"); }, {}, "Escape"},
      // (Not on c.txt again: that would be a double click, which opens it.)
      {[&] { return click("e.txt"); }, {"e.txt"}, "a click"},
      {[&] { return key("alt+minus"); }, {}, "Alt+minus unselects the item at the cursor"},
      {[&] { return click("a.txt"); }, {"a.txt"}, "a click"},
      {[&] { return key("ctrl+shift+a"); }, {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "sub"},
       "Control+Shift+A inverts"},
  };
  for (const auto& step : steps) {
    // A step whose input was not handled ends the case, as the later ones start from its result; a
    // wrong selection is reported and the steps go on.
    ASSERT_TRUE(step.input()) << step.what;
    EXPECT_EQ(selection(), step.selected) << step.what;
  }
  // Typing a letter searches the folder; Shift+A without Control does nothing.
  ASSERT_TRUE(key("x"));
  EXPECT_EQ(window.finds, Names{"CURRENT_DIRECTORY_ONLY"});
  ASSERT_TRUE(key("shift+a"));
  // Still the one search that "x" started.
  EXPECT_EQ(window.finds.size(), 1u);
  EXPECT_TRUE(requests.empty());
}

// A screen reader hears the grid's focus follow its cursor, by click and by arrow key, each item it
// leaves saying so; and the items go with the grid once it is closed.
TEST_F(ViewInput, TheGridsItemsSayWhenTheCursorComesAndLeavesAndGoWithTheGrid) {
  auto& grid = open<FM::IconView>();
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(grid.get_icon_view()->gobj()));
  // The names are read once, before the hook is set, and turn an item's index in the grid into a
  // name.
  struct Heard {
    AtkObject* grid;
    Names names;
    std::vector<std::string> said;
  } heard{accessible, shown_names(), {}};
  const guint state_change = g_signal_lookup("state-change", ATK_TYPE_OBJECT);
  // An emission hook hears the signal from every accessible object in the process, not from one
  // instance; items that are not children of this grid are dropped by their parent.
  const gulong hook = g_signal_add_emission_hook(
      state_change, g_quark_from_static_string("focused"),
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* heard = static_cast<Heard*>(data);
        auto* item = ATK_OBJECT(g_value_get_object(&values[0]));
        if (atk_object_get_parent(item) != heard->grid) return TRUE;
        const int index = atk_object_get_index_in_parent(item);
        // An index outside the names becomes "?", which fails the comparison instead of reading
        // past the end.
        const std::string name = index >= 0 && index < int(heard->names.size()) ? heard->names[index] : "?";
        // The values are the object, the name of the state and whether it is now set, so the last
        // one tells arriving from leaving.
        heard->said.push_back(name + (g_value_get_boolean(&values[2]) ? " focused" : " left"));
        // A hook that returns FALSE is removed after its first call.
        return TRUE;
      },
      &heard, nullptr);
  struct Step {
    std::function<::testing::AssertionResult()> input;
    Names said;
  };
  ASSERT_TRUE(click("b.txt"));
  // What the first click said depends on where the cursor was before; from here on it is known to
  // be on b.txt.
  heard.said.clear();
  const Step steps[] = {
      {[&] { return key("Right"); }, {"b.txt left", "c.txt focused"}},
      {[&] { return key("Left"); }, {"c.txt left", "b.txt focused"}},
      {[&] { return click("e.txt"); }, {"b.txt left", "e.txt focused"}},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(step.input());
    EXPECT_EQ(heard.said, step.said);
    heard.said.clear();
  }
  g_signal_remove_emission_hook(state_change, hook);

  // Every item the cursor left is released with the grid (the one it is on is the toolkit's focus).
  struct Watched {
    std::string name;
    GObject* item = nullptr;
  };
  // The steps moved the cursor from b.txt to c.txt, back, and on to e.txt: these two were left,
  // e.txt was not.
  Watched left[] = {{"b.txt"}, {"c.txt"}};
  const GWeakNotify gone = [](gpointer watched, GObject*) { static_cast<Watched*>(watched)->item = nullptr; };
  for (auto& watched : left) {
    watched.item = G_OBJECT(atk_object_ref_accessible_child(accessible, path_of(watched.name)[0]));
    ASSERT_TRUE(watched.item);
    // A weak reference does not keep the item alive; it only calls `gone`, which clears the
    // pointer, when the item is disposed of.
    g_object_weak_ref(watched.item, gone, &watched);
    // The lookup returned a reference of its own, which would keep the item alive beyond the grid.
    g_object_unref(watched.item);
  }
  view.reset();
  const auto all_gone = [&] { return std::all_of(std::begin(left), std::end(left), [](auto& w) { return !w.item; }); };
  // The last references may be dropped from the main loop, so it gets time to run.
  EXPECT_TRUE(run_until(all_gone));
  for (auto& watched : left) {
    EXPECT_FALSE(watched.item) << watched.name << " is still alive";
    // An item that outlives the case would otherwise write into `left`, which is gone by then.
    if (watched.item) g_object_weak_unref(watched.item, gone, &watched);
  }
}

TEST_F(ViewInput, DoubleClickReturnAndAltDownOpenAFolderAndSingleClickModeOpensOnRelease) {
  open<FM::IconView>();
  ASSERT_TRUE(click("sub"));
  EXPECT_TRUE(requests.empty()) << "a single click only selects";
  // The earlier single click asked for nothing, so the one request must come from these two
  // clicks, 40 ms apart and within the 150 ms set above.
  ASSERT_TRUE(click("sub", "", 2));
  EXPECT_EQ(requests, Names{"sub 0"});
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(key("shift+Return"));
  ASSERT_TRUE(key("alt+Down"));
  // Three requests from four ways to open: the double click, Return and Alt+Down. Shift+Return
  // goes to the window's tabs instead.
  EXPECT_EQ(requests, (Names{"sub 0", "sub 0", "sub 0"}));
  ASSERT_EQ(window.tabs.size(), 1u) << "Shift+Return opens a tab";
  EXPECT_EQ(Glib::path_get_basename(window.tabs.front().first), "sub");

  requests.clear();
  window.services.settings->set_boolean("single-click", true);
  // The click must not come before the view has taken up the setting, or it would only select.
  ASSERT_TRUE(run_until([&] { return view->get_single_click_mode(); }));
  ASSERT_TRUE(click("sub"));
  EXPECT_EQ(requests, Names{"sub 0"});
}

TEST_F(ViewInput, TheListSelectsWithClicksAndLeavesShiftRangesToTheTree) {
  open<FM::ListView>();
  ASSERT_TRUE(click("b.txt"));
  EXPECT_EQ(selection(), Names{"b.txt"});
  ASSERT_TRUE(click("e.txt", "shift"));
  EXPECT_EQ(selection(), (Names{"b.txt", "c.txt", "d.txt", "e.txt"}));
  // Control takes one row out of the middle of the range and leaves the rest selected.
  ASSERT_TRUE(click("c.txt", "ctrl"));
  EXPECT_EQ(selection(), (Names{"b.txt", "d.txt", "e.txt"}));
  ASSERT_TRUE(click("a.txt", "ctrl"));
  EXPECT_EQ(selection(), (Names{"a.txt", "b.txt", "d.txt", "e.txt"}));
  ASSERT_TRUE(key("Escape"));
  EXPECT_EQ(selection(), Names{});
  ASSERT_TRUE(click("sub", "", 2));
  EXPECT_EQ(requests, Names{"sub 0"});
}

TEST_F(ViewInput, RenamingInPlaceFreezesTheViewEscapeCancelsReturnRenamesOnDisk) {
  auto& grid = open<FM::IconView>();
  ASSERT_TRUE(click("b.txt"));
  ASSERT_TRUE(key("F2"));
  ASSERT_TRUE(run_until([&] { return grid.get_renaming(); }));
  EXPECT_TRUE(grid.get_updates_frozen());
  // The part before the extension is selected: typing replaces it.
  ASSERT_TRUE(xdo(counter, {"type", "--delay", "30", "zzz"}, 3));
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(run_until([&] { return !grid.get_renaming(); }));
  EXPECT_FALSE(grid.get_updates_frozen());
  EXPECT_TRUE(g_file_test(at("b.txt").c_str(), G_FILE_TEST_EXISTS));
  // The extension was not part of the selected text, so the name typed would have become zzz.txt.
  EXPECT_FALSE(g_file_test(at("zzz.txt").c_str(), G_FILE_TEST_EXISTS));

  ASSERT_TRUE(key("F2"));
  ASSERT_TRUE(run_until([&] { return grid.get_renaming(); }));
  ASSERT_TRUE(xdo(counter, {"type", "--delay", "30", "renamed"}, 7));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(run_until([&] { return g_file_test(at("renamed.txt").c_str(), G_FILE_TEST_EXISTS); }));
  EXPECT_FALSE(g_file_test(at("b.txt").c_str(), G_FILE_TEST_EXISTS));
  // The file can have its new name on disk before the view has left the renaming and selected it
  // again.
  ASSERT_TRUE(run_until([&] { return !grid.get_renaming() && selection() == Names{"renamed.txt"}; }));
  EXPECT_FALSE(grid.get_updates_frozen());
  // The old contents show that the file was moved and not made anew.
  EXPECT_EQ(ViewTest::read_file(at("renamed.txt")), "b.txt");
}

// A clock the case moves by hand, for the list's unload timer.
struct ManualClock {
  struct Timer {
    // A point on this clock in ms, not a span.
    unsigned due;
    sigc::signal<bool()> fire;
  };
  unsigned now = 0;
  std::vector<std::shared_ptr<Timer>> timers;
  FM::ListView::TimerStarter starter() {
    return [this](const sigc::slot<bool()>& fire, unsigned ms) {
      // Shared, so that a timer stays alive while advance() fires it. Disconnecting the returned
      // connection empties `fire`, which is how a cancelled timer is known.
      auto timer = std::make_shared<Timer>();
      timer->due = now + ms;
      auto connection = timer->fire.connect(fire);
      timers.push_back(timer);
      return connection;
    };
  }
  void advance(unsigned ms) {
    now += ms;
    // The list is taken away first: a slot that fires may start a new timer, and that one goes
    // into `timers` while this loop walks the old ones.
    auto due = std::move(timers);
    timers.clear();
    for (auto& timer : due) {
      // Cancelled timers are dropped here without firing.
      if (timer->fire.empty()) continue;
      // A timer fires at its due time exactly and only once, whatever its slot returns: due at
      // 2000, it waits at 1999 and fires at 2000.
      if (timer->due <= now)
        timer->fire.emit();
      else
        timers.push_back(timer);
    }
  }
};

TEST_F(ViewInput, TheListExpandsFoldersInPlaceAndUnloadsThemTwoSecondsAfterTheLastCollapse) {
  write_file(at("sub/inner.txt"), "i");
  g_mkdir(at("other").c_str(), 0700);
  write_file(at("other/o.txt"), "o");
  auto& list = open<FM::ListView>();
  ManualClock clock;
  // Set before the first collapse, which is what starts the unload timer.
  list.set_timer_starter(clock.starter());
  auto& tree = *list.get_tree_view();
  std::vector<std::string> titles;
  for (auto* column : tree.get_columns()) titles.push_back(column->get_title());
  EXPECT_EQ(titles, (Names{"Filename", "Size", "Type", "Modified"}));

  // The names under a folder's row: "-" for the placeholder of a folder not loaded.
  auto children = [&](const std::string& name) {
    Names names;
    auto row = list.get_model()->get_iter(path_of(name));
    for (const auto& child : row->children()) {
      Glib::RefPtr<GOF::File> file;
      child.get_value(FM::ListModel::FILE_COLUMN, file);
      names.push_back(file ? file->get_display_name() : "-");
    }
    return names;
  };
  // A subfolder is read only when it is expanded; until then its row has a placeholder child
  // without a file.
  EXPECT_EQ(children("sub"), Names{"-"});
  ASSERT_TRUE(click("sub"));
  ASSERT_TRUE(key("Right"));
  ASSERT_TRUE(run_until([&] { return children("sub") == Names{"inner.txt"}; }));
  EXPECT_TRUE(tree.row_expanded(path_of("sub")));
  EXPECT_EQ(list.loaded_subdirectory_count(), 1u);

  // Collapsed and expanded again within the two seconds: nothing is unloaded.
  ASSERT_TRUE(key("Left"));
  EXPECT_FALSE(tree.row_expanded(path_of("sub")));
  clock.advance(1500);
  ASSERT_TRUE(key("Right"));
  // The clock is at 2100 now, past the 2000 at which the first collapse would have unloaded the
  // folder, had expanding it not called that off.
  clock.advance(600);
  EXPECT_EQ(children("sub"), Names{"inner.txt"});

  // Two folders collapsed 1.5 s apart unload together, 2 s after the second.
  tree.expand_row(path_of("other"), false);
  ASSERT_TRUE(run_until([&] { return children("other") == Names{"o.txt"}; }));
  EXPECT_EQ(list.loaded_subdirectory_count(), 2u);
  tree.collapse_row(path_of("sub"));
  clock.advance(1500);
  tree.collapse_row(path_of("other"));
  // "sub" was collapsed at 2100 and "other" at 3600, so the clock stands at 5599. A timer not
  // started anew by the second collapse would have unloaded "sub" at 4100; both must still be
  // there until 5600.
  clock.advance(1999);
  EXPECT_EQ(children("sub"), Names{"inner.txt"});
  EXPECT_EQ(children("other"), Names{"o.txt"});
  clock.advance(1);
  EXPECT_EQ(children("sub"), Names{"-"});
  EXPECT_EQ(children("other"), Names{"-"});
  EXPECT_EQ(list.loaded_subdirectory_count(), 0u);
  EXPECT_FALSE(list.unload_pending());

  // Left on a top-level row that is not expanded collapses nothing and is taken.
  ASSERT_TRUE(click("other"));
  ASSERT_TRUE(key("Left"));
  EXPECT_EQ(selection(), Names{"other"});
  EXPECT_FALSE(tree.row_expanded(path_of("other")));
}

TEST_F(ViewInput, AColumnWithSingleClickOpensAFolderAfterTheWaitOrAsRootOnADoubleClick) {
  window.services.settings->set_boolean("single-click", true);
  auto& column = open<FM::ColumnView>();
  EXPECT_FALSE(column.get_tree_view()->get_headers_visible());
  EXPECT_FALSE(column.get_tree_view()->get_show_expanders());
  ASSERT_TRUE(click("sub"));
  // The folder opens only after the wait for a second click has run out, so the request comes
  // later than the release.
  ASSERT_TRUE(run_until([&] { return !requests.empty(); }));
  EXPECT_EQ(requests, Names{"sub 0"});
  EXPECT_FALSE(column.awaiting_double_click());
  EXPECT_FALSE(column.get_updates_frozen());

  requests.clear();
  ASSERT_TRUE(click("sub", "", 2));
  ASSERT_TRUE(run_until([&] { return !requests.empty(); }));
  // Equality also rules out a plain "sub 0" from the first of the two clicks.
  EXPECT_EQ(requests, Names{"sub 0 root"});
  EXPECT_FALSE(column.awaiting_double_click());
  // The freeze must end on this path as well as after a single click, or the column would stop
  // updating.
  EXPECT_FALSE(column.get_updates_frozen());

  // A click on a file goes the common way: it only selects.
  requests.clear();
  ASSERT_TRUE(click("c.txt"));
  EXPECT_EQ(selection(), Names{"c.txt"});
  EXPECT_FALSE(column.awaiting_double_click());
}

}  // namespace
