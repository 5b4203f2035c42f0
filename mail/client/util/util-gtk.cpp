// The action group and UI manager interfaces are deprecated, and the menu position function belongs to
// the deprecated popup call; this unit alone is built with their warnings silenced.
#include "mail/client/util/util-gtk.h"

#include "common/log.h"

namespace GtkUtil {

void menu_popup_relative(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer) {
  gtk_widget_realize(GTK_WIDGET(menu));
  GtkWidget* attach = gtk_menu_get_attach_widget(menu);
  // Without an attach widget the out-values stay as the caller set them.
  if (!attach) return;
  gint origin_x = 0, origin_y = 0;
  if (GdkWindow* window = gtk_widget_get_window(attach)) gdk_window_get_origin(window, &origin_x, &origin_y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(attach, &allocation);
  // Window origin (100, 200) and an allocation at (10, 5) of height 30 give x = 110 and y = 200 +
  // 5 + 30 = 235.
  if (x) *x = origin_x + allocation.x;
  if (y) *y = origin_y + allocation.y + allocation.height;
  if (push_in) *push_in = FALSE;
}

namespace {

gboolean install_proxy(GtkToolItem* tool_item, gpointer item) {
  // GTK finds a proxy item again by this id. Returning TRUE marks the signal as handled, so the
  // tool item does not go on to its default proxy.
  gtk_tool_item_set_proxy_menu_item(tool_item, "proxy", GTK_WIDGET(item));
  return TRUE;
}

// What one accelerator closure works on: made by add_accelerator, deleted by
// free_accelerator_target along with the closure.
struct AcceleratorTarget {
  // Weak: the group's actions hold the accelerator group that holds this target, and a strong
  // reference would keep all three alive for good.
  GWeakRef group;
  // Looked up by name at each key press, so the action may be added to the group after the
  // accelerator.
  std::string action;
};

gboolean activate_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* target = static_cast<AcceleratorTarget*>(data);
  // Gives a strong reference or null. The reference keeps the group alive while the action runs
  // and is dropped below.
  auto* group = static_cast<GtkActionGroup*>(g_weak_ref_get(&target->group));
  if (!group) return FALSE;
  if (GtkAction* action = gtk_action_group_get_action(group, target->action.c_str())) gtk_action_activate(action);
  g_object_unref(group);
  return TRUE;
}

// GObject keeps the address of an initialised GWeakRef, so it must be cleared before its memory is
// freed.
void free_accelerator_target(gpointer data, GClosure*) {
  auto* target = static_cast<AcceleratorTarget*>(data);
  g_weak_ref_clear(&target->group);
  delete target;
}

}  // namespace

void add_proxy_menu(GtkToolItem* tool_item, const std::string& label, GtkMenu* proxy_menu) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  // A new widget's reference is floating; sinking it makes it one that the lambda below can
  // release.
  g_object_ref_sink(item);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), GTK_WIDGET(proxy_menu));
  // The connection owns the item: it lives as long as the handler can install it.
  g_signal_connect_data(tool_item, "create-menu-proxy", G_CALLBACK(install_proxy), item,
                        [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
}

void add_accelerator(GtkUIManager* ui_manager, GtkActionGroup* action_group, const std::string& accelerator,
                     const std::string& action) {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  if (key == 0) {
    HLOG_DEBUG("Failed to parse accelerator '%s'", accelerator.c_str());
    return;
  }
  auto* target = new AcceleratorTarget{{}, action};
  // Initialised in place, on the heap, since a GWeakRef must not be copied or moved afterwards.
  g_weak_ref_init(&target->group, action_group);
  GClosure* closure = g_cclosure_new(G_CALLBACK(activate_accelerator), target, free_accelerator_target);
  // The accelerator group takes over the closure's floating reference, and `target` lives as long
  // as the closure.
  gtk_accel_group_connect(gtk_ui_manager_get_accel_group(ui_manager), key, mods, GTK_ACCEL_VISIBLE, closure);
}

void show_menuitem_accel_labels(GtkWidget* widget) {
  if (!GTK_IS_MENU_ITEM(widget)) return;
  const gchar* path = gtk_menu_item_get_accel_path(GTK_MENU_ITEM(widget));
  if (!path) return;
  // Zeroed because the lookup leaves it alone for a path the map lacks; the labels then get key 0.
  GtkAccelKey key{};
  gtk_accel_map_lookup_entry(path, &key);
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  // Children that are not accelerator labels are passed over by the callee.
  for (GList* l = children; l; l = l->next)
    add_accel_to_label(GTK_WIDGET(l->data), key.accel_key, key.accel_mods);
  g_list_free(children);
}

void add_accel_to_label(GtkWidget* widget, guint key, GdkModifierType mods) {
  if (!GTK_IS_ACCEL_LABEL(widget)) return;
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(widget), key, mods);
  gtk_accel_label_refetch(GTK_ACCEL_LABEL(widget));
}

void clear_menu(GtkMenu* menu) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  // The list is a fresh copy of the children, so removing them does not disturb the walk.
  for (GList* l = children; l; l = l->next) gtk_container_remove(GTK_CONTAINER(menu), GTK_WIDGET(l->data));
  g_list_free(children);
}

// 0 puts the text at the left, 0.5 in the centre, 1 at the right.
void set_label_xalign(GtkLabel* label, float xalign) { g_object_set(label, "xalign", xalign, nullptr); }

}  // namespace GtkUtil
