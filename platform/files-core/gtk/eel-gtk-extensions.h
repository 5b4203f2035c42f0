#pragma once
// Small toolkit helpers: popping up context menus, menu separators, showing or hiding by a flag, and
// the launch context of a screen.
#include <gdk/gdk.h>
#include <giomm/applaunchcontext.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>

namespace Eel {

// Pops `menu` up at the pointer, shifted by the offsets: at the button event's position when it
// comes from a click, at the pointer's current position over the menu's attach widget when it
// comes from the keyboard (no event).
void pop_up_context_menu(Gtk::Menu& menu, int x_offset, int y_offset, const GdkEventButton* event);
// Appends a separator to `menu` and shows it; the menu owns it.
Gtk::SeparatorMenuItem* gtk_menu_append_separator(Gtk::Menu& menu);
void gtk_widget_set_shown(Gtk::Widget& widget, bool shown);
// The screen a widget is on (the default screen before it has one).
GdkScreen* gtk_widget_get_screen(Gtk::Widget* widget);
// The launch context for starting programs on `screen` (null: the default screen), with start-up
// notification.
Glib::RefPtr<Gio::AppLaunchContext> launch_context_for_screen(GdkScreen* screen);

}  // namespace Eel
