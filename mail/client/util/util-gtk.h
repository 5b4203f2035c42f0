#pragma once
// Small toolkit helpers shared by the main window, its toolbar and the composer.
#include <gtk/gtk.h>

#include <string>

namespace GtkUtil {

// A menu position function: just below the widget the menu is attached to. Each out-value is written
// only where the caller gave a place for it.
void menu_popup_relative(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer user_data = nullptr);
// Gives a tool item an overflow-menu entry labelled `label` that opens `proxy_menu`.
void add_proxy_menu(GtkToolItem* tool_item, const std::string& label, GtkMenu* proxy_menu);
// Binds `accelerator` (GTK's accelerator syntax) to the action named `action` of `action_group`, in the
// UI manager's accelerator group. Text that does not parse binds nothing and is logged at debug level.
void add_accelerator(GtkUIManager* ui_manager, GtkActionGroup* action_group, const std::string& accelerator,
                     const std::string& action);
// Shows, in a menu item's accelerator label, what the accelerator map holds for its path.
void show_menuitem_accel_labels(GtkWidget* widget);
void add_accel_to_label(GtkWidget* widget, guint key, GdkModifierType mods = GdkModifierType(0));
void clear_menu(GtkMenu* menu);
void set_label_xalign(GtkLabel* label, float xalign);

}  // namespace GtkUtil
