#pragma once
// The context menu of a conversation row, made of the window's actions so that it follows their
// sensitivity and acts on the selected conversations.
#include <gtk/gtk.h>
#include <gtkmm/menu.h>

#include <memory>

namespace ConversationListMenu {

// Delete, then mark read (only for an unread conversation), mark unread (only when it has a read
// message), and star or unstar.
std::unique_ptr<Gtk::Menu> create(GtkActionGroup* actions, bool is_unread, bool has_any_read, bool is_flagged);

}  // namespace ConversationListMenu
