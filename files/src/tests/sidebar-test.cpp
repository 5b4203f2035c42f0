// The places sidebar of a window in this process, over a volume monitor of made-up drives, volumes
// and mounts: the rows and their order, device tooltips and free-space bars, a volume that appears,
// mounts when clicked and ejects from its button, drives that lose their media, bookmarks moved.
#include <algorithm>
#include <functional>

#include "common/task.h"
#include "files/src/tests/sidebar-fixture.h"
#include "files/src/view/cell-renderer-disk.h"
#include "files/src/view/view-container.h"
#include "platform/files-core/core/vindle-bookmark-list.h"

namespace {

using Halcyra::Test::cols;
using Halcyra::Test::FakeDevice;
using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;
using Sidebar = Halcyra::Test::Sidebar;

TEST_F(Sidebar, TheRowsComeInTheirOrderWithTheirPositionsAndTooltips) {
  write_bookmarks(uri("/a") + " Fish & <Chips>\n" + uri("/b") + "\n");
  auto stick_drive = volumes.add_drive({"Stick drive", ""});
  volumes.mount_now(volumes.add_volume({"Stick", uri("/stick")}, stick_drive));
  volumes.add_volume({"Unmounted of a drive", uri("/usb")}, stick_drive);
  volumes.add_drive({"Card reader", "", true, true, true, false});
  volumes.add_drive({"Automatic reader", "", true, true, true, true});
  volumes.add_volume({"Loose", uri("/usb")});
  volumes.add_mount({"Local mount", uri("/local")});
  volumes.add_mount({"Hidden mount", uri("/local")}, true);
  volumes.add_mount({"Remote", "ftp://example.invalid/"});
  open_window();

  ASSERT_EQ(rows(), (std::vector<std::string>{"Personal", "  Home", "  Fish & <Chips>", "  b", "  Trash", "Devices",
                                               "  File System", "  Stick", "  Unmounted of a drive", "  Card reader",
                                               "  Loose", "  Local mount", "Network", "  Remote",
                                               "  Entire Network"}));
  const auto index_of = [&](const char* name) { return unsigned((*row_named(name))[cols().index]); };
  EXPECT_EQ(index_of("Home"), 0u);
  EXPECT_EQ(index_of("Fish & <Chips>"), 1u);
  EXPECT_EQ(index_of("b"), 2u);
  EXPECT_EQ(index_of("Trash"), 3u);
  // A bookmark's tooltip is its path, as markup.
  EXPECT_EQ(Glib::ustring((*row_named("b"))[cols().tooltip]), root + "/b");
  // An unmounted volume without a drive is named in its tooltip; one of a drive is not; neither
  // offers the eject button, which a mounted one does.
  EXPECT_EQ(Glib::ustring((*row_named("Loose"))[cols().tooltip]), "Loose");
  EXPECT_EQ(Glib::ustring((*row_named("Unmounted of a drive"))[cols().tooltip]), "");
  EXPECT_FALSE((*row_named("Loose"))[cols().show_eject]);
  EXPECT_TRUE((*row_named("Stick"))[cols().show_eject]);
  EXPECT_TRUE(sidebar().has_place("file:///"));
  EXPECT_TRUE(sidebar().has_place(uri("/b")));

  // The free space of a mounted device comes later, into the tooltip and the bar.
  ASSERT_TRUE(run_until([&] { return guint64((*row_named("Stick"))[cols().disk_size]) != 0; }));
  const auto stick = *row_named("Stick");
  EXPECT_GT(guint64(stick[cols().free_space]), 0u);
  const Glib::ustring tooltip = stick[cols().tooltip];
  EXPECT_EQ(tooltip.raw().find(root + "/stick"), 0u) << tooltip;
  EXPECT_NE(tooltip.raw().find(" Free of "), std::string::npos) << tooltip;
  // The tab shows the folder of no place: nothing is selected.
  EXPECT_FALSE(sidebar().get_tree_view().get_selection()->get_selected());
}

// A refill before the devices' free space has come: the answers for the rows gone are dropped without
// a word, and the new rows get theirs.
TEST_F(Sidebar, FreeSpaceThatComesAfterARefillIsDroppedQuietly) {
  volumes.mount_now(volumes.add_volume({"Stick", uri("/stick")}));
  open_window();
  ASSERT_TRUE(run_until([&] { return Halcyra::spawned_task_count() == 0; }));
  LogCapture::clear();
  sidebar().reload();
  sidebar().reload();
  ASSERT_TRUE(run_until([&] {
    return Halcyra::spawned_task_count() == 0 && guint64((*row_named("Stick"))[cols().disk_size]) != 0;
  }));
  EXPECT_NE(Glib::ustring((*row_named("Stick"))[cols().tooltip]).raw().find(" Free of "), std::string::npos);
  for (const auto& line : LogCapture::own_warnings({"files"})) ADD_FAILURE() << line.message;
}

TEST_F(Sidebar, ACollapsedCategoryStaysCollapsedThroughARefill) {
  open_window();
  auto& tree = sidebar().get_tree_view();
  ASSERT_TRUE(tree.row_expanded(Gtk::TreeModel::Path("1")));
  tree.collapse_row(Gtk::TreeModel::Path("1"));
  EXPECT_FALSE(application->get_settings()->get_boolean("sidebar-cat-devices-expander"));
  volumes.add_volume({"New", uri("/usb")});
  ASSERT_TRUE(row_named("New"));
  EXPECT_FALSE(tree.row_expanded(Gtk::TreeModel::Path("1")));
  EXPECT_TRUE(tree.row_expanded(Gtk::TreeModel::Path("0")));
}

// A volume plugged in shows up; a click mounts it and opens it in the tab; its eject button ejects
// it with a spinner meanwhile, and the row goes.
TEST_F(Sidebar, AVolumeAppearsMountsWhenClickedAndEjectsFromItsButton) {
  open_window();
  ASSERT_FALSE(row_named("USB stick"));
  volumes.add_volume({"USB stick", uri("/usb")});
  ASSERT_TRUE(row_named("USB stick"));
  EXPECT_FALSE((*row_named("USB stick"))[cols().show_eject]);

  auto& tree = sidebar().get_tree_view();
  auto area = [&] {
    Gdk::Rectangle rect;
    tree.get_cell_area(store()->get_path(row_named("USB stick")), *tree.get_column(0), rect);
    return rect;
  };
  ASSERT_TRUE(laid_out("USB stick"));
  click(area().get_x() + area().get_width() / 3, area().get_y() + area().get_height() / 2);
  ASSERT_TRUE(run_until([&] {
    auto* tab = window->get_current_tab();
    return tab && tab->get_uri() == uri("/usb");
  }));
  // Mounted, it is the place shown: selected, with its eject button.
  ASSERT_TRUE(run_until([&] {
    auto selected = tree.get_selection()->get_selected();
    return selected && Glib::ustring((*selected)[cols().name]) == "USB stick" && (*selected)[cols().show_eject];
  }));
  EXPECT_EQ(Glib::ustring((*row_named("USB stick"))[cols().uri]), uri("/usb"));

  // The button sits at the end of the row.
  ASSERT_TRUE(laid_out("USB stick"));
  const Gdk::Rectangle before = area();
  click(before.get_x() + before.get_width() - 12, before.get_y() + before.get_height() / 2);
  EXPECT_TRUE(sidebar().is_ejecting_or_unmounting() || volumes.unmounts() == 1);
  ASSERT_TRUE(run_until([&] { return volumes.unmounts() == 1 && volumes.ejects() == 1; }));
  ASSERT_TRUE(run_until([&] { return !row_named("USB stick"); }));
  EXPECT_FALSE(sidebar().is_ejecting_or_unmounting());
  // The monitor is followed again afterwards.
  volumes.add_volume({"Another", uri("/usb")});
  EXPECT_TRUE(row_named("Another"));
}

// A click on a row's name opens its place; a click on the button of a row that can only be
// unmounted unmounts it.
TEST_F(Sidebar, TheUnmountButtonOfAMountWithoutAVolumeUnmountsIt) {
  volumes.add_mount({"Local mount", uri("/local"), false, true});
  open_window();
  auto& tree = sidebar().get_tree_view();
  Gdk::Rectangle rect;
  ASSERT_TRUE(laid_out("Local mount"));
  tree.get_cell_area(store()->get_path(row_named("Local mount")), *tree.get_column(0), rect);
  click(rect.get_x() + rect.get_width() - 12, rect.get_y() + rect.get_height() / 2);
  ASSERT_TRUE(run_until([&] { return volumes.unmounts() == 1 && !row_named("Local mount"); }));
  EXPECT_EQ(volumes.ejects(), 0);
}

// A drive whose media went is ejected when it reports the change, if it can be; one that still
// has media is left alone.
TEST_F(Sidebar, ADriveWithoutMediaIsEjectedWhenItChanges) {
  auto full = volumes.add_drive({"Full reader", ""});
  volumes.add_volume({"Card", uri("/usb")}, full);
  auto empty = volumes.add_drive({"Empty reader", ""});
  open_window();
  volumes.changed(full);
  volumes.changed(empty);
  ASSERT_TRUE(run_until([&] { return volumes.ejects() == 1; }));
  ASSERT_TRUE(run_until([&] { return !sidebar().is_ejecting_or_unmounting(); }));
  EXPECT_EQ(volumes.ejects(), 1);
  EXPECT_TRUE(row_named("Card"));
}

// Where a dragged bookmark lands: before or after another row, counted from 0 among the bookmarks.
TEST_F(Sidebar, ADraggedBookmarkMovesToWhereItIsDropped) {
  write_bookmarks(uri("/a") + "\n" + uri("/b") + "\n" + uri("/local") + "\n");
  open_window();
  auto& bookmarks = Vindle::BookmarkList::get_instance();
  auto order = [&] {
    std::string names;
    for (size_t i = 0; i < bookmarks.length(); ++i) names += Glib::path_get_basename(bookmarks.item_at(i)->get_location()->get_path());
    return names;
  };
  struct Case {
    const char* dragged;
    const char* target;
    Gtk::TreeViewDropPosition position;
    const char* order;
  };
  const Case cases[] = {
      {"local", "a", Gtk::TREE_VIEW_DROP_BEFORE, "localab"},  // the third before the first: 2 to 0
      {"local", "b", Gtk::TREE_VIEW_DROP_AFTER, "ablocal"},   // the first after the third: 0 to 2
      {"b", "Home", Gtk::TREE_VIEW_DROP_AFTER, "balocal"},    // after Home: the top
      {"b", "a", Gtk::TREE_VIEW_DROP_BEFORE, "balocal"},      // before the next one: where it is
      {"local", "Trash", Gtk::TREE_VIEW_DROP_BEFORE, "balocal"},
      {"a", "File System", Gtk::TREE_VIEW_DROP_AFTER, "balocal"},  // not among the personal places
  };
  Halcyra::Test::LogCapture::clear();
  for (const auto& c : cases) {
    sidebar().move_bookmark(row_named(c.dragged), row_named(c.target), c.position);
    EXPECT_EQ(order(), c.order) << c.dragged << " onto " << c.target;
  }
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Dropping before or after self - ignore", G_LOG_LEVEL_WARNING));
}

// The bar: nothing without a known free space, the fill growing with the used space, shorter by
// the right padding.
TEST_F(Sidebar, TheFreeSpaceBarShowsTheUsedShare) {
  EXPECT_EQ(Vindle::CellRendererDisk::fill_width(100, 0, 100, 100), 2);
  EXPECT_EQ(Vindle::CellRendererDisk::fill_width(100, 0, 0, 100), 100);
  EXPECT_EQ(Vindle::CellRendererDisk::fill_width(102, 28, 25, 100), 49);
  EXPECT_LE(Vindle::CellRendererDisk::fill_width(100, 28, 90, 100), 0);

  open_window();
  Gtk::Window holder;
  Gtk::Label widget("x");
  holder.add(widget);
  holder.show_all();
  ASSERT_TRUE(run_until([&] { return widget.get_realized(); }));
  Vindle::CellRendererDisk renderer;
  renderer.property_text() = "";
  const int width = 202, height = 20;
  auto draw = [&](guint64 free_space, guint64 size, int rpad) {
    renderer.set_free_space(free_space);
    renderer.set_disk_size(size);
    renderer.set_rpad(rpad);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height + 2);
    auto cr = Cairo::Context::create(surface);
    renderer.render(cr, widget, Gdk::Rectangle(0, 0, width, height), Gdk::Rectangle(0, 0, width, height),
                    Gtk::CellRendererState(0));
    surface->flush();
    // One line through the middle of the bar: the colour of each pixel.
    std::vector<guint32> line(width);
    const unsigned char* data = surface->get_data();
    for (int x = 0; x < width; ++x)
      line[x] = *reinterpret_cast<const guint32*>(data + (height - 1) * surface->get_stride() + 4 * x);
    return line;
  };
  const auto blank = draw(0, 100, 0);
  for (auto pixel : blank) EXPECT_EQ(pixel, 0u);
  // A quarter free: three quarters of the bar filled, one colour there and another after it.
  const auto quarter = draw(25, 100, 0);
  const int fill = Vindle::CellRendererDisk::fill_width(width - 2, 0, 25, 100);
  ASSERT_GT(fill, 100);
  EXPECT_NE(quarter[2 + fill / 2], 0u);
  EXPECT_NE(quarter[2 + fill / 2], quarter[2 + fill + 20]);
  EXPECT_NE(quarter[2 + fill + 20], 0u);
  // With the padding of a hidden eject button the bar stops short of the end.
  const auto padded = draw(25, 100, 28);
  EXPECT_EQ(padded[width - 10], 0u);
  EXPECT_NE(quarter[width - 10], 0u);
}

}  // namespace
