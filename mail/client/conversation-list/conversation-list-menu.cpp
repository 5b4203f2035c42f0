/*
 * Builds a conversation's context menu from a GTK action group, looking each action up by name, so
 * an action the group lacks only shortens the menu.
 */
#include "mail/client/conversation-list/conversation-list-menu.h"

#include "common/log.h"

namespace ConversationListMenu {

std::unique_ptr<Gtk::Menu> create(GtkActionGroup* actions, bool is_unread, bool has_any_read, bool is_flagged) {
  auto menu = std::make_unique<Gtk::Menu>();
  auto add = [&](const char* name) {
    GtkAction* action = gtk_action_group_get_action(actions, name);
    if (!action) {
      HLOG_DEBUG("No action %s for the conversation menu", name);
      return;
    }
    // The new item has a floating reference, which the menu takes over.
    gtk_menu_shell_append(GTK_MENU_SHELL(menu->gobj()), gtk_action_create_menu_item(action));
  };
  add("MirelDeleteMessage");
  if (is_unread) add("MirelMarkAsRead");
  if (has_any_read) add("MirelMarkAsUnread");
  add(is_flagged ? "MirelMarkAsUnStarred" : "MirelMarkAsStarred");
  return menu;
}

}  // namespace ConversationListMenu
