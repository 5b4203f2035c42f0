// The directory views in a real window under Xvfb, bound to real folders through a test host: what
// they show, how they sort and zoom, what activation opens, and the context menus with Open With.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <glibmm/miscutils.h>
#include <gtkmm/iconview.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/treeview.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "files/libwidgets/dialogs/choose-app-dialog.h"
#include "files/src/views/icon-view.h"
#include "files/src/views/list-view.h"
#include "files/src/views/tests/view-fixture.h"
#include "files/src/views/tests/view-test-host.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

// The folders' sort order lives in GIO's metadata store, which only the desktop's file-system layer
// provides: these cases use it instead of the plain local one the test support otherwise picks.
const bool use_gvfs = [] { return g_setenv("GIO_USE_VFS", "gvfs", TRUE); }();

using Halcyra::Test::run_until;
using ViewTest::Apps;
using ViewTest::write_file;

using DirectoryViews = ViewTest::Fixture;

TEST_F(DirectoryViews, TheGridShowsTheFolderSortedByNameWithIconsAndThumbnails) {
  write_file(at("b.txt"), "b");
  write_file(at("A note.txt"), "a");
  g_mkdir(at("c").c_str(), 0700);
  // A picture whose thumbnail the cache already has.
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
  gdk_pixbuf_fill(pixels, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixels, at("red.png").c_str(), "png", nullptr, nullptr));
  auto picture = GOF::File::get(Gio::File::create_for_path(at("red.png")));
  ASSERT_TRUE(picture->ensure_query_info());
  std::string thumb = GOF::File::thumbnail_cache_path(picture->get_uri(), false);
  g_mkdir_with_parents(Glib::path_get_dirname(thumb).c_str(), 0700);
  ASSERT_TRUE(gdk_pixbuf_save(pixels, thumb.c_str(), "png", nullptr, "tEXt::Thumb::URI", picture->get_uri().c_str(),
                              "tEXt::Thumb::MTime", std::to_string(picture->get_modified()).c_str(), nullptr));
  g_object_unref(pixels);

  auto& grid = show<FM::IconView>();
  // Folders first, then the files by name.
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"c", "A note.txt", "b.txt", "red.png"}));
  // The widget holds the model again once loading is over, and draws every file with its icon.
  ASSERT_TRUE(grid.get_icon_view()->get_model());
  EXPECT_FALSE(grid.tree_frozen);
  EXPECT_EQ(grid.get_icon_size(), 48);
  ASSERT_TRUE(run_until([&] { return picture->get_thumb_state() == GOF::ThumbState::READY; }));
  // Then the thumbnail is drawn, not the themed icon: its pixels are the picture's red.
  auto red_in_the_middle = [&] {
    GdkPixbuf* drawn = picture->get_icon_pixbuf();
    if (!drawn) return false;
    const guchar* p = gdk_pixbuf_get_pixels(drawn) +
                      (gdk_pixbuf_get_height(drawn) / 2) * gdk_pixbuf_get_rowstride(drawn) +
                      (gdk_pixbuf_get_width(drawn) / 2) * gdk_pixbuf_get_n_channels(drawn);
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
  };
  EXPECT_TRUE(run_until([&] {
    grid.queue_draw();
    Halcyra::Test::drain_main_loop();
    return red_in_the_middle();
  }));
  for (const char* name : {"b.txt", "c"}) {
    auto f = GOF::File::lookup(Gio::File::create_for_path(at(name)));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->get_icon_pixbuf()) << name;
  }
}

// An accessibility bridge walks the children of every accessible that does not manage its own: for
// a large folder it would make an item for every file as soon as the grid appears.
TEST_F(DirectoryViews, TheGridsAccessibleManagesItsItemsYetReachesEachFile) {
  for (const char* name : {"b.txt", "a.txt", "c.txt"}) write_file(at(name), name);
  auto& grid = show<FM::IconView>();
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(grid.get_icon_view()->gobj()));
  ASSERT_TRUE(accessible);
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_MANAGES_DESCENDANTS));
  g_object_unref(states);
  ASSERT_EQ(atk_object_get_n_accessible_children(accessible), 3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    AtkObject* item = atk_object_ref_accessible_child(accessible, i);
    ASSERT_TRUE(item && ATK_IS_TEXT(item));
    char* text = atk_text_get_text(ATK_TEXT(item), 0, -1);
    names.emplace_back(text ? text : "");
    g_free(text);
    g_object_unref(item);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// A folder of names wider than the icon, narrower than the item, is laid out once at each size: the
// first names measured no longer set the whole folder out again. A long layout leaves its paint to
// the next turn of the main loop, and the paint comes then, by itself.
TEST_F(DirectoryViews, TheGridLaysAFolderOutOnceAndDrawsItAfterALongLayout) {
  char name[32];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "file %05d", i);
    write_file(at(name), "");
  }
  struct Restore {
    gint64 kept = FM::IconView::long_layout_us;
    ~Restore() { FM::IconView::long_layout_us = kept; }
  } restore;
  FM::IconView::long_layout_us = -1;  // every layout is a long one
  // The grid's layouts at each size while it holds the whole folder.
  std::map<std::pair<int, int>, int> layouts;
  auto& grid = show<FM::IconView>([&](FM::IconView& made) {
    connections.push_back(made.get_icon_view()->signal_size_allocate().connect([&layouts, &made](Gtk::Allocation& a) {
      if (made.get_model()->top_level_count() == 300) ++layouts[{a.get_width(), a.get_height()}];
    }));
  });
  // What the screen shows of the grid: pixels unlike its background's.
  auto inked = [&] {
    GdkWindow* gdk_window = grid.get_icon_view()->get_window()->gobj();
    const int w = gdk_window_get_width(gdk_window), h = gdk_window_get_height(gdk_window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_window, 0, 0, w, h);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const guchar* bg = px + 2 * stride + 2 * n;  // in the grid's margin
    int count = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) count += std::memcmp(px + y * stride + x * n, bg, 3) != 0;
    g_object_unref(shot);
    return count;
  };
  // Nothing here asks for a paint: the one the layout put off must come by itself.
  EXPECT_TRUE(run_until([&] { return inked() > 500; }));
  // A few frames more, in which a layout queued meanwhile would be made.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(grid.get_icon_view()->gobj()));
  ASSERT_TRUE(clock);
  for (int frames = 0; frames < 3; ++frames) {
    Halcyra::Test::drain_main_loop();
    const gint64 counter = gdk_frame_clock_get_frame_counter(clock);
    grid.get_icon_view()->queue_draw();
    ASSERT_TRUE(run_until([&] { return gdk_frame_clock_get_frame_counter(clock) > counter; }));
  }
  ASSERT_FALSE(layouts.empty());
  for (const auto& [size, count] : layouts)
    EXPECT_EQ(count, 1) << "laid out " << count << " times at " << size.first << "x" << size.second;
}

// A layout measures the names it meets for the first time only while it has time, and takes the
// others for one line; those are measured after it, and the rows of a name that wraps grow to hold
// it. Here the layouts have no time for any name.
TEST_F(DirectoryViews, TheGridGivesTheNamesItGuessedTheirHeightOnceMeasured) {
  char name[96];
  for (int i = 0; i < 40; ++i) {
    std::snprintf(name, sizeof name, "a%02d", i);
    write_file(at(name), "");
  }
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "z%d with a name long enough to wrap onto several lines", i);
    write_file(at(name), "");
  }
  struct Restore {
    gint64 kept = FM::IconView::measure_in_layout_us;
    ~Restore() { FM::IconView::measure_in_layout_us = kept; }
  } restore;
  FM::IconView::measure_in_layout_us = -1;
  auto& grid = show<FM::IconView>();
  GtkIconView* icons = grid.get_icon_view()->gobj();
  auto height_of = [&](int row) {
    Gtk::TreeModel::Path path(std::to_string(row));
    GdkRectangle rect{};
    return gtk_icon_view_get_cell_rect(icons, path.gobj(), nullptr, &rect) ? rect.height : -1;
  };
  ASSERT_TRUE(run_until([&] { return grid.get_model()->top_level_count() == 43 && height_of(0) > 0; }));
  const int short_name = height_of(0);
  // Every long name's row, the last one too, ends up taller than a row of short names.
  EXPECT_TRUE(run_until([&] { return height_of(40) > short_name && height_of(42) > short_name; }))
      << short_name << " " << height_of(40) << " " << height_of(42);
  EXPECT_EQ(height_of(10), short_name);
}

// The grid finds each item's file by its place in the folder: after files come, move and go while
// it shows them, the file under the middle of each item, as a click finds it, is the one of its place.
TEST_F(DirectoryViews, TheGridFindsTheFileOfEachPlaceAsTheFolderChanges) {
  for (const char* name : {"b", "d", "f", "h"}) write_file(at(name), name);
  auto& grid = show<FM::IconView>();
  GtkIconView* icons = grid.get_icon_view()->gobj();
  // The names under the middle of each laid out item, in the order of the items.
  auto under_items = [&] {
    std::vector<std::string> names;
    const int n = grid.get_model()->top_level_count();
    for (int i = 0; i < n; ++i) {
      Gtk::TreeModel::Path path(std::to_string(i));
      GdkRectangle rect{};
      if (!gtk_icon_view_get_cell_rect(icons, path.gobj(), nullptr, &rect)) return std::vector<std::string>{};
      auto hit = grid.get_icon_view()->get_path_at_pos(rect.x + rect.width / 2, rect.y + rect.height / 2);
      auto file = hit.empty() ? Glib::RefPtr<GOF::File>() : grid.get_model()->file_for_path(hit);
      names.push_back(file ? file->get_display_name() : "");
    }
    return names;
  };
  using Names = std::vector<std::string>;
  struct Change {
    const char* what;
    std::function<void()> make;
    Names expected;
  };
  const std::vector<Change> changes = {
      {"the load", [] {}, {"b", "d", "f", "h"}},
      {"a file added", [&] { write_file(at("c"), "c"); }, {"b", "c", "d", "f", "h"}},
      {"a file renamed to the front", [&] { ASSERT_EQ(g_rename(at("h").c_str(), at("a").c_str()), 0); },
       {"a", "b", "c", "d", "f"}},
      {"a file removed", [&] { ASSERT_EQ(g_unlink(at("d").c_str()), 0); }, {"a", "b", "c", "f"}},
  };
  for (const auto& change : changes) {
    change.make();
    EXPECT_TRUE(run_until([&] { return under_items() == change.expected; }))
        << change.what << ": " << testing::PrintToString(under_items());
  }
}

TEST_F(DirectoryViews, AnEmptyFolderDrawsTheSlotsMessageInTheMiddle) {
  auto& grid = show<FM::IconView>();
  // What the screen shows of the view: pixels unlike the background's, in a band of rows.
  auto inked = [&](int y0, int y1) {
    GdkWindow* gdk_window = grid.get_window()->gobj();
    const int w = gdk_window_get_width(gdk_window), h = gdk_window_get_height(gdk_window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_window, 0, 0, w, h);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const guchar* bg = px + 2 * stride + 2 * n;
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = 0; x < w; ++x) count += std::memcmp(px + y * stride + x * n, bg, 3) != 0;
    g_object_unref(shot);
    return count;
  };
  const int h = grid.get_allocated_height();
  ASSERT_TRUE(run_until([&] {
    grid.queue_draw();
    Halcyra::Test::drain_main_loop();
    return grid.get_style_context()->has_class("h2") && inked(h / 2 - 10, h / 2 + 10) > 20;
  }));
  EXPECT_EQ(inked(0, 20), 0);

  // Once a file arrives the message goes, and with it the class.
  write_file(at("new.txt"), "x");
  // (Written through a temporary file, which comes and goes first.)
  ASSERT_TRUE(run_until([&] { return shown_names() == std::vector<std::string>{"new.txt"}; }));
  ASSERT_TRUE(run_until([&] {
    grid.queue_draw();
    Halcyra::Test::drain_main_loop();
    return !grid.get_style_context()->has_class("h2");
  }));
}

TEST_F(DirectoryViews, ABurstOfChangesGivesOneFreeSpaceSignalAfterTheLast) {
  show<FM::ListView>();
  std::vector<size_t> rows_at_signal;
  window.signal_free_space_change().connect([&] { rows_at_signal.push_back(shown_names().size()); });
  write_file(at("one"), "1");
  write_file(at("two"), "2");
  ASSERT_TRUE(run_until([&] { return !rows_at_signal.empty(); }));
  // Nothing more comes for the burst: a deletion afterwards is the next burst.
  g_unlink(at("one").c_str());
  ASSERT_TRUE(run_until([&] { return rows_at_signal.size() == 2; }));
  EXPECT_EQ(rows_at_signal, (std::vector<size_t>{2, 1}));
}

// The folder's metadata as GIO reads it.
std::map<std::string, std::string> sort_metadata(const std::string& path) {
  std::map<std::string, std::string> out;
  auto info = Gio::File::create_for_path(path)->query_info("metadata::*");
  for (const char* key : {"metadata::vindle-sort-column-id", "metadata::vindle-sort-reversed"})
    if (info->has_attribute(key)) out[key] = info->get_attribute_string(key);
  return out;
}

TEST_F(DirectoryViews, SortingFromTheMenuReordersAndIsStoredInTheFoldersMetadata) {
  if (!Halcyra::Test::in_process_environment())
    GTEST_SKIP() << "the metadata daemon the bus started keeps its store in the process's data folder, not the case's";
  write_file(at("big"), std::string(3000, 'x'));
  write_file(at("small"), "x");
  write_file(at("a.txt"), std::string(200, 'x'));
  show<FM::ListView>();
  // Loading sorted the folder by name and wrote nothing.
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"a.txt", "big", "small"}));
  EXPECT_TRUE(sort_metadata(root).empty());

  struct Step {
    const char* action;
    const char* column;
    std::vector<std::string> order;
    const char* stored_column;
    const char* stored_reversed;
  };
  const Step steps[] = {
      {"sort_by", "size", {"small", "a.txt", "big"}, "size", "false"},
      {"reverse", nullptr, {"big", "a.txt", "small"}, "size", "true"},
      {"sort_by", "type", {}, "type", "true"},
      {"sort_by", "modified", {}, "modified", "true"},
      {"sort_by", "name", {"small", "big", "a.txt"}, "name", "true"},
      {"reverse", nullptr, {"a.txt", "big", "small"}, "name", "false"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " " + (step.column ? step.column : ""));
    if (step.column)
      activate("background", step.action, Glib::Variant<Glib::ustring>::create(step.column));
    else
      activate("background", step.action);
    if (!step.order.empty()) {
      EXPECT_EQ(shown_names(), step.order);
    }
    ASSERT_TRUE(run_until([&] {
      auto stored = sort_metadata(root);
      return stored["metadata::vindle-sort-column-id"] == step.stored_column &&
             stored["metadata::vindle-sort-reversed"] == step.stored_reversed;
    }));
    // The actions' states follow.
    auto state = view->get_action_group("background")->lookup_action("sort_by")->get_state_variant();
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(state).get(), step.stored_column);
  }
  // What the user's own tools see.
  Halcyra::Test::ChildProcess gio({"gio", "info", "-a", "metadata::*", root}, {.output_path = "", .stdout_pipe = true, .env = {}});
  std::string printed;
  while (auto line = gio.read_line(std::chrono::seconds(30))) printed += *line + "\n";
  EXPECT_NE(printed.find("metadata::vindle-sort-column-id: name"), std::string::npos) << printed;
  EXPECT_NE(printed.find("metadata::vindle-sort-reversed: false"), std::string::npos) << printed;

  // A view opened on the folder again applies the stored order, and loading writes nothing back.
  activate("background", "sort_by", Glib::Variant<Glib::ustring>::create("size"));
  activate("background", "reverse");
  ASSERT_TRUE(run_until([&] { return sort_metadata(root)["metadata::vindle-sort-reversed"] == "true"; }));
  TearDown();
  GOF::DirectoryAsync::purge_dir_from_cache(GOF::DirectoryAsync::from_gfile(Gio::File::create_for_path(root)));
  show<FM::ListView>();
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"big", "a.txt", "small"}));
  EXPECT_EQ(sort_metadata(root)["metadata::vindle-sort-column-id"], "size");
}

TEST_F(DirectoryViews, ZoomStaysInItsBoundsAndRefreshesOnlyWhenTheThumbnailSizeClassChanges) {
  auto& grid = show<FM::IconView>();
  int notified = 0;
  grid.signal_zoom_level_changed().connect([&] { ++notified; });
  struct Case {
    int level;
    int icon_size;
    int refreshes;
  };
  // 128 pixels and below take normal thumbnails, above them large ones.
  const Case cases[] = {{6, 128, 0}, {7, 192, 1}, {8, 256, 1}, {9, 256, 1}, {5, 96, 2}, {-1, 96, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    grid.set_zoom_level(static_cast<Vindle::ZoomLevel>(c.level));
    EXPECT_EQ(grid.get_icon_size(), c.icon_size);
    EXPECT_EQ(slot->refreshes, c.refreshes);
    EXPECT_EQ(grid.large_thumbnails, c.icon_size > 128);
  }
  EXPECT_EQ(notified, 6);
  // The zoom of the view goes to the settings; "normal" goes back to the default level.
  EXPECT_EQ(window.services.icon_view_settings->get_enum("zoom-level"), 5);
  grid.zoom_normal();
  EXPECT_EQ(grid.get_zoom_level(), Vindle::ZoomLevel::NORMAL);

  // Control with smooth scrolling zooms once a half step has gathered.
  auto scroll = [&](double dy) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(grid.get_window()->gobj()));
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = dy;
    event->scroll.state = GDK_CONTROL_MASK;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(grid.gobj()), event);
    gdk_event_free(event);
  };
  scroll(0.3);
  EXPECT_EQ(grid.get_zoom_level(), Vindle::ZoomLevel::NORMAL);
  scroll(0.3);
  EXPECT_EQ(grid.get_zoom_level(), Vindle::ZoomLevel::SMALL);
  scroll(-0.6);
  EXPECT_EQ(grid.get_zoom_level(), Vindle::ZoomLevel::NORMAL);
}

TEST_F(DirectoryViews, TheThumbnailDelayGrowsWithTheFolder) {
  const std::pair<size_t, unsigned> cases[] = {{0, 50}, {9, 50}, {2000, 250}, {4500, 500}, {10000, 500}};
  for (const auto& [n, ms] : cases) EXPECT_EQ(FM::AbstractDirectoryView::thumbnail_delay_ms(n), ms) << n;
}

TEST_F(DirectoryViews, ActivatingFoldersOpensThemInPlaceInTabsOrWindows) {
  // Folders open with this program, whatever other file manager the machine has. Its entry counts
  // only with its program on the path.
  const std::string bin = at("bin");
  g_mkdir(bin.c_str(), 0700);
  write_file(bin + "/halcyra-files", "#!/bin/sh\n");
  g_chmod((bin + "/halcyra-files").c_str(), 0700);
  g_setenv("PATH", (bin + ":" + Glib::getenv("PATH")).c_str(), TRUE);
  const std::string apps = Glib::get_user_data_dir() + "/applications";
  g_mkdir_with_parents(apps.c_str(), 0700);
  write_file(apps + "/org.halcyra.files.desktop",
             "[Desktop Entry]\nType=Application\nName=Files\nExec=halcyra-files %U\nMimeType=inode/directory;\n");
  write_file(Glib::get_user_config_dir() + "/mimeapps.list",
             "[Default Applications]\ninode/directory=org.halcyra.files.desktop\n");
  for (const char* d : {"one", "two", "three"}) g_mkdir(at(d).c_str(), 0700);
  auto& list = show<FM::ListView>();
  std::vector<std::string> requested;
  list.signal_path_change_request().connect(
      [&](const Glib::RefPtr<Gio::File>& location, int flag, bool make_root) {
        requested.push_back(location->get_path() + " " + std::to_string(flag) + (make_root ? " root" : ""));
      });
  auto files = [&](std::vector<std::string> names) {
    FM::FileList out;
    for (const auto& n : names) out.push_back(GOF::File::lookup(Gio::File::create_for_path(at(n))));
    return out;
  };
  // One folder: in place, through the slot, and no tab.
  list.activate_selected_items(FM::OPEN_DEFAULT, files({"one"}));
  EXPECT_EQ(requested, (std::vector<std::string>{at("one") + " 0"}));
  EXPECT_TRUE(window.tabs.empty());
  // Several: each in a tab of its own, or a window of its own, in list order.
  list.activate_selected_items(FM::OPEN_DEFAULT, files({"one", "three", "two"}));
  ASSERT_TRUE(run_until([&] { return window.tabs.size() == 3; }));
  EXPECT_EQ(window.tabs, (std::vector<std::pair<std::string, int>>{{at("one"), 3}, {at("three"), 3}, {at("two"), 3}}));
  list.activate_selected_items(FM::OPEN_NEW_WINDOW, files({"one", "two", "three"}));
  ASSERT_TRUE(run_until([&] { return window.windows.size() == 3; }));
  EXPECT_EQ(requested.size(), 1u);
  // The widget's own activation (a double click, Return) activates the selection.
  select({"two"});
  list.get_tree_view()->row_activated(path_of("two"), *list.get_tree_view()->get_column(0));
  EXPECT_EQ(requested.back(), at("two") + " 0");
  // Nothing while updates are frozen.
  list.set_updates_frozen(true);
  list.activate_selected_items(FM::OPEN_DEFAULT, files({"one"}));
  EXPECT_EQ(requested.size(), 2u);
}

TEST_F(DirectoryViews, ActivatedFilesOpenWithTheirApplicationOneByOneUpToNineAndTogetherFromTen) {
  Apps apps;
  apps.add("halcyra-test-editor", "Test Editor", "text/plain");
  Apps::set_default("text/plain", "halcyra-test-editor");
  for (int i = 0; i < 10; ++i) write_file(at("note" + std::to_string(i) + ".txt"), "text");
  for (int i = 0; i < 10; ++i) write_file(at("blob" + std::to_string(i) + ".qqq"), std::string("\x01\x02\x03\x00", 4));
  auto& list = show<FM::ListView>();
  int asked = 0;
  sigc::connection answer = Zilm::ChooseAppDialog::signal_shown().connect([&](Zilm::ChooseAppDialog& dialog) {
    ++asked;
    gtk_dialog_response(dialog.get_dialog(), GTK_RESPONSE_CANCEL);
  });
  auto files = [&](const std::string& stem, const std::string& ext, int n) {
    FM::FileList out;
    for (int i = 0; i < n; ++i)
      out.push_back(GOF::File::lookup(Gio::File::create_for_path(at(stem + std::to_string(i) + ext))));
    return out;
  };
  // One text file: with its default application.
  select({"note0.txt"});
  list.activate_selected_items(FM::OPEN_DEFAULT, files("note", ".txt", 1));
  ASSERT_TRUE(run_until([&] { return apps.opened().size() == 1; }));
  EXPECT_EQ(apps.opened().front(), "halcyra-test-editor " + at("note0.txt"));
  // Ten with a default application: all of them, with it.
  select({"note0.txt"});
  list.update_actions();
  ASSERT_TRUE(list.get_default_app());
  list.activate_selected_items(FM::OPEN_DEFAULT, files("note", ".txt", 10));
  ASSERT_TRUE(run_until([&] { return apps.opened().size() == 11; }));
  // Nine without one: nine questions for an application; ten without one: nothing.
  select({"blob0.qqq"});
  list.update_actions();
  ASSERT_FALSE(list.get_default_app());
  list.activate_selected_items(FM::OPEN_DEFAULT, files("blob", ".qqq", 9));
  ASSERT_TRUE(run_until([&] { return asked == 9; }));
  list.activate_selected_items(FM::OPEN_DEFAULT, files("blob", ".qqq", 10));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(asked, 9);
  EXPECT_EQ(apps.opened().size(), 11u);
  answer.disconnect();
}

TEST_F(DirectoryViews, AProgramRunsOnlyWhenTheUserSaysSo) {
  const std::string marker = at("ran");
  write_file(at("tool.sh"), "#!/bin/sh\necho ran > '" + marker + "'\n");
  g_chmod(at("tool.sh").c_str(), 0755);
  auto& list = show<FM::ListView>();
  std::vector<std::string> questions;
  int answer = Gtk::RESPONSE_CANCEL;
  sigc::connection seen = Eel::signal_message_dialog_shown().connect([&](Gtk::MessageDialog& dialog) {
    questions.push_back(dialog.property_text().get_value());
    ViewTest::answer_later(dialog, answer);
  });
  auto tool = FM::FileList{GOF::File::lookup(Gio::File::create_for_path(at("tool.sh")))};
  list.activate_selected_items(FM::OPEN_DEFAULT, tool);
  ASSERT_TRUE(run_until([&] { return questions.size() == 1; }));
  EXPECT_EQ(questions.front(), "Do you want to run “tool.sh”, or display its contents?");
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(Glib::file_test(marker, Glib::FILE_TEST_EXISTS));
  answer = 2;  // Run
  list.activate_selected_items(FM::OPEN_DEFAULT, tool);
  ASSERT_TRUE(run_until([&] { return Glib::file_test(marker, Glib::FILE_TEST_EXISTS); }));
  seen.disconnect();
}

TEST_F(DirectoryViews, TheSelectionMenuOpensWithTheApplicationsForTheType) {
  Apps apps;
  apps.add("halcyra-test-editor", "Test Editor", "text/plain");
  apps.add("halcyra-test-alpha", "Alpha Reader", "text/plain");
  apps.add("halcyra-test-beta", "Beta Reader", "text/plain");
  apps.add("halcyra-test-beta2", "Beta Reader", "text/plain");
  apps.add("halcyra-test-picture", "Picture Viewer", "image/png");
  Apps::set_default("text/plain", "halcyra-test-editor");
  write_file(at("note.txt"), "text");
  write_file(at("other.txt"), "text");
  auto& list = show<FM::ListView>();
  select({"note.txt"});
  right_click(list, "note.txt");
  Gtk::Menu* m = menu();
  ASSERT_TRUE(m);
  auto shown = ViewTest::labels(*m);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Open in Test Editor");
  EXPECT_EQ(shown[1], "Open with >");
  for (const char* entry : {"Cut", "Copy", "Move to Trash", "Rename", "Add to Bookmarks", "Properties"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), entry), shown.end()) << entry;
  // Pasting needs something on the clipboard.
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Paste Into Folder"), shown.end());
  auto* open_with = ViewTest::item(*m, "Open with");
  ASSERT_TRUE(open_with);
  auto* with = open_with->get_submenu();
  ASSERT_TRUE(with);
  auto offered = ViewTest::labels(*with);
  // The default application is not repeated, the image viewer is not offered, and two applications
  // of one name next to each other give one entry.
  std::vector<std::string> others;
  for (const auto& label : offered)
    if (label.rfind("Alpha", 0) == 0 || label.rfind("Beta", 0) == 0 || label.rfind("Test", 0) == 0 ||
        label.rfind("Picture", 0) == 0)
      others.push_back(label);
  EXPECT_EQ(others, (std::vector<std::string>{"Alpha Reader", "Beta Reader"}));
  EXPECT_EQ(offered.back(), "Other Application");
  // Choosing one opens the file with it.
  ViewTest::item(*with, "Beta Reader")->activate();
  ASSERT_TRUE(run_until([&] { return !apps.opened().empty(); }));
  EXPECT_EQ(apps.opened().front().find(at("note.txt")) != std::string::npos, true);
  EXPECT_EQ(apps.opened().front().rfind("halcyra-test-beta", 0), 0u);
  m->popdown();

  // Two selected: no rename, no bookmark.
  select({"note.txt", "other.txt"});
  right_click(list, "other.txt");
  Halcyra::Test::drain_main_loop();
  m = menu();
  ASSERT_TRUE(m);
  shown = ViewTest::labels(*m);
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Add to Bookmarks"), shown.end());
  EXPECT_FALSE(view->get_action_group("selection")->get_action_enabled("rename"));
  EXPECT_FALSE(view->get_action_group("common")->get_action_enabled("bookmark"));
  m->popdown();
  // After a copy the folder menu offers to paste.
  view->get_action_group("common")->activate_action("copy");
  ASSERT_TRUE(run_until([&] { return window.services.clipboard->get_can_paste(); }));
  g_mkdir(at("into").c_str(), 0700);
  ASSERT_TRUE(run_until([&] { return shown_names().size() == 3; }));
  select({"into"});
  list.update_actions();
  EXPECT_TRUE(view->get_action_group("common")->get_action_enabled("paste_into"));
}

TEST_F(DirectoryViews, TheBackgroundMenuOffersNewSortAndShowAndUpTo32Templates) {
  const std::string templates = Glib::build_filename(Glib::get_home_dir(), "Templates");
  g_mkdir_with_parents(Glib::build_filename(templates, "Office").c_str(), 0700);
  for (int i = 0; i < 40; ++i) write_file(Glib::build_filename(templates, "t" + std::to_string(100 + i)), "");
  write_file(Glib::build_filename(Glib::get_user_config_dir(), "user-dirs.dirs"), "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
  g_reload_user_special_dirs_cache();
  auto& list = show<FM::ListView>();
  right_click(list, "");
  Gtk::Menu* m = menu();
  ASSERT_TRUE(m);
  auto shown = ViewTest::labels(*m);
  for (const char* entry : {"New >", "Sort by >", "Show Hidden Files", "Properties"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), entry), shown.end()) << entry;
  // A local folder offers no remote thumbnails.
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Show Remote Thumbnails"), shown.end());
  // The empty folder's menu carries its own style class.
  EXPECT_TRUE(m->get_style_context()->has_class("context-menu"));
  size_t files = 0;
  for (const auto& t : list.get_templates()) files += t->query_file_type() != Gio::FILE_TYPE_DIRECTORY;
  EXPECT_EQ(files, 32u);
  auto* new_menu = ViewTest::item(*m, "New")->get_submenu();
  ASSERT_TRUE(new_menu);
  auto entries = ViewTest::labels(*new_menu);
  EXPECT_EQ(entries, (std::vector<std::string>{"Folder", "Empty File", "Templates >"}));
  // The templates of a folder are offered under its name.
  auto* templates_menu = ViewTest::item(*new_menu, "Templates")->get_submenu();
  ASSERT_TRUE(templates_menu);
  entries = ViewTest::labels(*templates_menu);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& l) { return l.rfind("t1", 0) == 0; }), 32);
  // Creating from a template makes "Untitled NAME" in the folder. (Which 32 of the 40 are offered is
  // the order the folder is read in.)
  const std::string name = entries.front();
  ViewTest::item(*templates_menu, name)->activate();
  ASSERT_TRUE(run_until([&] { return Glib::file_test(at("Untitled " + name), Glib::FILE_TEST_EXISTS); }));
  // And "Folder" a new folder.
  ViewTest::item(*new_menu, "Folder")->activate();
  ASSERT_TRUE(run_until([&] { return shown_names().size() == 2; }));
}

}  // namespace
