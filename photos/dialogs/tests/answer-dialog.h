#pragma once
// Answers the next message dialog the program raises as a user does: once it is on screen, reads its
// title, text and buttons, then presses the button with the given label from the keyboard, or closes
// the window as the window manager does when the label is empty.
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <string>
#include <vector>

#include "tests/support/gtk-input.h"

namespace PhotosDialogsTest {

struct Shown {
  std::string title;
  std::vector<std::string> buttons;
  std::string text;
};

inline void collect(Gtk::Widget& widget, Shown& shown) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    shown.buttons.push_back(button->get_label());
    return;
  }
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    if (label->get_visible() && !label->get_text().empty())
      shown.text += (shown.text.empty() ? "" : "|") + std::string(label->get_text());
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children()) collect(*child, shown);
}

inline void answer_when_shown(Shown& shown, const std::string& label) {
  Glib::signal_timeout().connect(
      [&shown, label] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
          if (!dialog || !dialog->get_mapped()) continue;
          collect(*dialog, shown);
          shown.title = dialog->get_title();
          if (label.empty()) {
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(dialog->get_window()->gobj()));
            gtk_main_do_event(event);
            gdk_event_free(event);
            return false;
          }
          for (Gtk::Widget* child : dialog->get_action_area()->get_children())
            if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label) {
              button->grab_focus();
              Halcyra::Test::press_key(*dialog, GDK_KEY_Return);
            }
          return false;
        }
        return true;
      },
      10);
}

}  // namespace PhotosDialogsTest
