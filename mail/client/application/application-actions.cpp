// The application's old-style action group and UI manager, which the window's tool bars, menus and
// accelerators still use; built with deprecation warnings off, and the only file that touches them.
#include <gtk/gtk.h>

#include "common/log.h"
#include "mail/client/application/application.h"

namespace Mirel {

void Application::create_action_structures() {
  actions_ = gtk_action_group_new("MirelActionGroup");
  ui_manager_ = gtk_ui_manager_new();
}

void Application::destroy_action_structures() {
  // The adapters go first, disconnecting their handlers while the group still stands.
  action_adapters_.clear();
  // Each pointer is nulled as it is released, so a second call does nothing.
  if (ui_manager_) g_object_unref(std::exchange(ui_manager_, nullptr));
  if (actions_) g_object_unref(std::exchange(actions_, nullptr));
}

// The group keeps ownership; a caller that stores the action needs its own reference.
GtkAction* Application::get_action(const std::string& name) {
  GtkAction* action = gtk_action_group_get_action(actions_, name.c_str());
  if (!action) HLOG_FATAL("No window action named %s", name.c_str());
  return action;
}

void Application::add_window_action(const std::string& name, const std::string& label,
                                    const std::string& icon_name, const std::string& accelerator,
                                    std::function<void()> activate) {
  GtkAction* action = gtk_action_new(name.c_str(), label.c_str(), nullptr, icon_name.empty() ? nullptr : icon_name.c_str());
  using Handler = std::function<void()>;
  // The callback is moved to the heap and belongs to the signal connection, which deletes it when
  // the action goes.
  g_signal_connect_data(
      action, "activate",
      G_CALLBACK(+[](GtkAction*, gpointer handler) { (*static_cast<Handler*>(handler))(); }),
      new Handler(std::move(activate)), +[](gpointer handler, GClosure*) { delete static_cast<Handler*>(handler); },
      GConnectFlags(0));
  gtk_action_group_add_action_with_accel(actions_, action, accelerator.empty() ? nullptr : accelerator.c_str());
  // The list is empty only at the first action, so the group is inserted once however many follow.
  if (g_list_length(gtk_ui_manager_get_action_groups(ui_manager_)) == 0)
    gtk_ui_manager_insert_action_group(ui_manager_, actions_, 0);
  // Created after the callback is connected, so on activation the callback runs before the
  // adapter's handler.
  action_adapters_.push_back(ActionAdapter::create(action));
  // The group and the adapter now hold references, so the one from creation is dropped.
  g_object_unref(action);
}

}  // namespace Mirel
