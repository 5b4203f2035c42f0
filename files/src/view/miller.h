#pragma once
// The column view of a tab: a horizontally scrolled row of folder columns, each one a slot whose folder
// lies in the folder of the column before it. To the tab it is one slot; nearly everything goes to the
// current column.
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include <deque>
#include <memory>
#include <vector>

#include "files/src/view/slot.h"
#include "platform/files-core/gtk/gof-abstract-slot.h"

namespace Vindle::View {

class Miller : public GOF::AbstractSlot, public std::enable_shared_from_this<Miller> {
 public:
  // A column's width until its folder says otherwise.
  static constexpr int PREFERRED_COLUMN_WIDTH = 180;

  // The row with one column on `location`; the column's folder loads when the tab loads the view's.
  static std::shared_ptr<Miller> create(const Glib::RefPtr<Gio::File>& location);
  ~Miller() override;

  // Adds a column on `location` after `host` (cutting the columns after it), or as the first column.
  void add_location(const Glib::RefPtr<Gio::File>& location, Slot* host, bool scroll = true,
                    bool animate = true);

  Slot* current_column = nullptr;
  const std::vector<std::shared_ptr<Slot>>& get_columns() const { return columns_; }
  int get_row_width() const { return row_width_; }
  Gtk::ScrolledWindow& get_scroller() { return scroller_; }

  std::vector<Glib::RefPtr<GOF::File>> get_selected_files() override;
  void set_active_state(bool set_active, bool animate = true) override;
  AbstractSlot* get_current_slot() override { return current_column; }
  void reload(bool non_local_only = false) override;
  void grab_focus() override;
  void user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool allow_mode_change = true,
                                bool make_root = true) override;
  void select_first_for_empty_selection() override;
  void select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                         const Glib::RefPtr<Gio::File>& focus_location) override;
  void make_view() override;
  void cancel() override;
  void close() override;
  Glib::RefPtr<Gio::FileInfo> lookup_file_info(const Glib::RefPtr<Gio::File>& location) override;
  void zoom_out() override;
  void zoom_in() override;
  void zoom_normal() override;
  bool set_all_selected(bool all) override;
  std::string get_root_uri() override;
  std::string get_tip_uri() override;
  bool get_can_create() override;

  // A column's folder finished loading; a column asked for a location in a new tab or window.
  sigc::signal<void(Slot&)>& signal_column_loaded() { return column_loaded_; }
  sigc::signal<void(Glib::RefPtr<Gio::File>, int)>& signal_new_container_request() {
    return new_container_request_;
  }
  // BackSpace in the first column: the tab goes up.
  sigc::signal<void()>& signal_go_up() { return go_up_; }
  // A column's "item-hovered" and "selection-changed", for the tab's status bar.
  sigc::signal<void(const Glib::RefPtr<GOF::File>&)>& signal_item_hovered() { return item_hovered_; }
  sigc::signal<void(const FM::FileList&)>& signal_selection_changed() { return selection_changed_; }

 private:
  explicit Miller(const Glib::RefPtr<Gio::File>& location);
  void cut_after(Slot& column);
  void on_column_active(Slot& column, bool scroll, bool animate);
  void on_miller_slot_request(Slot& column, const Glib::RefPtr<Gio::File>& location, bool make_root);
  bool on_key(GdkEventKey* event, Slot& column);
  void on_hidden_files_changed();
  void change_path(const Glib::RefPtr<Gio::File>& location, bool make_root);
  void add_pending_columns();
  void schedule_scroll(Slot& column, bool animate);
  bool scroll_step(std::weak_ptr<Slot> column);
  void update_row_width();
  int width_of(const Slot& column) const;
  int index_of(const Slot* column) const;
  void follow_current();

  Glib::RefPtr<Gio::File> root_location_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Viewport viewport_{Glib::RefPtr<Gtk::Adjustment>(), Glib::RefPtr<Gtk::Adjustment>()};
  Gtk::Box column_row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::vector<std::shared_ptr<Slot>> columns_;
  std::vector<std::vector<sigc::connection>> column_connections_;
  int row_width_ = 0;
  sigc::connection scroll_timer_;
  // Locations below the last column that a path change still adds, one column per step.
  std::deque<Glib::RefPtr<Gio::File>> pending_;
  sigc::connection pending_timer_;
  sigc::connection hidden_connection_;
  sigc::signal<void(Slot&)> column_loaded_;
  sigc::signal<void(Glib::RefPtr<Gio::File>, int)> new_container_request_;
  sigc::signal<void()> go_up_;
  sigc::signal<void(const Glib::RefPtr<GOF::File>&)> item_hovered_;
  sigc::signal<void(const FM::FileList&)> selection_changed_;
};

}  // namespace Vindle::View
