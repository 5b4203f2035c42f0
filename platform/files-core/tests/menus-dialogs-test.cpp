// Context menus popped up over a real window, and the error and warning dialogs as a user sees them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <gtkmm/button.h>
#include <gtkmm/menuitem.h>

#include "platform/files-core/gtk/eel-gtk-extensions.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"
#include "platform/files-core/gtk/vindle-dialogs.h"
#include "tests/support/main-loop.h"

using Halcyra::Test::run_until;

namespace {

// A window that is on screen by the time its constructor returns, or when the wait gives up. The
// tests need that, because a GDK window and its origin exist only once the widget is realized. GTK
// and gtkmm must be initialised before one is built.
struct Shown : Gtk::Window {
  Gtk::Button button{"target"};
  Shown() {
    set_default_size(300, 200);
    add(button);
    show_all();
    run_until([this] { return get_mapped() && button.get_mapped(); });
  }
};

// For string properties only, as the value is read into a char pointer. g_object_get returns a
// copy to be freed, and a null value reads as "".
std::string prop(Gtk::MessageDialog& d, const char* name) {
  char* v = nullptr;
  g_object_get(d.gobj(), name, &v, nullptr);
  std::string out = v ? v : "";
  g_free(v);
  return out;
}

}  // namespace

TEST(ContextMenu, PopsUpAtTheClickShiftedByTheOffsetsOrAtThePointerFromTheKeyboard) {
  gtk_init(nullptr, nullptr);
  // GTK is started with the C call and no Gtk::Main object is made, so gtkmm's own type wrappers
  // have to be set up separately.
  Gtk::Main::init_gtkmm_internals();
  Shown window;
  Gtk::Menu menu;
  Gtk::MenuItem open("Open");
  open.show();
  menu.append(open);
  auto* separator = Eel::gtk_menu_append_separator(menu);
  ASSERT_EQ(menu.get_children().size(), 2u);
  EXPECT_EQ(menu.get_children()[1], separator);
  EXPECT_TRUE(separator->get_visible());
  menu.attach_to_widget(window.button);

  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event is given one of its own.
  click->button.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  click->button.x = 40;
  click->button.y = 30;
  click->button.button = 3;
  click->button.time = GDK_CURRENT_TIME;
  // A newly made event carries no device, so the seat's pointer is set by hand, as a real click
  // would have it.
  gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  Eel::pop_up_context_menu(menu, 2, 2, &click->button);
  ASSERT_TRUE(run_until([&] { return menu.get_mapped(); }));
  int wx = 0, wy = 0, mx = 0, my = 0;
  window.get_window()->get_origin(wx, wy);
  menu.get_toplevel()->get_window()->get_origin(mx, my);
  // The menu's corner is at the click plus the offsets (its own frame may add a few pixels).
  EXPECT_NEAR(mx - wx, 42, 8);
  EXPECT_NEAR(my - wy, 32, 8);
  gdk_event_free(click);
  menu.popdown();
  ASSERT_TRUE(run_until([&] { return !menu.get_mapped(); }));

  Eel::pop_up_context_menu(menu, 2, 2, nullptr);
  EXPECT_TRUE(run_until([&] { return menu.get_mapped(); }));
  menu.popdown();

  Eel::gtk_widget_set_shown(open, false);
  EXPECT_FALSE(open.get_visible());
  Eel::gtk_widget_set_shown(open, true);
  EXPECT_TRUE(open.get_visible());
  EXPECT_EQ(Eel::gtk_widget_get_screen(&window), gdk_screen_get_default());
  EXPECT_EQ(Eel::gtk_widget_get_screen(nullptr), gdk_screen_get_default());
  EXPECT_TRUE(Eel::launch_context_for_screen(nullptr));
}

TEST(StockDialogs, ErrorsAndWarningsShowTheirTextsOverTheirWindowAndGoWhenAnswered) {
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  Shown window;
  std::vector<Gtk::MessageDialog*> seen;
  sigc::connection conn = Eel::signal_message_dialog_shown().connect([&](Gtk::MessageDialog& d) { seen.push_back(&d); });

  Glib::Error error(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Permission denied");
  Gtk::MessageDialog* dialog = Vindle::Dialogs::show_error(&window.button, &error, "Could not rename “a”");
  // The signal is sent before show_error returns, so the dialog is already in the list without the
  // main loop running.
  ASSERT_EQ(seen, std::vector<Gtk::MessageDialog*>{dialog});
  ASSERT_TRUE(run_until([&] { return dialog->get_mapped(); }));
  EXPECT_EQ(prop(*dialog, "text"), "Could not rename “a”");
  EXPECT_EQ(prop(*dialog, "secondary-text"), "Permission denied");
  EXPECT_EQ(dialog->property_message_type().get_value(), Gtk::MESSAGE_ERROR);
  // The widget passed in was the button; the dialog finds the window that holds it.
  EXPECT_EQ(dialog->get_transient_for(), &window);
  bool gone = false;
  dialog->signal_hide().connect([&] { gone = true; });
  dialog->response(Gtk::RESPONSE_CLOSE);
  // Checked without running the main loop: the dialog must hide while the response is being
  // handled. The pointer is not used again after an answer.
  EXPECT_TRUE(gone);

  // No error value, no parent: the primary text alone.
  dialog = Vindle::Dialogs::show_error(nullptr, nullptr, "There is nothing on the clipboard to paste");
  EXPECT_EQ(prop(*dialog, "secondary-text"), "");
  EXPECT_EQ(dialog->get_transient_for(), nullptr);
  dialog->response(Gtk::RESPONSE_CLOSE);

  dialog = Eel::show_warning_dialog("Cannot open this file", "Cannot open files with this protocol (ftp)", &window);
  EXPECT_EQ(dialog->property_message_type().get_value(), Gtk::MESSAGE_WARNING);
  EXPECT_EQ(prop(*dialog, "secondary-text"), "Cannot open files with this protocol (ftp)");
  // The dialog has to be on screen first, because the delete event below needs its GDK window.
  ASSERT_TRUE(run_until([&] { return dialog->get_mapped(); }));
  // Closed by the window manager's close button: gone as well.
  gone = false;
  dialog->signal_hide().connect([&] { gone = true; });
  GdkEvent* del = gdk_event_new(GDK_DELETE);
  del->any.window = GDK_WINDOW(g_object_ref(dialog->get_window()->gobj()));
  // GTK turns a delete event on a dialog into a response, so this takes the same way out as a
  // button.
  gtk_main_do_event(del);
  gdk_event_free(del);
  EXPECT_TRUE(gone);
  EXPECT_EQ(seen.size(), 3u);
  // The signal outlives this test and a sigc::connection does not disconnect by itself, so without
  // this a later dialog would write into a vector that is gone.
  conn.disconnect();
}
