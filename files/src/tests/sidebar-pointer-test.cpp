// The places sidebar where the pointer, grabs and the keyboard focus matter, on a display of its own:
// a row's tooltip and folders dropped between bookmarks (the pointer moved by the X server's test
// extension as a person moves it), the context menu (a grab) and renaming in place (an entry that
// gives up when its window loses the focus).
#include <glibmm/spawn.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <functional>

#include "files/src/tests/sidebar-fixture.h"
#include "platform/files-core/core/vindle-bookmark-list.h"

namespace {

using Halcyra::Test::cols;
using Halcyra::Test::run_until;

class SidebarPointer : public Halcyra::Test::Sidebar {
 protected:
  // A row's middle on the screen; `dy` moves away from the middle.
  std::pair<int, int> on_screen(const std::string& name, int dy = 0) {
    auto& tree = sidebar().get_tree_view();
    Gdk::Rectangle rect;
    tree.get_cell_area(store()->get_path(row_named(name)), *tree.get_column(0), rect);
    int x = 0, y = 0;
    tree.get_bin_window()->get_origin(x, y);
    return {x + rect.get_x() + rect.get_width() / 2, y + rect.get_y() + rect.get_height() / 2 + dy};
  }
  // Runs xdotool with `steps` while the main loop goes on; true once it ended well.
  bool pointer(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    Glib::Pid pid = 0;
    Glib::spawn_async("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD, Glib::SlotSpawnChildSetup(), &pid);
    bool done = false;
    int status = -1;
    auto watch = Glib::signal_child_watch().connect(
        [&](Glib::Pid, int child_status) {
          status = child_status;
          done = true;
        },
        pid);
    const bool ended = run_until([&] { return done; });
    watch.disconnect();
    return ended && status == 0;
  }
  // The text of the tooltip shown, or nothing.
  static std::string tooltip_shown() {
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWidget* window = GTK_WIDGET(l->data);
      if (std::string(G_OBJECT_TYPE_NAME(window)) != "GtkTooltipWindow" || !gtk_widget_get_visible(window)) continue;
      std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) text = gtk_label_get_text(GTK_LABEL(widget));
        if (GTK_IS_CONTAINER(widget)) gtk_container_foreach(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer walker) {
            (*static_cast<std::function<void(GtkWidget*)>*>(walker))(child);
          }, &walk);
      };
      walk(window);
    }
    g_list_free(windows);
    return text;
  }
};

TEST_F(SidebarPointer, ARowShowsItsTooltipUnderThePointer) {
  write_bookmarks(uri("/a") + " A & B\n");
  open_window();
  ASSERT_TRUE(laid_out("A & B"));
  auto [x, y] = on_screen("A & B");
  ASSERT_TRUE(pointer({"mousemove", std::to_string(x), std::to_string(y)}));
  ASSERT_TRUE(run_until([&] { return tooltip_shown() == root + "/a"; })) << tooltip_shown();
  // Onto another row, as a hand moves: in small steps. The step that leaves the row hides its tooltip,
  // and only a move after it brings the next one; so the next step waits for the first to be taken (the
  // display would merge two moves still queued into one).
  std::tie(x, y) = on_screen("Home");
  ASSERT_TRUE(pointer({"mousemove", std::to_string(x), std::to_string(y - 2)}));
  ASSERT_TRUE(run_until([&] { return tooltip_shown() != root + "/a"; })) << tooltip_shown();
  ASSERT_TRUE(pointer({"mousemove", std::to_string(x), std::to_string(y)}));
  ASSERT_TRUE(run_until([&] { return tooltip_shown() == "Open your personal folder"; })) << tooltip_shown();
}

// Two folders dragged from elsewhere in the program onto the lower edge of the first bookmark
// become bookmarks after it; one already in the sidebar is left out.
TEST_F(SidebarPointer, FoldersDroppedBetweenBookmarksAreAddedThere) {
  write_bookmarks(uri("/a") + "\n" + uri("/b") + "\n");
  open_window();
  Gtk::Window source;
  Gtk::Button button("Folders");
  source.add(button);
  source.move(700, 400);
  source.set_default_size(120, 60);
  button.drag_source_set({Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), 0)}, Gdk::BUTTON1_MASK,
                         Gdk::ACTION_COPY | Gdk::ACTION_MOVE | Gdk::ACTION_LINK);
  // A plain file among them is no place: it is left out, as a folder already there is.
  Glib::file_set_contents(root + "/plain.txt", "not a folder");
  button.signal_drag_data_get().connect(
      [&](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        data.set_uris({uri("/usb"), uri("/plain.txt"), uri("/stick"), uri("/b")});
      });
  source.show_all();
  ASSERT_TRUE(run_until([&] { return button.get_mapped(); }));
  ASSERT_TRUE(laid_out("a"));
  int sx = 0, sy = 0;
  button.get_window()->get_origin(sx, sy);
  const auto allocation = button.get_allocation();
  sx += allocation.get_x() + allocation.get_width() / 2;
  sy += allocation.get_y() + allocation.get_height() / 2;
  Gdk::Rectangle rect;
  sidebar().get_tree_view().get_cell_area(store()->get_path(row_named("a")), *sidebar().get_tree_view().get_column(0),
                                          rect);
  const auto [tx, ty] = on_screen("a", rect.get_height() / 2 - 2);
  // Each step waits for the program to have taken the one before, however slow it runs: the press
  // and a move past the drag threshold begin the drag; the moves onto the bookmark's lower edge reach
  // the sidebar (seen by a hook on every drag motion, whoever handles it); only then the release.
  bool began = false;
  button.signal_drag_begin().connect([&](const Glib::RefPtr<Gdk::DragContext>&) { began = true; });
  ASSERT_TRUE(pointer({"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", "1", "mousemove",
                       std::to_string(sx + 20), std::to_string(sy)}));
  ASSERT_TRUE(run_until([&] { return began; }));
  struct Motion {
    GtkWidget* tree;
    int x = -1, y = -1;
  } motion{GTK_WIDGET(sidebar().get_tree_view().gobj())};
  const guint signal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* seen = static_cast<Motion*>(data);
        if (g_value_get_object(&values[0]) != seen->tree) return TRUE;
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(seen->tree), &ox, &oy);
        seen->x = ox + g_value_get_int(&values[2]);
        seen->y = oy + g_value_get_int(&values[3]);
        return TRUE;
      },
      &motion, nullptr);
  std::vector<std::string> steps;
  for (int step = 1; step <= 8; ++step)
    steps.insert(steps.end(), {"mousemove", std::to_string(sx + 20 + (tx - sx - 20) * step / 8),
                               std::to_string(sy + (ty - sy) * step / 8)});
  steps.insert(steps.end(), {"mousemove", std::to_string(tx), std::to_string(ty + 1)});
  ASSERT_TRUE(pointer(steps));
  const bool reached = run_until([&] { return motion.x == tx && motion.y == ty + 1; });
  g_signal_remove_emission_hook(signal, hook);
  ASSERT_TRUE(reached) << motion.x << "," << motion.y << " for " << tx << "," << ty + 1;
  ASSERT_TRUE(pointer({"mouseup", "1"}));
  auto& bookmarks = Vindle::BookmarkList::get_instance();
  ASSERT_TRUE(run_until([&] { return bookmarks.length() >= 4; })) << bookmarks.length();
  Halcyra::Test::drain_main_loop();
  std::vector<std::string> uris;
  for (size_t i = 0; i < bookmarks.length(); ++i) uris.push_back(bookmarks.item_at(i)->get_uri());
  EXPECT_EQ(uris, (std::vector<std::string>{uri("/a"), uri("/stick"), uri("/usb"), uri("/b")}));
  EXPECT_TRUE(row_named("usb") && row_named("stick"));
  EXPECT_FALSE(row_named("plain.txt"));
}

// The context menu offers what the row under the pointer can do.
TEST_F(SidebarPointer, TheContextMenuOffersWhatTheRowCanDo) {
  write_bookmarks(uri("/a") + "\n");
  volumes.mount_now(volumes.add_volume({"Stick", uri("/stick")}));
  volumes.add_volume({"Unmounted", uri("/usb")});
  open_window();
  auto& tree = sidebar().get_tree_view();
  // The items shown, with "(off)" after those that cannot be chosen.
  // With `choose`, the item of that label is chosen before the menu goes.
  auto menu_for = [&](const std::string& name, const std::string& choose = {}) {
    EXPECT_TRUE(laid_out(name));
    Gdk::Rectangle rect;
    tree.get_cell_area(store()->get_path(row_named(name)), *tree.get_column(0), rect);
    GdkWindow* bin = tree.get_bin_window()->gobj();
    Halcyra::Test::send_button(bin, GDK_BUTTON_PRESS, rect.get_x() + 20, rect.get_y() + rect.get_height() / 2, 3);
    Halcyra::Test::send_button(bin, GDK_BUTTON_RELEASE, rect.get_x() + 20, rect.get_y() + rect.get_height() / 2, 3);
    std::vector<std::string> items;
    GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(tree.gobj()));
    EXPECT_TRUE(menus != nullptr);
    if (!menus) return items;
    GtkMenu* menu = GTK_MENU(menus->data);
    EXPECT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next) {
      GtkWidget* item = GTK_WIDGET(l->data);
      if (!gtk_widget_get_visible(item)) continue;
      const char* label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
      items.push_back(std::string(label ? label : "") + (gtk_widget_get_sensitive(item) ? "" : " (off)"));
      if (!choose.empty() && label && choose == label) gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
    g_list_free(children);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    run_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); });
    return items;
  };
  using Items = std::vector<std::string>;
  EXPECT_EQ(menu_for("a"), (Items{"Open", "Open in New _Tab", "Open in New _Window", "-", "Remove", "Rename"}));
  EXPECT_EQ(menu_for("Trash"),
            (Items{"Open", "Open in New _Tab", "Open in New _Window", "-", "Empty _Trash (off)"}));
  // A volume that can be unmounted and ejected offers only the unmount.
  EXPECT_EQ(menu_for("Stick"),
            (Items{"Open", "Open in New _Tab", "Open in New _Window", "-", "_Unmount", "Properties"}));
  // Not mounted, it can be mounted, or ejected as it is.
  EXPECT_EQ(menu_for("Unmounted"),
            (Items{"Open", "Open in New _Tab", "Open in New _Window", "-", "_Mount", "_Eject", "Properties"}));
  // The root file system's usage, and a mounted volume's in the disk dialog over the window.
  EXPECT_EQ(menu_for("File System"), (Items{"Open", "Open in New _Tab", "Open in New _Window", "Properties"}));
  menu_for("Stick", "Properties");
  auto disk_dialog = [] {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w->get_title() == "Disk Properties" && w->get_visible()) return w;
    return static_cast<Gtk::Window*>(nullptr);
  };
  ASSERT_TRUE(run_until([&] { return disk_dialog() != nullptr; }));
  EXPECT_EQ(disk_dialog()->get_transient_for(), window.get());
}

// F2 on a bookmark edits its name in place; the new name is written where GTK's own places list
// reads it. F2 on another place does nothing.
TEST_F(SidebarPointer, ABookmarkRenamedInPlaceIsWhatGtkReadsBack) {
  write_bookmarks(uri("/a") + "\n" + uri("/b") + "\n");
  open_window();
  auto& tree = sidebar().get_tree_view();
  tree.grab_focus();
  tree.get_selection()->select(row_named("Home"));
  Halcyra::Test::press_key(*window, GDK_KEY_F2);
  EXPECT_FALSE(sidebar().is_renaming());

  tree.get_selection()->select(row_named("b"));
  Halcyra::Test::press_key(*window, GDK_KEY_F2);
  ASSERT_TRUE(sidebar().is_renaming());
  ASSERT_TRUE(run_until([&] { return dynamic_cast<Gtk::Entry*>(window->get_focus()) != nullptr; }));
  Halcyra::Test::press_key(*window, GDK_KEY_a, GDK_CONTROL_MASK);
  Halcyra::Test::type_text(*window, "Second place");
  Halcyra::Test::press_key(*window, GDK_KEY_Return);
  ASSERT_TRUE(run_until([&] { return bool(row_named("Second place")); }));
  EXPECT_FALSE(sidebar().is_renaming());

  // GTK's places list, as its file chooser shows it.
  GtkWidget* places = gtk_places_sidebar_new();
  g_object_ref_sink(places);
  std::vector<std::pair<std::string, std::string>> seen;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LIST_BOX_ROW(widget) && g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "uri")) {
      gchar *label = nullptr, *row_uri = nullptr;
      g_object_get(widget, "label", &label, "uri", &row_uri, nullptr);
      if (label && row_uri) seen.emplace_back(row_uri, label);
      g_free(label);
      g_free(row_uri);
    }
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* l = children; l; l = l->next) walk(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  };
  ASSERT_TRUE(run_until([&] {
    seen.clear();
    walk(places);
    // The places list adds each bookmark's row once its file is queried, so the rows come in one by one.
    return std::find(seen.begin(), seen.end(), std::make_pair(uri("/a"), std::string("a"))) != seen.end() &&
           std::find(seen.begin(), seen.end(), std::make_pair(uri("/b"), std::string("Second place"))) != seen.end();
  }));
  const auto a = std::find(seen.begin(), seen.end(), std::make_pair(uri("/a"), std::string("a")));
  const auto b = std::find(seen.begin(), seen.end(), std::make_pair(uri("/b"), std::string("Second place")));
  EXPECT_LT(a, b);
  gtk_widget_destroy(places);
  g_object_unref(places);

  // Escape leaves a name as it was.
  tree.grab_focus();
  tree.get_selection()->select(row_named("a"));
  Halcyra::Test::press_key(*window, GDK_KEY_F2);
  ASSERT_TRUE(run_until([&] { return dynamic_cast<Gtk::Entry*>(window->get_focus()) != nullptr; }));
  Halcyra::Test::type_text(*window, "zzz");
  Halcyra::Test::press_key(*window, GDK_KEY_Escape);
  ASSERT_TRUE(run_until([&] { return !sidebar().is_renaming(); }));
  EXPECT_EQ(Vindle::BookmarkList::get_instance().item_at(0)->get_label(), "a");
  EXPECT_FALSE(Vindle::BookmarkList::get_instance().item_at(0)->has_custom_label());
}

}  // namespace
