#pragma once
// One folder in a tab: the folder's directory object and the view that shows it. The slot stands
// between the view and the tab: it lets one path request of a burst through, and turns a burst of
// reload notifications into one reload.
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/paned.h>

#include <memory>

#include "files/src/views/abstract-directory-view.h"
#include "files/src/views/view-host.h"
#include "platform/files-core/gtk/fm-list-model.h"
#include "platform/files-core/gtk/gof-abstract-slot.h"

namespace Vindle::View {

class Slot : public GOF::AbstractSlot, public FM::ViewSlot, public std::enable_shared_from_this<Slot> {
 public:
  // `mode` 0 grid, 1 list, 2 a column of the column view.
  static std::shared_ptr<Slot> create(const Glib::RefPtr<Gio::File>& location, int mode);
  ~Slot() override;

  int get_mode() const { return mode_; }
  FM::AbstractDirectoryView& get_view() { return *dir_view_; }
  // The keyboard stays with the view while it renames an item.
  bool get_locked_focus() override { return dir_view_ && dir_view_->get_renaming(); }
  // The widget that shows the folder: what a column container puts into the column's pane.
  Gtk::Widget& get_view_widget() { return *dir_view_; }
  bool has_view() const { return bool(dir_view_); }
  const Glib::RefPtr<FM::ListModel>& get_model() const { return dir_view_->get_model(); }

  // Column mode only, made by the column container: the pane holding this column's view on the left
  // and, on the right, the box the next column's pane goes into.
  std::unique_ptr<Gtk::Paned> column_pane;
  std::unique_ptr<Gtk::Box> column_box;

  // What the view asks of its slot.
  std::shared_ptr<GOF::DirectoryAsync> get_view_directory() override { return get_directory(); }
  FM::ViewWindow& get_view_window() override { return *view_window_; }
  bool get_is_active() override { return active_; }
  std::string get_empty_message() override;
  void refresh_files() override;
  void reload_view_directory() override { reload(); }

  // What a view asks for when the user activates a folder: goes through the 20 ms throttle.
  void schedule_path_change(const Glib::RefPtr<Gio::File>& location, int flag, bool make_root);

  void user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool allow_mode_change = true,
                                bool make_root = true) override;
  std::vector<Glib::RefPtr<GOF::File>> get_selected_files() override;
  void select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                         const Glib::RefPtr<Gio::File>& focus_location) override;
  void reload(bool non_local_only = false) override;
  void set_active_state(bool set_active, bool animate = true) override;
  bool set_all_selected(bool all) override;
  void select_first_for_empty_selection() override;
  void grab_focus() override { dir_view_->grab_view_focus(); }
  void zoom_in() override { dir_view_->zoom_in(); }
  void zoom_out() override { dir_view_->zoom_out(); }
  void zoom_normal() override { dir_view_->zoom_normal(); }
  void make_view() override;
  void cancel() override;
  void close() override;

  // "done-loading" of the folder shown; "new-container-request" (location, flag) for flags 2 and 3.
  sigc::signal<void()>& signal_done_loading() { return done_loading_; }
  sigc::signal<void(Glib::RefPtr<Gio::File>, int)>& signal_new_container_request() {
    return new_container_request_;
  }

  // Column mode: a folder opened in this column (location, make_root), for the column container.
  sigc::signal<void(Glib::RefPtr<Gio::File>, bool)>& signal_miller_slot_request() {
    return miller_slot_request_;
  }

 private:
  Slot(int mode);
  void set_up_directory(const Glib::RefPtr<Gio::File>& location);
  void on_done_loading();
  void on_need_reload(bool requested);

  int mode_;
  std::unique_ptr<FM::ViewWindow> view_window_;
  std::unique_ptr<FM::AbstractDirectoryView> dir_view_;
  bool view_made_ = false;
  bool active_ = false;
  bool reload_in_progress_ = false;
  bool reload_requested_ = false;
  sigc::connection path_change_timer_;
  sigc::connection reload_timer_;
  std::vector<sigc::connection> directory_connections_;
  sigc::signal<void()> done_loading_;
  sigc::signal<void(Glib::RefPtr<Gio::File>, int)> new_container_request_;
  sigc::signal<void(Glib::RefPtr<Gio::File>, bool)> miller_slot_request_;
};

}  // namespace Vindle::View
