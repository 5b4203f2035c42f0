#pragma once
// The base of what a tab shows: one folder slot, or a row of them in the column view.
//
// The base keeps the slot's directory and what follows from it (location, URI, the folder's own
// file) and the content box the subclass fills; everything else is the subclass's, through the
// virtual operations, whose defaults do nothing. Slots are owned by std::shared_ptr.
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <gtkmm/box.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files-core/core/gof-directory-async.h"
#include "platform/files-core/core/gof-file.h"

namespace GOF {

class AbstractSlot : public sigc::trackable {
 public:
  AbstractSlot();
  virtual ~AbstractSlot();
  AbstractSlot(const AbstractSlot&) = delete;
  AbstractSlot& operator=(const AbstractSlot&) = delete;

  // The folder shown; the location, URI and file follow it. Setting none clears them.
  const std::shared_ptr<DirectoryAsync>& get_directory() const { return directory_; }
  void set_directory(std::shared_ptr<DirectoryAsync> directory);
  Glib::RefPtr<Gio::File> get_location() const;
  std::string get_uri() const;
  Glib::RefPtr<File> get_file() const;
  // The box the subclass puts its view into; the tab shows it.
  Gtk::Box& get_content_box() { return content_box_; }

  // The position in a column row (0 for the first column or a lone slot) and the width in pixels.
  int column_index = 0;
  int width = 0;

  virtual std::vector<Glib::RefPtr<File>> get_selected_files() { return {}; }
  virtual void set_active_state(bool /*set_active*/, bool /*animate*/ = true) {}
  virtual void set_frozen_state(bool /*frozen*/) {}
  // The slot that is current: itself, or the active column of a row.
  virtual AbstractSlot* get_current_slot() { return this; }
  // Reloads the folder; with `non_local_only` only when it is not on a local file system.
  virtual void reload(bool /*non_local_only*/ = false) {}
  virtual void grab_focus() {}
  virtual void user_path_change_request(const Glib::RefPtr<Gio::File>& /*location*/, bool /*allow_mode_change*/ = true,
                                        bool /*make_root*/ = true) {}
  virtual void select_first_for_empty_selection() {}
  virtual void select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& /*locations*/,
                                 const Glib::RefPtr<Gio::File>& /*focus_location*/) {}
  // Makes the view; the subclass fills the content box with it.
  virtual void make_view() {}
  virtual void cancel() {}
  virtual void close() {}
  // The information of the file at `location` among those of the folder shown, or null.
  virtual Glib::RefPtr<Gio::FileInfo> lookup_file_info(const Glib::RefPtr<Gio::File>& location);
  virtual void zoom_out() {}
  virtual void zoom_in() {}
  virtual void zoom_normal() {}
  // Selects everything (true) or nothing (false); false when there is nothing to select in.
  virtual bool set_all_selected(bool /*all*/) { return false; }
  // The URI of the first and of the last folder shown: the slot's own for a lone slot.
  virtual std::string get_root_uri() { return get_uri(); }
  virtual std::string get_tip_uri() { return get_uri(); }
  // Whether the missing folder shown could be made: its nearest existing ancestor is a writable
  // local folder.
  virtual bool get_can_create();
  // True while the view holds the keyboard for itself (renaming an item).
  virtual bool get_locked_focus() { return false; }

  // "active" (scroll, animate), "inactive", "path-changed" (switch to icons).
  sigc::signal<void(bool, bool)>& signal_active() { return active_; }
  sigc::signal<void()>& signal_inactive() { return inactive_; }
  sigc::signal<void(bool)>& signal_path_changed() { return path_changed_; }

 private:
  std::shared_ptr<DirectoryAsync> directory_;
  Gtk::Box content_box_;
  sigc::signal<void(bool, bool)> active_;
  sigc::signal<void()> inactive_;
  sigc::signal<void(bool)> path_changed_;
};

}  // namespace GOF
