#pragma once
// The drop side of drag and drop shared by the views and the sidebar: file drops with the "ask"
// menu, direct saves (XDS) and web links. The data comes from another program; names and URLs are
// checked before anything is written.
#include <gdk/gdk.h>
#include <gtkmm/menu.h>
#include <gtkmm/selectiondata.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <vector>

#include "common/task.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-file-operations.h"

namespace Vindle {

class DndHandler {
 public:
  DndHandler() = default;
  DndHandler(const DndHandler&) = delete;
  DndHandler& operator=(const DndHandler&) = delete;

  // Pops up the menu "Move Here", "Copy Here", "Link Here" (those among `possible_actions`) and
  // "Cancel" beside `widget`, and gives the chosen action, or 0 when the menu is dismissed.
  Halcyra::Task<GdkDragAction> drag_drop_action_ask(Gtk::Widget* widget, Gtk::Window* window,
                                                    int possible_actions);
  // The menu while drag_drop_action_ask waits, else null.
  Gtk::Menu* get_ask_menu() const { return ask_menu_; }

  // Carries out a file drop on `drop_target`: asks first when the suggested action is ask, then
  // copies, moves or links. Gives the action taken (0 for none). `done` follows the operation.
  Halcyra::Task<GdkDragAction> handle_file_drag_actions(
      Gtk::Widget* widget, Gtk::Window* window, GdkDragContext* context, Glib::RefPtr<GOF::File> drop_target,
      std::vector<Glib::RefPtr<Gio::File>> drop_files, int possible_actions, GdkDragAction suggested_action,
      guint32 timestamp, FileOperations::DoneCallback done = {});
  // Copies, moves or links the files into the target's folder; false when there is nothing to do.
  bool dnd_perform(Gtk::Widget* widget, const Glib::RefPtr<GOF::File>& drop_target,
                   const std::vector<Glib::RefPtr<Gio::File>>& files, GdkDragAction action,
                   FileOperations::DoneCallback done = {});

  // A direct-save drop: the URI to give the source for the name it proposed, or nullopt for a
  // name that is not a plain file name in the target folder.
  static std::optional<std::string> direct_save_uri(GdkDragContext* context,
                                                    const Glib::RefPtr<GOF::File>& drop_target);
  // The name the source proposed (the XdndDirectSave0 property of its window, raw bytes).
  static std::string get_source_filename(GdkDragContext* context);
  static void set_source_uri(GdkDragContext* context, const std::string& uri);
  // The source's answer after it saved (or not): true for "S".
  bool handle_xdnddirectsave(GdkDragContext* context, const Glib::RefPtr<GOF::File>& drop_target,
                             const Gtk::SelectionData& selection);
  // A "_NETSCAPE_URL" drop: a link file of the URL in the target folder.
  bool handle_netscape_url(GdkDragContext* context, const Glib::RefPtr<GOF::File>& drop_target,
                           const Gtk::SelectionData& selection, FileOperations::DoneCallback done = {});
  // The same from the raw data, for any caller holding it.
  bool create_web_link(const Glib::RefPtr<GOF::File>& drop_target, const std::string& data,
                       FileOperations::DoneCallback done = {});
  // True when the data is a URI list (info 1 or the uri-list target); `text` gets it.
  static bool selection_data_is_uri_list(const Gtk::SelectionData& selection, guint info, std::string& text);

 private:
  Gtk::Menu* ask_menu_ = nullptr;
};

}  // namespace Vindle
