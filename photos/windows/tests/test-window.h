/*
 * Writes the hook calls that a window makes on its pages into one shared journal, so that a test
 * can compare the order of a page switch with an expected list. A page builds its UI paths, action
 * and file name from the one name it is given. show_page drives a switch: the old page is told
 * that it is leaving and is unpacked, then the new one is packed, shown, made current and told
 * that it has arrived. The journal lives as long as the process, so entries stay until a test
 * clears them.
 */
#pragma once
// A small application window and two pages for the window tests: each page has its own UI file,
// action and injected menu items, and records what the window calls on it.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/layout.h>

#include <memory>
#include <string>
#include <vector>

#include "photos/commands/command-manager.h"
#include "photos/pages/page.h"
#include "photos/windows/app-window.h"

namespace PhotosWindowsTest {

// Every call of the pages and the window, in order, as "A:set_container" or "switched A>B".
inline std::vector<std::string>& journal() {
  // A static in an inline function is one object for the whole program, however many sources
  // include this header.
  static std::vector<std::string> calls;
  return calls;
}

class TestPage : public Page {
 public:
  // The name "A" gives "/ToolbarA", "/MenuA", "ActionA" and "test-a.ui".
  explicit TestPage(const std::string& name) : Page(name), name_(name) {
    init_toolbar("/Toolbar" + name);
    set_event_source(area);
    add(area);
  }
  void set_container(PageWindow& container) override {
    // Logged before the base call, so entries that the base call causes come after this one.
    journal().push_back(name_ + ":set_container");
    Page::set_container(container);
  }
  void clear_container() override {
    journal().push_back(name_ + ":clear_container");
    Page::clear_container();
  }
  // Null when the widget at that path is no Gtk::Menu.
  Gtk::Menu* menu() { return dynamic_cast<Gtk::Menu*>(get_page_ui_widget("/Menu" + name_)); }

  std::vector<guint> keys;
  int action_runs = 0;
  Gtk::Layout area;

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override {
    // Only the first letter counts, so names that begin alike share a UI file.
    files.push_back("test-" + std::string(1, char(g_ascii_tolower(name_[0]))) + ".ui");
  }
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override {
    // The callback holds a bare this: the page must outlive the action.
    entries.push_back({"Action" + name_, "", "Action " + name_, "", "", [this] { ++action_runs; }});
  }
  void init_collect_injection_groups(InjectionGroups& groups) override {
    if (name_ != "A") return;
    auto group = std::make_shared<InjectionGroup>("/MenuA/ExtrasPlaceholder");
    group->add_separator();
    group->add_menu_item("InjectedFullscreen", "CommonFullscreen");
    group->add_separator();
    groups.push_back(group);
  }
  void on_move_start(const Gdk::Rectangle&) override { journal().push_back(name_ + ":move_start"); }
  void on_move(const Gdk::Rectangle& r) override { journal().push_back(name_ + ":move " + std::to_string(r.get_x())); }
  void on_move_finished(const Gdk::Rectangle&) override { journal().push_back(name_ + ":move_finished"); }
  void on_resize_start(const Gdk::Rectangle&) override { journal().push_back(name_ + ":resize_start"); }
  void on_resize(const Gdk::Rectangle& r) override {
    journal().push_back(name_ + ":resize " + std::to_string(r.get_width()));
  }
  void on_resize_finished(const Gdk::Rectangle&) override { journal().push_back(name_ + ":resize_finished"); }
  // The page takes every plain "a" and "b".
  bool on_app_key_pressed(GdkEventKey* event) override {
    // Keys that are not taken are recorded too. The keyvals are lower-case, so a shifted A is
    // returned as unhandled.
    keys.push_back(event->keyval);
    return event->keyval == GDK_KEY_a || event->keyval == GDK_KEY_b;
  }

 private:
  std::string name_;
};

class TestWindow : public AppWindow {
 public:
  TestWindow() : AppWindow(Mode::LIBRARY) {
    construct_common();
    box.pack_start(entry, false, false);
    add(box);
    set_title("photos window test");
  }
  // Done here because box and entry still exist and virtual calls still reach the overrides of
  // this class, which they no longer do in the base destructor.
  ~TestWindow() override { clear_current_page(); }

  void on_fullscreen() override { ++fullscreen_runs; }
  std::string get_app_role() override { return "Test"; }
  void on_quit() override {}

  // The page becomes current in the order the library window uses.
  void show_page(TestPage& page) {
    if (Page* old = get_current_page()) {
      old->switching_from();
      // A GTK widget has one parent at a time, so the old page must leave the box before it can be
      // packed again.
      box.remove(*old);
    }
    box.pack_start(page, true, true);
    page.show_all();
    set_current_page(page);
    page.switched_to();
  }

  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Entry entry;
  int fullscreen_runs = 0;

 protected:
  void switched_pages(Page* old_page, Page* new_page) override {
    // A missing page is written as "-": showing A first reads "switched ->A".
    journal().push_back("switched " + (old_page ? old_page->get_page_name() : std::string("-")) + ">" +
                        (new_page ? new_page->get_page_name() : std::string("-")));
    AppWindow::switched_pages(old_page, new_page);
  }
};

// A command that counts how often it ran each way.
class CountingCommand : public Command {
 public:
  explicit CountingCommand(const std::string& name) : Command(name, name) {}
  void execute() override { ++executed; }
  void undo() override { ++undone; }
  int executed = 0, undone = 0;
};

}  // namespace PhotosWindowsTest
