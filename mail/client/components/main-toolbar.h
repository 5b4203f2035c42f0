#pragma once
// The main window's header bar: compose and search on the left, the conversation buttons in the
// middle, undo and the application menu on the right. Its buttons stand for the window actions; a
// progress bar takes the search entry's place while an account's search index is upgraded.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/searchentry.h>

#include <memory>
#include <string>

#include "mail/client/components/folder-menu.h"
#include "mail/client/components/monitored-progress-bar.h"

namespace Mirel {
class Account;
class ProgressMonitor;
}  // namespace Mirel

class MainToolbar : public Gtk::HeaderBar {
 public:
  MainToolbar();
  ~MainToolbar() override;

  FolderMenu& get_copy_folder_menu() { return copy_folder_menu_; }
  FolderMenu& get_move_folder_menu() { return move_folder_menu_; }

  // Trash or delete on the one button, and whether archiving is offered.
  void update_trash_archive_buttons(bool trash, bool archive);
  void set_search_placeholder_text(const std::string& text);
  // Another header bar in place of the conversation buttons, and back.
  void set_conversation_header(Gtk::HeaderBar& header);
  void remove_conversation_header();

  // The left box follows the divider between the panes and the viewer.
  void set_left_pane_width(int width);
  int get_left_pane_width() const { return left_pane_width_; }
  bool get_search_entry_has_focus() const { return search_entry_.has_focus(); }
  void set_search_entry_has_focus() { search_entry_.grab_focus(); }
  std::string get_search_text() const { return search_entry_.get_text(); }
  void set_search_text(const std::string& text) { search_entry_.set_text(text); }

  // The selection moved to a folder of `account` (none when cleared).
  void on_account_selected(const std::shared_ptr<Mirel::Account>& account);

  Gtk::SearchEntry& get_search_entry() { return search_entry_; }
  Gtk::Widget& get_left_box() { return left_box_; }
  Gtk::Button& get_archive_button() { return archive_button_; }
  Gtk::Button& get_trash_button() { return trash_button_; }
  MonitoredProgressBar& get_search_upgrade_progress_bar() { return search_upgrade_progress_bar_; }

  sigc::signal<void(const std::string&)>& signal_search_text_changed() { return search_text_changed_; }

  void show_all_vfunc() override;

 private:
  void on_search_upgrade_start();
  void on_search_upgrade_finish();
  void update_placeholder();
  bool on_search_key_press(GdkEventKey* event);

  FolderMenu copy_folder_menu_, move_folder_menu_;
  Gtk::Box left_box_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Grid grid_;
  Gtk::Button compose_button_, reply_button_, reply_all_button_, forward_button_, archive_button_, trash_button_,
      undo_button_;
  Gtk::MenuButton mark_button_, move_button_, label_button_, menu_button_;
  Gtk::SearchEntry search_entry_;
  MonitoredProgressBar search_upgrade_progress_bar_;
  Gtk::HeaderBar* conversation_header_ = nullptr;
  int left_pane_width_ = 0;
  std::shared_ptr<Mirel::ProgressMonitor> search_upgrade_monitor_;
  std::shared_ptr<Mirel::Account> account_;
  sigc::connection upgrade_start_, upgrade_finish_, nickname_changed_;
  sigc::signal<void(const std::string&)> search_text_changed_;
};
