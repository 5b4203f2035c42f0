#pragma once
// The mail client's one application window: the header-bar toolbar over the folder list with its
// status bar, the conversation list and the conversation viewer. It keeps its size, maximised state
// and divider positions in the settings, and drives one activity spinner from the work under way.
#include <giomm/settings.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/paned.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <map>
#include <memory>

#include "mail/client/components/main-toolbar.h"
#include "mail/client/components/monitored-spinner.h"
#include "mail/client/components/status-bar.h"
#include "mail/client/conversation-list/conversation-list-view.h"
#include "mail/client/conversation-viewer/conversation-viewer.h"
#include "mail/client/folder-list/folder-list-tree.h"

// A divider whose position a setting keeps: it follows the setting, and writes it only when the person
// moves the divider. What the paned gives itself while it is allocated (a kept position its parts no
// longer fit, a narrower window) is not their choice; storing it put a write and sync of the settings
// file on the main loop at every start.
class StoredPaned : public Gtk::Paned {
 public:
  explicit StoredPaned(Gtk::Orientation orientation);
  // Keeps the position in `key` of `settings` from now on, instead of any key before.
  void store_in(const Glib::RefPtr<Gio::Settings>& settings, const std::string& key);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void on_position_changed();

  Glib::RefPtr<Gio::Settings> settings_;
  std::string key_;
  bool allocating_ = false;
};

namespace Mirel {
class Account;
class AccountInformation;
class AggregateProgressMonitor;
class Application;
class Folder;
class ProgressMonitor;
namespace App {
class ConversationMonitor;
}
}  // namespace Mirel

class MainWindow : public Gtk::ApplicationWindow {
 public:
  explicit MainWindow(Mirel::Application& application);
  ~MainWindow() override;

  MainToolbar& get_main_toolbar() { return main_toolbar_; }
  StatusBar& get_status_bar() { return status_bar_; }
  FolderList::Tree& get_folder_list() { return folder_list_; }
  const Glib::RefPtr<ConversationListStore>& get_conversation_list_store() const { return conversation_list_store_; }
  ConversationListView& get_conversation_list_view() { return *conversation_list_view_; }
  ConversationViewer& get_conversation_viewer() { return *conversation_viewer_; }
  const std::shared_ptr<Mirel::Folder>& get_current_folder() const { return current_folder_; }
  const std::shared_ptr<Mirel::AggregateProgressMonitor>& get_progress_monitor() const { return progress_monitor_; }
  Gtk::Paned& get_folder_paned() { return folder_paned_; }
  Gtk::Paned& get_messages_paned() { return messages_paned_; }

  int get_window_width() const { return window_width_; }
  int get_window_height() const { return window_height_; }
  bool get_window_maximized() const { return window_maximized_; }

  bool conversation_list_has_scrollbar();
  // Where the conversation list is scrolled to: 0 at the very top.
  double get_conversation_list_scroll_position();

  // The controller's selection: the folder's opening monitor feeds the spinner.
  void on_folder_selected(const std::shared_ptr<Mirel::Folder>& folder);
  // The controller's current conversation monitor changed: the list shows it and its progress feeds
  // the spinner.
  void on_current_conversations_changed(const std::shared_ptr<Mirel::App::ConversationMonitor>& monitor);

  // Whether the window's parts are measured ahead of its first show, or it was shown first: a show
  // then takes what they measured in a short turn.
  bool measured() const { return !measuring_; }
  // Calls `then` once measured() (at once when it is already).
  void call_when_measured(std::function<void()> then);

  // True when Shift goes down, false when it goes up or the window gains the focus.
  sigc::signal<void(bool)>& signal_on_shift_key() { return on_shift_key_; }

 protected:
  void show_all_vfunc() override;
  bool on_configure_event(GdkEventConfigure* event) override;
  bool on_window_state_event(GdkEventWindowState* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_key_release_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  // Hidden while the program should keep running, else the orderly exit.
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void build_layout();
  void set_folder_pane_layout();
  void on_account_available(const std::shared_ptr<Mirel::AccountInformation>& info);
  void on_account_unavailable(const std::shared_ptr<Mirel::AccountInformation>& info);
  bool search_has_focus() const;
  // One part of the window measured ahead of its first show; false when none is left.
  bool measure_next_part();

  Mirel::Application& application_;
  MainToolbar main_toolbar_;
  FolderList::Tree folder_list_;
  Glib::RefPtr<ConversationListStore> conversation_list_store_;
  std::unique_ptr<ConversationListView> conversation_list_view_;
  std::unique_ptr<ConversationViewer> conversation_viewer_;
  StatusBar status_bar_;
  MonitoredSpinner spinner_;
  Gtk::Box folder_box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow folder_scroll_, conversation_list_scrolled_;
  StoredPaned folder_paned_{Gtk::ORIENTATION_HORIZONTAL}, messages_paned_{Gtk::ORIENTATION_HORIZONTAL};
  std::shared_ptr<Mirel::AggregateProgressMonitor> progress_monitor_;
  std::shared_ptr<Mirel::ProgressMonitor> conversation_monitor_progress_, folder_progress_;
  std::map<std::shared_ptr<Mirel::Account>, std::pair<std::shared_ptr<Mirel::ProgressMonitor>,
                                                      std::shared_ptr<Mirel::ProgressMonitor>>>
      account_monitors_;
  std::shared_ptr<Mirel::Folder> current_folder_;
  int window_width_ = 0, window_height_ = 0;
  bool window_maximized_ = false;
  sigc::signal<void(bool)> on_shift_key_;
  std::vector<sigc::connection> connections_;
  Halcyra::Connections monitor_connections_;
  sigc::connection measure_ahead_;
  size_t measured_parts_ = 0;
  size_t loaded_fonts_ = 0;
  bool rows_measured_ = false;
  bool measuring_ = true;
  std::function<void()> when_measured_;
};
