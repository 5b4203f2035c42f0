/*
 * Keeps the user's bookmarks listed in the quicklist of the program's dock entry. The constructor
 * looks the entry up by desktop id, gives it an empty root item when it has none, and connects
 * refresh to the bookmark list's change signal. Each signal removes the items made before and
 * builds new ones from the current bookmarks. A chosen item opens its window through the running
 * application.
 */
#include "files/src/quicklist-handler.h"

#include <giomm/file.h>
#include <libdbusmenu-glib/menuitem.h>
#include <unity.h>

#include "common/log.h"
#include "files/src/application.h"
#include "platform/files-core/core/vindle-bookmark-list.h"

namespace Vindle {

// The vectors hold bare pointers, so the references the wrapper owns have to be dropped by hand.
LauncherEntry::~LauncherEntry() {
  for (auto* item : bookmark_quicklists) g_object_unref(item);
  for (auto* item : progress_quicklists) g_object_unref(item);
  if (entry) g_object_unref(entry);
}

QuicklistHandler& QuicklistHandler::get_singleton() {
  // Made on the heap and not deleted here, so it is not torn down with the static objects when the
  // process exits.
  static QuicklistHandler* handler = new QuicklistHandler();
  return *handler;
}

QuicklistHandler::QuicklistHandler() {
  if (auto* entry = unity_launcher_entry_get_for_desktop_id(DESKTOP_ID)) {
    auto wrapper = std::make_unique<LauncherEntry>();
    // This reference belongs to the wrapper and matches the one its destructor drops.
    wrapper->entry = UNITY_LAUNCHER_ENTRY(g_object_ref(entry));
    if (!unity_launcher_entry_get_quicklist(entry)) {
      DbusmenuMenuitem* root = dbusmenu_menuitem_new();
      unity_launcher_entry_set_quicklist(entry, root);
      g_object_unref(root);
    }
    launcher_entries.insert(launcher_entries.begin(), std::move(wrapper));
  }
  // Without a dock entry the program goes on; it only has no quicklist.
  if (launcher_entries.empty()) HLOG_WARNING("Couldn't find a valid Unity launcher entry.");
  bookmarks_connection_ = BookmarkList::get_instance().signal_contents_changed().connect(
      sigc::mem_fun(*this, &QuicklistHandler::refresh));
}

QuicklistHandler::~QuicklistHandler() { bookmarks_connection_.disconnect(); }

void QuicklistHandler::refresh() {
  HLOG_DEBUG("Refreshing Unity dynamic bookmarks.");
  for (auto& wrapper : launcher_entries) {
    DbusmenuMenuitem* root = unity_launcher_entry_get_quicklist(wrapper->entry);
    if (!root) break;
    for (auto* item : wrapper->bookmark_quicklists) {
      // Deleting the child gives up the menu's reference, and the unref gives up the one kept
      // since the item was made. The vector is cleared afterwards so that no pointer is released
      // twice.
      dbusmenu_menuitem_child_delete(root, item);
      g_object_unref(item);
    }
    wrapper->bookmark_quicklists.clear();
  }
  auto& bookmarks = BookmarkList::get_instance();
  for (size_t i = 0; i < bookmarks.length(); ++i) {
    auto bookmark = bookmarks.item_at(i);
    if (!bookmark || bookmark->uri_known_not_to_exist()) continue;
    for (auto& wrapper : launcher_entries) {
      DbusmenuMenuitem* root = unity_launcher_entry_get_quicklist(wrapper->entry);
      if (!root) continue;
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, bookmark->get_label().c_str());
      // The click comes after this loop has ended, so the location lives on the heap. The closure
      // owns it, and its destroy notify deletes it when the handler goes away with the item.
      auto* location = new Glib::RefPtr<Gio::File>(bookmark->get_location());
      g_signal_connect_data(
          item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
          G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
            // Called from C: nothing may leave it.
            try {
              if (auto* application = Application::get())
                application->create_window(*static_cast<Glib::RefPtr<Gio::File>*>(data), 4, -1, -1);
            } catch (...) {
              HLOG_CRITICAL("Opening a bookmark from the launcher failed");
            }
          }),
          location, [](gpointer data, GClosure*) { delete static_cast<Glib::RefPtr<Gio::File>*>(data); },
          GConnectFlags(0));
      dbusmenu_menuitem_child_add_position(root, item, guint(i));
      wrapper->bookmark_quicklists.insert(wrapper->bookmark_quicklists.begin(), item);
    }
  }
}

}  // namespace Vindle
