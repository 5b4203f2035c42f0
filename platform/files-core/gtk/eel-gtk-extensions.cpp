/*
 * Wraps a few toolkit calls whose C form needs extra choices: where a context menu opens, who owns
 * a separator, and which screen to fall back on. The functions are independent and share no state.
 */
#include "platform/files-core/gtk/eel-gtk-extensions.h"

#include <gtk/gtk.h>

namespace Eel {

void pop_up_context_menu(Gtk::Menu& menu, int x_offset, int y_offset, const GdkEventButton* event) {
  GtkMenu* m = menu.gobj();
  // A click's coordinates are relative to the window in the event, so window and position must
  // come from the same source.
  GdkWindow* window = event ? event->window : nullptr;
  GdkRectangle rect{0, 0, 1, 1};
  if (window) {
    rect.x = static_cast<int>(event->x);
    rect.y = static_cast<int>(event->y);
  } else if (GtkWidget* attach = gtk_menu_get_attach_widget(m)) {
    // Without an event the top-level window of the attach widget serves as reference; it is null
    // when that widget is not realized yet.
    window = gtk_widget_get_window(gtk_widget_get_toplevel(attach));
    GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
      gdk_window_get_device_position(window, pointer, &rect.x, &rect.y, nullptr);
  }
  // With no window to measure from, the toolkit places the menu itself and the offsets are not
  // applied.
  if (!window) {
    gtk_menu_popup_at_pointer(m, reinterpret_cast<const GdkEvent*>(event));
    return;
  }
  rect.x += x_offset;
  rect.y += y_offset;
  // The menu's top left corner meets that of the one-pixel rectangle: a click at 100,50 with
  // offsets 2,2 opens it at 102,52, unless the toolkit has to keep it on screen.
  gtk_menu_popup_at_rect(m, window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         reinterpret_cast<const GdkEvent*>(event));
}

Gtk::SeparatorMenuItem* gtk_menu_append_separator(Gtk::Menu& menu) {
  auto* item = Gtk::make_managed<Gtk::SeparatorMenuItem>();
  item->show();
  menu.append(*item);
  return item;
}

void gtk_widget_set_shown(Gtk::Widget& widget, bool shown) {
  if (shown)
    widget.show();
  else
    widget.hide();
}

GdkScreen* gtk_widget_get_screen(Gtk::Widget* widget) {
  // The inner call takes a GtkWidget*, so it picks the C function of the same name and does not
  // recurse.
  if (widget && gtk_widget_has_screen(widget->gobj())) return gtk_widget_get_screen(widget->gobj());
  return gdk_screen_get_default();
}

// Returns an empty pointer when there is no default screen either.
Glib::RefPtr<Gio::AppLaunchContext> launch_context_for_screen(GdkScreen* screen) {
  if (!screen) screen = gdk_screen_get_default();
  if (!screen) return {};
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_screen_get_display(screen));
  gdk_app_launch_context_set_screen(context, screen);
  // The display hands out a new reference, which the wrapper takes over, so no unref is needed
  // here.
  return Glib::wrap(G_APP_LAUNCH_CONTEXT(context));
}

}  // namespace Eel
