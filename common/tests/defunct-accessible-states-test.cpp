#include "common/gtk/defunct-accessible-states.h"

#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
