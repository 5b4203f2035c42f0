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
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    const auto [alive, gone] = read_states(make());
    EXPECT_TRUE(alive.has_states);
    EXPECT_FALSE(alive.defunct);
    EXPECT_TRUE(gone.has_states);
    EXPECT_TRUE(gone.defunct);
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

}  // namespace
