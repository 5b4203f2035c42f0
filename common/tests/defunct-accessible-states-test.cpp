#include "common/gtk/defunct-accessible-states.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/log-capture.h"

namespace {

struct Read {
  bool has_states;
  bool defunct;
};

// What a reader holding a widget's accessible learns of its states, while the widget lives and after.
std::pair<Read, Read> read_states(GtkWidget* widget) {
  g_object_ref_sink(widget);
  AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget)));
  auto read = [&] {
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    Read r{states != nullptr, states && atk_state_set_contains_state(states, ATK_STATE_DEFUNCT)};
    if (states) g_object_unref(states);
    return r;
  };
  const Read alive = read();
  gtk_widget_destroy(widget);
  g_object_unref(widget);
  const Read gone = read();
  g_object_unref(accessible);
  return {alive, gone};
}

TEST(DefunctAccessibleStates, AGoneWidgetsAccessibleStillAnswersItsStatesAsDefunct) {
  gtk_init(nullptr, nullptr);
  Halcyra::Test::LogCapture::install(true);
  Halcyra::Gtk::mend_defunct_accessible_states();
  Halcyra::Gtk::mend_defunct_accessible_states();
  const std::pair<const char*, std::function<GtkWidget*()>> kinds[] = {
      {"label", [] { return gtk_label_new("Name"); }},
      {"button", [] { return gtk_button_new_with_label("Name"); }},
      {"toggle button", [] { return gtk_toggle_button_new_with_label("Name"); }},
      {"menu button", [] { return gtk_menu_button_new(); }},
      {"check button", [] { return gtk_check_button_new_with_label("Name"); }},
      {"link button", [] { return gtk_link_button_new("https://example.com/"); }},
      {"window", [] { return gtk_window_new(GTK_WINDOW_TOPLEVEL); }},
      {"entry", [] { return gtk_entry_new(); }},
      {"search entry", [] { return gtk_search_entry_new(); }},
      {"spin button", [] { return gtk_spin_button_new_with_range(0, 10, 1); }},
      {"check menu item", [] { return gtk_check_menu_item_new_with_label("Name"); }},
      {"radio menu item", [] { return gtk_radio_menu_item_new_with_label(nullptr, "Name"); }},
      {"expander", [] { return gtk_expander_new("Name"); }},
      {"popover", [] { return gtk_popover_new(nullptr); }},
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    const auto [alive, gone] = read_states(make());
    EXPECT_TRUE(alive.has_states);
    EXPECT_FALSE(alive.defunct);
    EXPECT_TRUE(gone.has_states);
    EXPECT_TRUE(gone.defunct);
    EXPECT_TRUE(Halcyra::Test::LogCapture::own_warnings().empty())
        << Halcyra::Test::LogCapture::own_warnings().front().message;
  }
}

// A reader is told that a closed tab's page is gone and asks its name then, as the bridge does: the
// page has none left, and nothing is logged.
TEST(DefunctAccessibleStates, AClosedTabsPageIsAskedItsNameWithoutACritical) {
  gtk_init(nullptr, nullptr);
  Halcyra::Test::LogCapture::install(true);
  Halcyra::Gtk::mend_defunct_accessible_states();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(window), notebook);
  for (const char* name : {"First", "Second"})
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_label_new(name), gtk_label_new(name));
  gtk_widget_show_all(window);
  AtkObject* page = atk_object_ref_accessible_child(gtk_widget_get_accessible(notebook), 0);
  ASSERT_TRUE(page);
  EXPECT_STREQ(atk_object_get_name(page), "First");
  std::string asked = "not asked";
  auto on_state = +[](AtkObject* object, const gchar*, gboolean, gpointer out) {
    const gchar* name = atk_object_get_name(object);
    *static_cast<std::string*>(out) = name ? name : "";
  };
  g_signal_connect(page, "state-change", G_CALLBACK(on_state), &asked);
  gtk_notebook_remove_page(GTK_NOTEBOOK(notebook), 0);
  EXPECT_EQ(asked, "");
  EXPECT_TRUE(Halcyra::Test::LogCapture::own_warnings().empty())
      << Halcyra::Test::LogCapture::own_warnings().front().message;
  g_object_unref(page);
  gtk_widget_destroy(window);
}

// The bridge can keep a closed window's accessible in its table with no watch on it, and drop its own
// lease on it later: the accessible stays an object past that, answering as a defunct one.
TEST(DefunctAccessibleStates, AClosedWindowsAccessibleOutlivesTheBridgesLeaseOnIt) {
  gtk_init(nullptr, nullptr);
  Halcyra::Gtk::mend_defunct_accessible_states();
  for (const bool hidden_first : {false, true}) {
    SCOPED_TRACE(hidden_first ? "hidden, then destroyed" : "destroyed while shown");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    AtkObject* lease = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(window)));
    gpointer alive = lease;
    g_object_add_weak_pointer(G_OBJECT(lease), &alive);
    if (hidden_first) gtk_widget_hide(window);
    gtk_widget_destroy(window);
    g_object_unref(lease);
    ASSERT_TRUE(alive);
    AtkStateSet* states = atk_object_ref_state_set(ATK_OBJECT(alive));
    EXPECT_TRUE(states && atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    if (states) g_object_unref(states);
    g_object_remove_weak_pointer(G_OBJECT(alive), &alive);
  }
}

// The bridge removes its key listener while the toolkit hands it a key press (its answer runs the main
// loop, during which a reader comes or goes): the toolkit's walk over its listeners goes on unharmed,
// and the listeners removed are called no more once that key press is done.
TEST(KeyListenerRemoval, AListenerRemovedWhileAKeyPressIsHandedOutGoesOnceThePressIsDone) {
  gtk_init(nullptr, nullptr);
  Halcyra::Gtk::mend_key_listener_removal();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  ASSERT_TRUE(gtk_widget_get_realized(window));
  struct Listeners {
    guint first = 0, second = 0;
    int first_calls = 0, second_calls = 0;
  } listeners;
  listeners.first = atk_add_key_event_listener(
      +[](AtkKeyEventStruct*, gpointer data) -> gint {
        auto* l = static_cast<Listeners*>(data);
        ++l->first_calls;
        // Both go, this one and the one after it in the walk.
        atk_remove_key_event_listener(l->first);
        atk_remove_key_event_listener(l->second);
        return FALSE;
      },
      &listeners);
  listeners.second = atk_add_key_event_listener(
      +[](AtkKeyEventStruct*, gpointer data) -> gint {
        ++static_cast<Listeners*>(data)->second_calls;
        return FALSE;
      },
      &listeners);
  const auto press = [&] {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_a;
    event->key.string = g_strdup("a");
    event->key.length = 1;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  press();
  EXPECT_EQ(listeners.first_calls, 1);
  EXPECT_EQ(listeners.second_calls, 1) << "the walk stopped short";
  // The removals wait for the press to be done, then for a turn of the main loop: each turn may be
  // theirs (a guard wakes the loop should nothing be pending).
  const guint guard = g_timeout_add(100, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool gone = false;
  for (const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC; !gone && g_get_monotonic_time() < end;) {
    g_main_context_iteration(nullptr, TRUE);
    const int before = listeners.first_calls + listeners.second_calls;
    press();
    gone = listeners.first_calls + listeners.second_calls == before;
  }
  g_source_remove(guard);
  EXPECT_TRUE(gone) << "still called after the press: " << listeners.first_calls << " and " << listeners.second_calls;
  gtk_widget_destroy(window);
}

}  // namespace
