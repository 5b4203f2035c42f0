// The drop handler in a real window: the ask menu and what each of its items does, plain file
// drops and web links.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "platform/files-core/core/vindle-undo-manager.h"
#include "platform/files-core/gtk/vindle-dnd-handler.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"

using Halcyra::Test::run_until;

namespace {

std::vector<std::string> item_labels(Gtk::Menu* menu) {
  std::vector<std::string> out;
  for (auto* child : menu->get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) {
      if (!item->get_label().empty()) out.push_back(item->get_label());
    }
  return out;
}

Gtk::MenuItem* item_named(Gtk::Menu* menu, const std::string& label) {
  for (auto* child : menu->get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child))
      if (item->get_label() == label) return item;
  return nullptr;
}

bool exists(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); }

// A drop as a view makes it, with the action taken written to `taken`.
Halcyra::Task<void> drop(Vindle::DndHandler* handler, Gtk::Window* window, Glib::RefPtr<GOF::File> target,
                         std::vector<Glib::RefPtr<Gio::File>> files, int actions,
                         std::optional<GdkDragAction>* taken, Vindle::FileOperations::DoneCallback done) {
  *taken = co_await handler->handle_file_drag_actions(window, window, nullptr, target, files, actions,
                                                      GDK_ACTION_ASK, GDK_CURRENT_TIME, std::move(done));
}

// GTK is set up before the fixture's window is made.
struct GtkInit {
  GtkInit() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
};

class Dnd : public ::testing::Test {
 protected:
  void SetUp() override {
    window.set_default_size(300, 200);
    window.show_all();
    run_until([&] { return window.get_realized(); });
  }
  void TearDown() override { Vindle::UndoManager::reset_for_tests(); }
  GtkInit gtk;
  Gtk::Window window;
  Vindle::DndHandler handler;
};

}  // namespace

TEST_F(Dnd, TheAskMenuOffersThePossibleActionsAndItsChoiceIsCarriedOut) {
  struct Case {
    std::string choose;
    GdkDragAction expect;
    bool source_stays, dest_exists;
  } cases[] = {{"_Move Here", GDK_ACTION_MOVE, false, true},
               {"_Copy Here", GDK_ACTION_COPY, true, true},
               {"_Link Here", GDK_ACTION_LINK, true, true},
               {"Cancel", static_cast<GdkDragAction>(0), true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choose);
    std::string src = FilesCoreTest::make_folder("src"), dst = FilesCoreTest::make_folder("dst");
    FilesCoreTest::write_file(src + "/f.txt", "f");
    std::optional<GdkDragAction> taken;
    bool done = false;
    Halcyra::spawn(drop(&handler, &window, GOF::File::get(Gio::File::create_for_path(dst)),
                        {Gio::File::create_for_path(src + "/f.txt")},
                        GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK, &taken,
                        [&done](const auto&) { done = true; }));
    ASSERT_TRUE(run_until([&] { return handler.get_ask_menu() != nullptr; }));
    Gtk::Menu* menu = handler.get_ask_menu();
    EXPECT_EQ(item_labels(menu),
              (std::vector<std::string>{"_Move Here", "_Copy Here", "_Link Here", "Cancel"}));
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->gobj()), GTK_WIDGET(item_named(menu, c.choose)->gobj()),
                                 TRUE);
    ASSERT_TRUE(run_until([&] { return taken.has_value(); }));
    EXPECT_EQ(*taken, c.expect);
    EXPECT_EQ(handler.get_ask_menu(), nullptr);
    if (c.dest_exists) {
      ASSERT_TRUE(run_until([&] { return done; }));
    }
    EXPECT_EQ(exists(src + "/f.txt"), c.source_stays);
    EXPECT_EQ(exists(dst + "/f.txt"), c.dest_exists);
  }
}

TEST_F(Dnd, OnlyMovingIsOfferedForTheTrashAndADismissedMenuDoesNothing) {
  std::optional<GdkDragAction> taken;
  Halcyra::spawn(drop(&handler, &window, GOF::File::get(Gio::File::create_for_uri("trash:///")),
                      {Gio::File::create_for_path("/nonexistent")}, GDK_ACTION_COPY | GDK_ACTION_MOVE, &taken,
                      {}));
  ASSERT_TRUE(run_until([&] { return handler.get_ask_menu() != nullptr; }));
  EXPECT_EQ(item_labels(handler.get_ask_menu()), (std::vector<std::string>{"_Move Here", "Cancel"}));
  gtk_menu_shell_cancel(GTK_MENU_SHELL(handler.get_ask_menu()->gobj()));  // Escape
  ASSERT_TRUE(run_until([&] { return taken.has_value(); }));
  EXPECT_EQ(*taken, 0);
}

TEST_F(Dnd, ASuggestedCopyDropsWithoutAskingAndAWebLinkBecomesALinkFile) {
  std::string src = FilesCoreTest::make_folder("src"), dst = FilesCoreTest::make_folder("dst");
  FilesCoreTest::write_file(src + "/a", "a");
  auto target = GOF::File::get(Gio::File::create_for_path(dst));
  bool done = false;
  auto taken = Halcyra::Test::run_task(handler.handle_file_drag_actions(
      &window, &window, nullptr, target, {Gio::File::create_for_path(src + "/a")}, GDK_ACTION_COPY,
      GDK_ACTION_COPY, 0, [&](const auto&) { done = true; }));
  EXPECT_EQ(taken, GDK_ACTION_COPY);
  EXPECT_EQ(handler.get_ask_menu(), nullptr);
  ASSERT_TRUE(run_until([&] { return done; }));
  EXPECT_TRUE(exists(dst + "/a"));

  done = false;
  ASSERT_TRUE(
      handler.create_web_link(target, "https://example.org/\nExample", [&](const auto&) { done = true; }));
  ASSERT_TRUE(run_until([&] { return done; }));
  GKeyFile* key = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(key, (dst + "/Example.desktop").c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* url = g_key_file_get_string(key, "Desktop Entry", "URL", nullptr);
  EXPECT_STREQ(url, "https://example.org/");
  g_free(url);
  g_key_file_free(key);
  EXPECT_FALSE(handler.create_web_link(target, "not a link"));
}
