#pragma once
// Answers the next message dialog the program raises as a user does: when it maps, reads its title,
// text and buttons, then presses the button with the given label from the keyboard, or closes the
// window as the window manager does when the label is empty.
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/gtk-input.h"

namespace PhotosDialogsTest {

struct Shown {
  std::string title;
  std::vector<std::string> buttons;
  std::vector<std::string> visible_buttons;
  std::string text;  // the visible labels' texts as drawn, joined by "|"
};

inline void read_widgets(Gtk::Widget& widget, Shown& shown) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    shown.buttons.push_back(button->get_label());
    if (button->get_visible()) shown.visible_buttons.push_back(button->get_label());
  } else if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (label->get_visible() && !label->get_text().empty())
      shown.text += (shown.text.empty() ? "" : "|") + std::string(label->get_text());
  } else if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) read_widgets(*child, shown);
  }
}

inline void answer(Gtk::MessageDialog& dialog, Shown& shown, const std::string& label) {
  read_widgets(dialog, shown);
  shown.title = dialog.get_title();
  if (label.empty()) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(dialog.get_window()->gobj()));
    gtk_main_do_event(event);
    gdk_event_free(event);
    return;
  }
  for (Gtk::Widget* child : dialog.get_action_area()->get_children())
    if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label) {
      button->grab_focus();
      Halcyra::Test::press_key(dialog, GDK_KEY_Return);
      return;
    }
}

// Arms answers for the next message dialogs that map, one label each, in order; `record` gives the
// place to read the n-th dialog into.
inline void answer_dialogs(std::vector<std::string> labels, std::function<Shown&(size_t)> record) {
  struct Pending {
    std::vector<std::string> labels;
    std::function<Shown&(size_t)> record;
    size_t next = 0;
  };
  auto hook = [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
    auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (!GTK_IS_MESSAGE_DIALOG(widget)) return TRUE;
    auto* pending = static_cast<Pending*>(data);
    auto* dialog = dynamic_cast<Gtk::MessageDialog*>(Glib::wrap(widget));
    Shown* shown = &pending->record(pending->next);
    // Once the map has run its course.
    Glib::signal_idle().connect_once([dialog, shown, label = pending->labels[pending->next]] {
      answer(*dialog, *shown, label);
    });
    return ++pending->next < pending->labels.size();
  };
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, hook,
                             new Pending{std::move(labels), std::move(record)},
                             [](gpointer data) { delete static_cast<Pending*>(data); });
}

// Arms the answer for the next message dialog that maps.
inline void answer_when_shown(Shown& shown, const std::string& label) {
  answer_dialogs({label}, [&shown](size_t) -> Shown& { return shown; });
}

}  // namespace PhotosDialogsTest
