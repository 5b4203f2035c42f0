/*
 * Drives a DynamicNotebook through its public calls and compares its tabs and signals with what is
 * expected. The cases cover inserting and switching, closing with and without restoring, the tab
 * bar's visibility, and moving tabs between notebooks or out of them. Tabs are shared pointers
 * that the cases hold on to, so a tab can still be examined or inserted again after it has left a
 * notebook. Handlers mostly record into local lists, and the order of the entries is part of what
 * is tested.
 */
#include "platform/obsidra/widgets/dynamic-notebook.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/main-loop.h"

namespace {

using Obsidra::Widgets::DynamicNotebook;
using Obsidra::Widgets::Tab;

class Notebook : public ::testing::Test {
 protected:
  // GTK has to be initialised here and not in SetUp: nb is a widget and a member, so it is
  // constructed before SetUp runs. The second call registers gtkmm's wrapper types, which gtk_init
  // alone does not do.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
  // A removed tab is kept until the next idle turn (a tab dragged to another notebook arrives there
  // later): the turn comes before the case ends, as it does in a program, so no tab outlives it.
  void TearDown() override { Halcyra::Test::drain_main_loop(); }
  // The page is managed, so the container it is put into takes it over and the case need not
  // delete it.
  std::shared_ptr<Tab> make_tab(const std::string& name) {
    auto* page = Gtk::make_managed<Gtk::Label>(name);
    return Tab::create(name, {}, *page);
  }
  // Reads the labels by index, so the result shows the order of the tabs as well as their
  // presence.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < nb.get_n_tabs(); ++i) out.push_back(nb.get_tab_by_index(i)->get_label());
    return out;
  }
  DynamicNotebook nb;
};

TEST_F(Notebook, InsertsSwitchesAndReportsTabs) {
  std::vector<std::string> events;
  nb.signal_tab_added().connect([&](std::shared_ptr<Tab> t) { events.push_back("added " + t->get_label()); });
  // The first switch has no old tab; it is written as "-", which makes the entry "switched ->a".
  nb.signal_tab_switched().connect([&](std::shared_ptr<Tab> old_tab, std::shared_ptr<Tab> new_tab) {
    events.push_back("switched " + (old_tab ? std::string(old_tab->get_label()) : std::string("-")) + ">" +
                     new_tab->get_label());
  });
  auto a = make_tab("a"), b = make_tab("b"), c = make_tab("c");
  EXPECT_EQ(nb.insert_tab(a, -1), 0);
  EXPECT_EQ(nb.insert_tab(b, -1), 1);
  // Position -1 appends, while 0 puts the tab in front: a, b, then c at 0 gives c, a, b.
  EXPECT_EQ(nb.insert_tab(c, 0), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"c", "a", "b"}));
  nb.set_current(b);
  EXPECT_EQ(nb.get_current(), b);
  // b is last, so next goes round to c at index 0, and previous goes round the other way, back to
  // b.
  nb.next_page();
  EXPECT_EQ(nb.get_current(), c) << "next wraps round";
  nb.previous_page();
  EXPECT_EQ(nb.get_current(), b);
  EXPECT_EQ(events[0], "added a");
  EXPECT_EQ(events[1], "switched ->a");
  EXPECT_EQ(events.back(), "switched c>b");
  EXPECT_EQ(a->get_notebook(), &nb);
}

TEST_F(Notebook, CloseAsksFirstAndKeepsRestorableTabsUpToTheMaximum) {
  nb.set_allow_restoring(true);
  nb.set_max_restorable_tabs(2);
  // Captured by reference: the handler refuses closes until the case sets this to true.
  bool allow = false;
  nb.signal_close_tab_requested().connect([&](std::shared_ptr<Tab>) { return allow; });
  std::vector<std::string> removed, dropped, restored;
  nb.signal_tab_removed().connect([&](std::shared_ptr<Tab> t) { removed.push_back(t->get_label()); });
  nb.signal_tab_restored().connect([&](Glib::ustring label, std::string data, Glib::RefPtr<Gio::Icon>) {
    restored.push_back(label + "=" + data);
  });
  std::vector<std::shared_ptr<Tab>> tabs;
  for (const char* n : {"a", "b", "c", "d", "plain"}) {
    tabs.push_back(make_tab(n));
    nb.insert_tab(tabs.back(), -1);
    if (std::string(n) != "plain") {
      tabs.back()->set_restore_data(std::string("key-") + n);
      // n is captured by value because the loop variable is gone by the time the callback runs.
      tabs.back()->dropped_callback = [&, n] { dropped.push_back(n); };
    }
  }
  tabs[0]->close();
  EXPECT_EQ(nb.get_n_tabs(), 5) << "a refused close keeps the tab";
  allow = true;
  // With room for two, closing c pushes out a and closing d pushes out b, so c and d remain.
  // "plain" has no restore data and takes no place.
  for (int i = 0; i < 5; ++i) tabs[i]->close();
  EXPECT_EQ(nb.get_n_tabs(), 0);
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b", "c", "d", "plain"}));
  // Only two are kept; the oldest went for good, each once; a tab without restore data is not kept.
  EXPECT_EQ(dropped, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(nb.get_closed_tabs().size(), 2u);
  EXPECT_TRUE(nb.get_restore_button().get_sensitive());
  // The last closed comes back first: d, then c. The third call finds nothing left and returns
  // false.
  EXPECT_TRUE(nb.restore_last_tab());
  EXPECT_TRUE(nb.restore_last_tab());
  EXPECT_FALSE(nb.restore_last_tab());
  // The signal carries the label, the data and the icon, not the tab, so these are what a handler
  // has to rebuild it from.
  EXPECT_EQ(restored, (std::vector<std::string>{"d=key-d", "c=key-c"}));
  EXPECT_EQ(dropped.size(), 2u) << "restored tabs are not dropped";
  EXPECT_FALSE(nb.get_restore_button().get_sensitive());
}

// A window closed with closed tabs kept for restoring: their items in the restore menu go with it.
TEST_F(Notebook, ClosedTabsKeptForRestoringGoWithTheNotebook) {
  nb.set_allow_restoring(true);
  nb.set_max_restorable_tabs(2);
  for (const char* n : {"a", "b"}) {
    auto t = make_tab(n);
    nb.insert_tab(t, -1);
    t->set_restore_data(n);
    t->close();
  }
  // Both are still kept when the case ends; the destruction of nb that follows is the rest of the
  // test.
  EXPECT_EQ(nb.get_closed_tabs().size(), 2u);
}

// Restoring is not switched on here, so the dropped callback has to come within close() itself and
// nothing may be kept.
TEST_F(Notebook, WithoutRestoringAClosedRestorableTabIsDroppedAtOnce) {
  int dropped = 0;
  auto t = make_tab("a");
  nb.insert_tab(t, -1);
  t->set_restore_data("1");
  t->dropped_callback = [&] { ++dropped; };
  t->close();
  EXPECT_EQ(dropped, 1);
  EXPECT_TRUE(nb.get_closed_tabs().empty());
}

TEST_F(Notebook, TabBarBehaviour) {
  nb.set_tab_bar_behavior(DynamicNotebook::TabBarBehavior::SINGLE);
  auto a = make_tab("a"), b = make_tab("b");
  nb.insert_tab(a, -1);
  // SINGLE hides the bar while there is one tab and shows it from the second on.
  EXPECT_FALSE(nb.get_notebook().get_show_tabs());
  nb.insert_tab(b, -1);
  EXPECT_TRUE(nb.get_notebook().get_show_tabs());
  nb.set_tab_bar_behavior(DynamicNotebook::TabBarBehavior::NEVER);
  EXPECT_FALSE(nb.get_notebook().get_show_tabs());
  nb.set_tab_bar_behavior(DynamicNotebook::TabBarBehavior::ALWAYS);
  // Back to one tab, where SINGLE would hide the bar: that it stays shown is due to ALWAYS.
  nb.remove_tab(b);
  EXPECT_TRUE(nb.get_notebook().get_show_tabs());
}

TEST_F(Notebook, TabsMoveBetweenNotebooksDuplicateAndDragOut) {
  DynamicNotebook other;
  nb.set_group_name("g");
  other.set_group_name("g");
  nb.set_allow_new_window(true);
  nb.set_allow_duplication(true);
  auto a = make_tab("a");
  nb.insert_tab(a, -1);
  std::shared_ptr<Tab> arrived;
  other.signal_tab_added().connect([&](std::shared_ptr<Tab> t) { arrived = t; });
  // A move is a removal followed by an insertion elsewhere; the same Tab object arrives, and its
  // notebook pointer follows.
  nb.remove_tab(a);
  EXPECT_EQ(nb.get_n_tabs(), 0);
  other.insert_tab(a, -1);
  EXPECT_EQ(arrived, a);
  EXPECT_EQ(a->get_notebook(), &other);
  // Moving is not closing: nothing kept for restoring.
  EXPECT_TRUE(nb.get_closed_tabs().empty());

  auto b = make_tab("b");
  nb.insert_tab(b, -1);
  std::shared_ptr<Tab> duplicated;
  nb.signal_tab_duplicated().connect([&](std::shared_ptr<Tab> t) { duplicated = t; });
  nb.duplicate(b);
  // The signal hands over the tab that was asked to be duplicated, not a copy of it.
  EXPECT_EQ(duplicated, b);
  EXPECT_TRUE(nb.get_notebook().get_tab_detachable(b->get_page()));

  // GTK asks for a window when a tab is dropped outside every notebook.
  std::string moved;
  nb.signal_tab_moved().connect([&](std::shared_ptr<Tab> t, int x, int y) {
    moved = t->get_label() + "@" + std::to_string(x) + "," + std::to_string(y);
  });
  GtkNotebook* made = nullptr;
  // Emitted by hand with a drop point of 120, 80. The answer is a null notebook, so GTK gets no
  // target and the program acts on tab_moved instead.
  g_signal_emit_by_name(nb.get_notebook().gobj(), "create-window", b->get_page().gobj(), 120, 80, &made);
  EXPECT_EQ(moved, "b@120,80");
  EXPECT_EQ(made, nullptr);
}

}  // namespace
