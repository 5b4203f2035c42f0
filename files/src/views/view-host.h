#pragma once
// What a directory view asks of the shell around it: its slot (the folder shown and a few signals
// about it), the window of the slot's tab, and the program's shared services. The shell's slot and
// window implement these; the views' tests bring a small host of their own.
#include <gdk/gdk.h>
#include <giomm/actionmap.h>
#include <giomm/file.h>
#include <giomm/settings.h>
#include <giomm/simpleaction.h>
#include <gtkmm/recentmanager.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

#include "files/src/views/clipboard-manager.h"
#include "platform/files-core/core/gof-directory-async.h"
#include "platform/files-core/core/gof-file.h"

namespace Vindle {
class PluginManager;
}

namespace FM {

class AbstractDirectoryView;

// The program's objects the views share, made at start-up.
struct ViewServices {
  // "org.halcyra.files.preferences": "single-click", "show-remote-thumbnails", "show-hiddenfiles".
  Glib::RefPtr<Gio::Settings> settings;
  // "org.halcyra.files.icon-view", "…list-view", "…column-view": the zoom keys.
  Glib::RefPtr<Gio::Settings> icon_view_settings, list_view_settings, column_view_settings;
  Glib::RefPtr<Vindle::ClipboardManager> clipboard;
  Glib::RefPtr<Gtk::RecentManager> recent;
  Vindle::PluginManager* plugins = nullptr;
};

// The window of the slot's tab.
class ViewWindow {
 public:
  virtual ~ViewWindow() = default;
  // View mode 3 is the current tab's mode.
  virtual void add_tab(const Glib::RefPtr<Gio::File>& location, int mode) = 0;
  virtual void add_window(const Glib::RefPtr<Gio::File>& location, int mode, int x, int y) = 0;
  virtual void bookmark_uri(const std::string& uri, bool with_name) = 0;
  // True when the places sidebar does not hold the URI.
  virtual bool can_bookmark_uri(const std::string& uri) = 0;
  // Flip the setting behind the action and store it.
  virtual void change_state_show_hidden(Gio::SimpleAction& action) = 0;
  virtual void change_state_show_remote_thumbnails(Gio::SimpleAction& action) = 0;
  // The window's own actions ("win"): the views toggle "select_all" and start "find".
  virtual Gio::ActionMap* get_action_group() = 0;
  // Whether the window's commands act on this slot's view now: it is the current tab's (its current
  // column in the column view). Only that view sets the window's "select_all".
  virtual bool is_current_view() = 0;
  // The parent of the dialogs a view raises.
  virtual Gtk::Window* get_toplevel() = 0;
  virtual const ViewServices& get_services() = 0;
  // Opens the properties dialog of `files`.
  virtual void open_properties(const std::vector<Glib::RefPtr<GOF::File>>& files, AbstractDirectoryView& view) = 0;

  // Emitted by the views after a burst of changes that may alter free space.
  sigc::signal<void()>& signal_free_space_change() { return free_space_change_; }
  // Presses the views do not handle themselves; the result says whether the window took it.
  sigc::signal<bool(GdkEventButton*)>& signal_button_press_event() { return button_press_event_; }

 private:
  sigc::signal<void()> free_space_change_;
  sigc::signal<bool(GdkEventButton*)> button_press_event_;
};

// The slot the view lives in for its whole life.
class ViewSlot {
 public:
  virtual ~ViewSlot() = default;
  virtual std::shared_ptr<GOF::DirectoryAsync> get_view_directory() = 0;
  virtual ViewWindow& get_view_window() = 0;
  virtual bool get_is_active() = 0;
  // Markup shown on an empty folder.
  virtual std::string get_empty_message() = 0;
  // Reloads the files' information after the thumbnail size class changed.
  virtual void refresh_files() = 0;
  virtual void reload_view_directory() = 0;

  // "active" (scroll, animate), "folder-deleted" (the file, its cached directory object) and
  // "horizontal-scroll-event" (delta; whether it was handled).
  sigc::signal<void(bool, bool)>& signal_view_active() { return active_; }
  sigc::signal<void(const Glib::RefPtr<GOF::File>&, const std::shared_ptr<GOF::DirectoryAsync>&)>&
  signal_folder_deleted() {
    return folder_deleted_;
  }
  sigc::signal<bool(double)>& signal_horizontal_scroll_event() { return horizontal_scroll_event_; }

 private:
  sigc::signal<void(bool, bool)> active_;
  sigc::signal<void(const Glib::RefPtr<GOF::File>&, const std::shared_ptr<GOF::DirectoryAsync>&)> folder_deleted_;
  sigc::signal<bool(double)> horizontal_scroll_event_;
};

}  // namespace FM
