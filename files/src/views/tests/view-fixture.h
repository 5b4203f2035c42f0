#pragma once
// The views' cases: a real toplevel window of the test host showing a view of the case's folder.
#include <functional>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <string>
#include <vector>

#include "files/src/views/list-view.h"
#include "files/src/views/tests/view-test-host.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"

namespace ViewTest {

using Halcyra::Test::run_until;

// Counts the releases of buttons and of keys other than modifiers that reach the toolkit, so a case
// knows that the input xdotool sent has been handled.
class InputCounter {
 public:
  InputCounter() {
    gdk_event_handler_set(
        [](GdkEvent* event, gpointer self) {
          auto* counter = static_cast<InputCounter*>(self);
          if (event->type == GDK_BUTTON_RELEASE || (event->type == GDK_KEY_RELEASE && !event->key.is_modifier))
            ++counter->releases;
          gtk_main_do_event(event);
        },
        this, nullptr);
  }
  ~InputCounter() { gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr); }
  int releases = 0;
};

// Runs xdotool with `args` as a user's input, the main loop going on meanwhile, until it is done and
// `releases` more releases have been handled.
inline ::testing::AssertionResult xdo(InputCounter& counter, const std::vector<std::string>& args, int releases) {
  const int before = counter.releases;
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Halcyra::Test::ChildProcess xdotool(argv, {});
  // Its end is no event of the main loop: the loop looks again now and then.
  auto wake = Glib::signal_timeout().connect([] { return true; }, 10);
  const bool done = run_until([&] { return !xdotool.running() && counter.releases >= before + releases; }, 20000);
  wake.disconnect();
  if (!done)
    return ::testing::AssertionFailure() << "input not handled: xdotool " << args.front();
  Halcyra::Test::drain_main_loop();
  return ::testing::AssertionSuccess();
}

// Answers `dialog` from an idle, as a user does once it is up. A dialog destroyed first (with its
// window, at the end of the case) takes its answer along: the idle would reach it in a later case.
inline void answer_later(Gtk::Dialog& dialog, int response) {
  auto answer = Glib::signal_idle().connect([&dialog, response] {
    dialog.response(response);
    return false;
  });
  g_signal_connect_data(
      dialog.gobj(), "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer pending) { static_cast<sigc::connection*>(pending)->disconnect(); }),
      new sigc::connection(answer), +[](gpointer pending, GClosure*) { delete static_cast<sigc::connection*>(pending); },
      GConnectFlags(0));
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Halcyra::Test::LogCapture::install(true);
    root = Halcyra::Test::make_temp_subdir("folder");
  }
  void TearDown() override {
    for (auto& c : connections) c.disconnect();
    view.reset();
    slot.reset();
  }
  std::string at(const std::string& name) const { return Glib::build_filename(root, name); }

  // Shows `root` in a view of the kind asked for and waits for the folder to load; `made` sees the
  // view before it is shown.
  template <class View>
  View& show(const std::function<void(View&)>& made = {}) {
    slot = std::make_unique<ViewTest::Slot>(window, root);
    auto* v = new View(*slot);
    view.reset(v);
    if (made) made(*v);
    window.toplevel.add(*v);
    window.toplevel.show_all();
    bool loaded = false;
    connections.push_back(slot->get_view_directory()->signal_done_loading().connect([&] { loaded = true; }));
    slot->get_view_directory()->init();
    EXPECT_TRUE(run_until([&] { return loaded && v->get_inner_view()->get_mapped(); }));
    // The grid lays its items out later, on its own: nothing can be measured in it before.
    if (auto* grid = GTK_IS_ICON_VIEW(v->get_inner_view()->gobj()) ? GTK_ICON_VIEW(v->get_inner_view()->gobj()) : nullptr;
        grid && v->get_model()->top_level_count() > 0) {
      EXPECT_TRUE(run_until([&] {
        GtkTreePath *start = nullptr, *end = nullptr;
        const bool shown = gtk_icon_view_get_visible_range(grid, &start, &end);
        if (start) gtk_tree_path_free(start);
        if (end) gtk_tree_path_free(end);
        return shown;
      }));
    }
    Halcyra::Test::drain_main_loop();
    return *v;
  }
  std::vector<std::string> shown_names() {
    std::vector<std::string> names;
    for (const auto& row : view->get_model()->children()) {
      Glib::ustring name;
      row.get_value(FM::ListModel::FILENAME, name);
      names.push_back(name);
    }
    return names;
  }
  Gtk::TreeModel::Path path_of(const std::string& name) {
    int i = 0;
    for (const auto& n : shown_names()) {
      if (n == name) return Gtk::TreeModel::Path(std::to_string(i));
      ++i;
    }
    ADD_FAILURE() << name << " not shown";
    return {};
  }
  // A secondary click on the row of `name` (the blank part below the rows when empty) of a list view.
  void right_click(FM::ListView& list, const std::string& name) {
    Gtk::TreeView& tree = *list.get_tree_view();
    Gdk::Rectangle rect;
    int y = tree.get_bin_window()->get_height() - 5;
    int x = 40;
    if (!name.empty()) {
      tree.get_cell_area(path_of(name), *tree.get_column(0), rect);
      y = rect.get_y() + rect.get_height() / 2;
      x = rect.get_x() + 40;
    }
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(tree.get_bin_window()->gobj()));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 3;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  Gtk::Menu* menu() {
    Gtk::Menu* m = nullptr;
    run_until([&] { return (m = ViewTest::shown_menu(*view)) != nullptr; }, 5000);
    return m;
  }
  void select(const std::vector<std::string>& names) {
    auto* list = dynamic_cast<FM::ListView*>(view.get());
    ASSERT_TRUE(list);
    list->get_tree_view()->get_selection()->unselect_all();
    for (const auto& n : names) list->get_tree_view()->get_selection()->select(path_of(n));
  }
  void activate(const std::string& group, const std::string& action, const Glib::VariantBase& parameter = {}) {
    view->get_action_group(group)->activate_action(action, parameter);
  }

  std::string root;
  // The toolkit comes up before the window is made.
  bool gtk_ready = (Halcyra::Test::init_gtk(), true);
  ViewTest::Window window;
  std::unique_ptr<ViewTest::Slot> slot;
  std::unique_ptr<FM::AbstractDirectoryView> view;
  std::vector<sigc::connection> connections;
};

}  // namespace ViewTest
