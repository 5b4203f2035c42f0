#pragma once
// A screen reader chooses a combo box's entry by activating the item of its list, which the toolkit
// never showed: the list's window, still unmade, made the toolkit log a critical as the list closed.
// The list is made (not shown) with the combo box, so that the choice closes a list that exists.
#include <gtk/gtk.h>
#include <gtkmm/combobox.h>

inline void realize_popup_with(Gtk::ComboBox& combo) {
  combo.signal_realize().connect([&combo] {
    AtkObject* popup = gtk_combo_box_get_popup_accessible(combo.gobj());
    GtkWidget* list = popup ? gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)) : nullptr;
    if (list) gtk_widget_realize(gtk_widget_get_toplevel(list));
  });
}
