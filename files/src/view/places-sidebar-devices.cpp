// What the sidebar does when the user acts on a row: opening places, mounting and starting on the
// way, unmounting and ejecting with a spinner in the row, and the context menu.
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/accelgroup.h>
#include <gtk/gtk.h>
#include <gtkmm/separatormenuitem.h>

#include "common/awaiters.h"
#include "common/gio-volumes.h"
#include "common/log.h"
#include "files/src/application.h"
#include "files/src/properties/volume-properties-window.h"
#include "files/src/view/places-sidebar.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/core/vindle-trash-monitor.h"
#include "platform/files-core/gtk/eel-gtk-extensions.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace Vindle {

namespace {

const AbstractSidebar::Columns& cols() { return AbstractSidebar::columns(); }

// A mount operation that asks its questions over the window.
Glib::RefPtr<Gio::MountOperation> window_mount_operation(Gtk::Window& window) {
  // Glib::wrap takes over the reference that gtk_mount_operation_new returns, so the RefPtr owns
  // the operation and nothing has to be unreffed by hand.
  return Glib::wrap(gtk_mount_operation_new(window.gobj()));
}

// What the objects of a row allow. Both flags can be set at once; eject_or_unmount_bookmark and
// the menu then give unmounting precedence.
struct EjectRule {
  bool can_unmount = false;
  bool can_eject = false;
};

// A null object counts as one that cannot. A mounted stick whose drive can eject gives {true,
// true}; the same stick with its volume not mounted gives {false, true}.
EjectRule eject_rule(const Glib::RefPtr<Gio::Mount>& mount, const Glib::RefPtr<Gio::Volume>& volume,
                     const Glib::RefPtr<Gio::Drive>& drive) {
  return {mount && mount->can_unmount(), (drive && drive->can_eject()) || (volume && volume->can_eject())};
}

}  // namespace

// Read through the C interface: the C++ column value loses objects whose class the binding does
// not know (those of GIO's backends), which only wrap as the interface.
template <class T, class C>
static Glib::RefPtr<T> object_at(const Glib::RefPtr<Gtk::TreeStore>& store, const Gtk::TreeModel::iterator& it,
                                 int column) {
  if (!it) return {};
  // gtk_tree_model_get hands out an object column with a reference of its own, which Glib::wrap
  // then takes over. An empty column leaves the pointer null and gives an empty RefPtr.
  gpointer object = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(store->gobj()), const_cast<GtkTreeIter*>(it.gobj()), column, &object, -1);
  return Glib::wrap(static_cast<C*>(object));
}

// The 2 here, and the 3 and 4 below, are positions of columns in the store. The cast in object_at
// is unchecked, so they must change together with the column order.
Glib::RefPtr<Gio::Drive> PlacesSidebar::row_drive(const Gtk::TreeModel::iterator& it) const {
  return object_at<Gio::Drive, GDrive>(get_store(), it, 2);
}
Glib::RefPtr<Gio::Volume> PlacesSidebar::row_volume(const Gtk::TreeModel::iterator& it) const {
  return object_at<Gio::Volume, GVolume>(get_store(), it, 3);
}
Glib::RefPtr<Gio::Mount> PlacesSidebar::row_mount(const Gtk::TreeModel::iterator& it) const {
  return object_at<Gio::Mount, GMount>(get_store(), it, 4);
}

// The iterator is false with nothing selected, so callers test it before use. The const_cast is
// there to get an iterator that can be written through; the selection itself is not changed.
Gtk::TreeModel::iterator PlacesSidebar::selected_row() const {
  return const_cast<Gtk::TreeView&>(tree_view_).get_selection()->get_selected();
}

// Opens a row by the first thing it has: a URI, an action, or else a device to mount or start. The
// flags say where: 3 is a new window, 2 a new tab, and other values the current tab. An empty
// path, as from a view without a cursor, does nothing.
void PlacesSidebar::open_selected_bookmark(const Gtk::TreeModel::Path& path, int flags) {
  auto it = path.empty() ? Gtk::TreeModel::iterator() : get_store()->get_iter(path);
  if (!it) return;
  auto row = *it;
  const auto& c = cols();
  const Glib::ustring uri = row[c.uri];
  if (!uri.empty()) {
    auto location = Zilm::FileUtils::get_file_for_path(uri);
    if (!location) return;
    if (flags == 3)
      window_.add_window(location, 3, -1, -1);
    else if (flags == 2)
      window_.add_tab(location, 3);
    else
      window_.file_path_change_request(location, 0);
    return;
  }
  // The column holds a plain function pointer stored as a gpointer. The flags are not passed on,
  // so an action row does the same however it is opened.
  if (gpointer action = row[c.action]) {
    reinterpret_cast<PlaceAction>(action)(this);
    return;
  }
  if (ejecting_or_unmounting_) return;
  auto operation = window_mount_operation(window_);
  auto volume = row_volume(it);
  auto drive = row_drive(it);
  if (volume) {
    // A second click while the first mount still waits, perhaps for a password, must not start
    // another one.
    if (!mounting_) Halcyra::spawn(mount_volume(alive_, this, volume, operation, flags), "sidebar mount");
  } else if (drive && (drive->can_start() || drive->can_start_degraded())) {
    Halcyra::spawn(start_drive(drive, operation), "sidebar drive start");
  }
}

// The coroutine goes on after the click's handler has returned, so it takes its arguments by value
// and learns from alive whether the sidebar still exists. Once the volume is mounted, its default
// location opens where the flags say.
Halcyra::Task<> PlacesSidebar::mount_volume(std::weak_ptr<int> alive, PlacesSidebar* self,
                                            Glib::RefPtr<Gio::Volume> volume,
                                            Glib::RefPtr<Gio::MountOperation> operation, int flags) {
  self->mounting_ = true;
  auto pending = Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { volume->mount(operation, slot, Gio::MOUNT_MOUNT_NONE); });
  auto result = co_await pending;
  // The sidebar can be destroyed during the wait; self must not be touched before this test.
  if (alive.expired()) co_return;
  // Cleared before the result is read, so a mount that fails does not keep the sidebar from
  // mounting again.
  self->mounting_ = false;
  try {
    volume->mount_finish(result);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Error mounting volume %s: %s", volume->get_name().c_str(), error.what().c_str());
    co_return;
  }
  auto mount = Halcyra::GioVolumes::mount(volume);
  // A mount that reports success can still leave the volume without a mount object; there is then
  // no location to open.
  if (!mount) co_return;
  auto location = Halcyra::GioVolumes::default_location(mount);
  if (flags == 3)
    Application::get()->create_window(location, 4, -1, -1);
  else if (flags == 2)
    self->window_.add_tab(location, 3);
  else
    self->window_.file_path_change_request(location, 0);
}

// Needs neither the sidebar nor its alive token, since it touches no member after the wait. A
// started drive is not opened; a failure is shown in a dialog.
Halcyra::Task<> PlacesSidebar::start_drive(Glib::RefPtr<Gio::Drive> drive,
                                           Glib::RefPtr<Gio::MountOperation> operation) {
  auto pending = Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { drive->start(operation, slot, Gio::DRIVE_START_NONE); });
  auto result = co_await pending;
  try {
    drive->start_finish(result);
  } catch (const Glib::Error& error) {
    char* primary = g_strdup_printf(_("Unable to start %s"), drive->get_name().c_str());
    Eel::show_error_dialog(primary, error.what(), nullptr);
    g_free(primary);
  }
}

// Returns whether the request was taken up, not whether it worked: the outcome arrives later in
// finish_eject_or_unmount. A row that already spins counts as taken up, so the key handler
// consumes the key for it too.
bool PlacesSidebar::eject_or_unmount_bookmark(const Gtk::TreeModel::Path& path, bool allow_eject) {
  if (path.empty() || ejecting_or_unmounting_) return false;
  auto it = get_store()->get_iter(path);
  if (!it) return false;
  auto row = *it;
  const auto& c = cols();
  auto mount = row_mount(it);
  auto volume = row_volume(it);
  auto drive = row_drive(it);
  if (row[c.show_spinner]) return true;
  const auto rule = eject_rule(mount, volume, drive);
  if (!rule.can_unmount && !rule.can_eject) return false;

  // The reference follows its row while the store changes. A path or an iterator kept over the
  // wait could point at another row or at none.
  Gtk::TreeRowReference reference(get_store(), path);
  // The spinner takes the place of the eject button until finish_eject_or_unmount sets both again.
  row[c.show_spinner] = true;
  row[c.show_eject] = false;
  std::weak_ptr<int> alive = alive_;
  // Advances the spinner ten times a second. The timer is not stored anywhere: it ends by itself
  // when the sidebar is gone, the row is gone or the spinner was switched off. The alive test has
  // to come first, before the store is reached through this.
  Glib::signal_timeout().connect(
      [this, alive, reference] {
        if (alive.expired() || !reference.is_valid()) return false;
        auto pulsing = *get_store()->get_iter(reference.get_path());
        if (!pulsing[cols().show_spinner]) return false;
        pulsing[cols().spinner_pulse] = guint(pulsing[cols().spinner_pulse]) + 1;
        return true;
      },
      100);
  // Unmounting goes first, and an eject follows if both the device and the caller allow it. For a
  // mounted stick that can eject, the button passes true and gets both steps; the menu's Unmount
  // passes false and stops after the first.
  if (rule.can_unmount) {
    // Keeps the volume monitor's signals away from the sidebar while the row is busy. The timer in
    // finish_eject_or_unmount connects it again.
    disconnect_volume_monitor();
    ejecting_or_unmounting_ = true;
    Halcyra::spawn(unmount(alive_, this, mount, reference, rule.can_eject && allow_eject), "sidebar unmount");
  } else {
    do_eject(mount, volume, drive, reference);
  }
  return true;
}

Halcyra::Task<> PlacesSidebar::unmount(std::weak_ptr<int> alive, PlacesSidebar* self, Glib::RefPtr<Gio::Mount> mount,
                                       Gtk::TreeRowReference row, bool eject_after) {
  // Asked for before the unmount, because afterwards the mount may no longer lead to its volume.
  auto volume = Halcyra::GioVolumes::volume(mount);
  Glib::RefPtr<Gio::MountOperation> operation = window_mount_operation(self->window_);
  auto pending = Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { mount->unmount(operation, slot, Gio::MOUNT_UNMOUNT_NONE); });
  auto result = co_await pending;
  bool success = true;
  try {
    success = mount->unmount_finish(result);
  } catch (const Glib::Error&) {
    HLOG_DEBUG("Error while unmounting");
    success = false;
  }
  if (alive.expired()) co_return;
  // The mount is gone by now, so the volume alone is handed on. The busy flag stays set through
  // the handover, and finish_eject_or_unmount is left to do_eject.
  if (success && eject_after && volume) {
    self->do_eject({}, volume, {}, row);
    co_return;
  }
  self->finish_eject_or_unmount(row, success);
}

// The row may be an empty reference, as from eject_if_empty. As long as the sidebar lives, each
// way out leads to finish_eject_or_unmount, which clears the busy flag and gets the monitor
// reconnected.
void PlacesSidebar::do_eject(Glib::RefPtr<Gio::Mount> mount, Glib::RefPtr<Gio::Volume> volume,
                             Glib::RefPtr<Gio::Drive> drive, Gtk::TreeRowReference row) {
  disconnect_volume_monitor();
  // Nothing to eject is treated as a failure: the spinner goes and the eject button returns.
  if (!drive && !volume && !mount) {
    finish_eject_or_unmount(row, false);
    return;
  }
  ejecting_or_unmounting_ = true;
  std::weak_ptr<int> alive = alive_;
  // The lambda captures nothing on purpose. Its closure dies when do_eject returns, while the
  // coroutine runs on; parameters are copied into the coroutine's frame, captures would dangle.
  auto task = [](std::weak_ptr<int> alive, PlacesSidebar* self, Glib::RefPtr<Gio::Mount> mount,
                 Glib::RefPtr<Gio::Volume> volume, Glib::RefPtr<Gio::Drive> drive,
                 Gtk::TreeRowReference row) -> Halcyra::Task<> {
    const bool success = co_await eject(mount, volume, drive);
    if (!alive.expired()) self->finish_eject_or_unmount(row, success);
  };
  Halcyra::spawn(task(alive, this, mount, volume, drive, row), "sidebar eject");
}

namespace {

// Ejects a drive, a volume or a mount (each has the same pair of calls); false after a failure,
// which is logged as "Error ejecting <what>: ...".
template <class T>
Halcyra::Task<bool> eject_object(Glib::RefPtr<T> object, const char* what) {
  // Unlike the unmount, the eject gets a bare operation that has no window to ask questions over.
  auto operation = Gio::MountOperation::create();
  auto pending = Halcyra::gio(
      [&](const Gio::SlotAsyncReady& slot) { object->eject(operation, slot, Gio::MOUNT_UNMOUNT_NONE); });
  auto result = co_await pending;
  try {
    co_return object->eject_finish(result);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Error ejecting %s: %s", what, error.what().c_str());
  }
  co_return false;
}

}  // namespace

// Takes the widest object there is, and just that one: when the drive refuses, the volume is not
// tried. The last line relies on do_eject having made sure that one of the three is set.
Halcyra::Task<bool> PlacesSidebar::eject(Glib::RefPtr<Gio::Mount> mount, Glib::RefPtr<Gio::Volume> volume,
                                         Glib::RefPtr<Gio::Drive> drive) {
  if (drive) co_return co_await eject_object(drive, "drive");
  if (volume) co_return co_await eject_object(volume, "volume");
  co_return co_await eject_object(mount, "mount");
}

// Common end of unmounting and ejecting. After a failure the eject button comes back for another
// try; after a success it stays hidden. A row that has vanished meanwhile, or was never given, is
// skipped.
void PlacesSidebar::finish_eject_or_unmount(Gtk::TreeRowReference row, bool success) {
  ejecting_or_unmounting_ = false;
  if (row.is_valid()) {
    auto it = get_store()->get_iter(row.get_path());
    (*it)[cols().show_spinner] = false;
    (*it)[cols().show_eject] = !success;
  }
  // Connecting comes before the refill: the refill picks up what changed while the monitor was
  // off, and the monitor reports what changes from then on. Returning false makes the timer run
  // once.
  reconnect_timer_ = Glib::signal_timeout().connect(
      [this] {
        connect_volume_monitor();
        update_places();
        return false;
      },
      refill_delay_ms);
}

// A drive that watches its media by itself already knows whether one is inside; another has to be
// polled before has_media can be relied on. Changes during the sidebar's own eject or unmount are
// ignored.
void PlacesSidebar::drive_changed(const Glib::RefPtr<Gio::Drive>& drive) {
  if (ejecting_or_unmounting_ || !drive) return;
  if (drive->is_media_check_automatic())
    eject_if_empty(drive);
  else
    Halcyra::spawn(check_media(alive_, this, drive), "sidebar media check");
}

Halcyra::Task<> PlacesSidebar::check_media(std::weak_ptr<int> alive, PlacesSidebar* self,
                                           Glib::RefPtr<Gio::Drive> drive) {
  auto pending = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { drive->poll_for_media(slot); });
  auto result = co_await pending;
  bool polled = false;
  try {
    polled = drive->poll_for_media_finish(result);
  } catch (const Glib::Error&) {
    HLOG_WARNING("Could not poll for media");
  }
  // After a failed poll it is unknown whether a medium is present, so nothing is ejected.
  if (polled && !alive.expired()) self->eject_if_empty(drive);
}

// Ejects a drive whose medium was taken out. Being able to poll is part of the condition because
// without it a missing medium could not be told from an undetected one. No row is passed, so no
// spinner shows.
void PlacesSidebar::eject_if_empty(const Glib::RefPtr<Gio::Drive>& drive) {
  if (drive->is_media_removable() && drive->can_poll_for_media() && !drive->has_media() && drive->can_eject())
    do_eject({}, {}, drive, {});
}

// The root folder, as the File System row or a bookmark gives it.
static bool is_root_uri(const Glib::ustring& uri) { return uri == "file:///"; }

// The menu is built once and serves all rows: its actions look up the selection or the cursor when
// they are activated. The items kept in members are the ones check_popup_sensitivity shows and
// hides.
void PlacesSidebar::build_popup_menu() {
  popupmenu_ = std::make_unique<Gtk::Menu>();
  popupmenu_->attach_to_widget(tree_view_);
  auto& menu = *popupmenu_;
  // Makes an item, connects, shows and appends it. Gtk::manage leaves it to the menu to delete.
  // With mnemonic set, the underscore in the label marks the access key.
  auto item = [&](const Glib::ustring& label, bool mnemonic, auto action) {
    auto* it = Gtk::manage(new Gtk::MenuItem(label, mnemonic));
    it->signal_activate().connect(action);
    it->show();
    menu.append(*it);
    return it;
  };
  auto cursor_path = [this] {
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    tree_view_.get_cursor(path, column);
    return path;
  };
  auto selected_path = [this] {
    auto it = selected_row();
    return it ? get_store()->get_path(it) : Gtk::TreeModel::Path();
  };
  item(_("Open"), false, [this, cursor_path] { open_selected_bookmark(cursor_path(), 0); });
  popupmenu_open_in_new_tab_item_ =
      item(_("Open in New _Tab"), true, [this, cursor_path] { open_selected_bookmark(cursor_path(), 2); });
  popupmenu_open_in_new_window_item_ =
      item(_("Open in New _Window"), true, [this, cursor_path] { open_selected_bookmark(cursor_path(), 3); });
  popupmenu_separator_item1_ = Eel::gtk_menu_append_separator(menu);
  popupmenu_remove_item_ = item(_("Remove"), false, [this] {
    if (auto it = selected_row()) remove_bookmark(it);
  });
  popupmenu_rename_item_ = item(_("Rename"), false, [this] { rename_selected_bookmark(); });
  popupmenu_separator_item2_ = Eel::gtk_menu_append_separator(menu);
  // Mounts without opening the place afterwards, unlike a click on the row, which goes through the
  // sidebar's own mount_volume.
  popupmenu_mount_item_ = item(_("_Mount"), true, [this] {
    if (auto it = selected_row())
      if (auto volume = row_volume(it)) FileOperations::mount_volume(volume, {});
  });
  popupmenu_unmount_item_ =
      item(_("_Unmount"), true, [this, selected_path] { eject_or_unmount_bookmark(selected_path(), false); });
  popupmenu_eject_item_ =
      item(_("_Eject"), true, [this, selected_path] { eject_or_unmount_bookmark(selected_path(), true); });
  // A row with a mount empties the trash folders on that mount; a row without one empties the
  // trash as a whole.
  popupmenu_empty_trash_item_ = item(_("Empty _Trash"), true, [this] {
    auto it = selected_row();
    if (!it) return;
    auto mount = row_mount(it);
    if (!mount)
      FileOperations::empty_trash();
    else if (FileOperations::has_trash_files(mount))
      FileOperations::empty_trash_dirs(FileOperations::get_trash_dirs_for_mount(mount));
  });
  // A mounted row shows its window at once. An unmounted volume is mounted first and the window
  // follows in the callback, if a mount came of it. The root folder gets the window with an empty
  // mount.
  popupmenu_properties_item_ = item(_("Properties"), false, [this] {
    auto it = selected_row();
    if (!it) return;
    if (auto mount = row_mount(it)) {
      View::VolumePropertiesWindow::create(mount, window_);
    } else if (auto volume = row_volume(it)) {
      // The callback can come after the sidebar is gone, so it tests alive before it uses window_.
      std::weak_ptr<int> alive = alive_;
      FileOperations::mount_volume_full(volume, {}, [this, alive](const Glib::RefPtr<Gio::Volume>& mounted) {
        if (!alive.expired() && Halcyra::GioVolumes::mount(mounted))
          View::VolumePropertiesWindow::create(Halcyra::GioVolumes::mount(mounted), window_);
      });
    } else if (is_root_uri((*it)[cols().uri])) {
      View::VolumePropertiesWindow::create({}, window_);
    }
  });
  check_popup_sensitivity();
}

// Fits the menu to the selected row. For a stick that is plugged in but not mounted, Mount and
// Eject show; once it is mounted, Unmount shows alone. With nothing selected the items stay as
// they were.
void PlacesSidebar::check_popup_sensitivity() {
  if (!popupmenu_) return;
  auto it = selected_row();
  if (!it) return;
  auto row = *it;
  const auto& c = cols();
  const int type = row[c.row_type];
  auto drive = row_drive(it);
  auto volume = row_volume(it);
  auto mount = row_mount(it);
  const Glib::ustring uri = row[c.uri];
  const bool is_bookmark = row[c.is_bookmark];
  const auto rule = eject_rule(mount, volume, drive);
  Eel::gtk_widget_set_shown(*popupmenu_separator_item1_, is_bookmark);
  Eel::gtk_widget_set_shown(*popupmenu_remove_item_, is_bookmark);
  Eel::gtk_widget_set_shown(*popupmenu_rename_item_, is_bookmark);
  const bool show_mount = volume && !mount && volume->can_mount();
  const bool show_unmount = rule.can_unmount;
  // Eject gives way to Unmount, so the menu does not offer both for one row.
  const bool show_eject = rule.can_eject && !show_unmount;
  Eel::gtk_widget_set_shown(*popupmenu_mount_item_, show_mount);
  Eel::gtk_widget_set_shown(*popupmenu_unmount_item_, show_unmount);
  Eel::gtk_widget_set_shown(*popupmenu_eject_item_, show_eject);
  const bool show_empty_trash = uri == "trash://" || (!uri.empty() && FileOperations::has_trash_files(mount));
  Eel::gtk_widget_set_shown(*popupmenu_empty_trash_item_, show_empty_trash);
  // An empty trash leaves the item in place but greyed out; whether it shows at all was settled
  // above.
  popupmenu_empty_trash_item_->set_sensitive(!TrashMonitor::get().is_empty());
  Eel::gtk_widget_set_shown(*popupmenu_separator_item2_,
                            show_mount || show_unmount || show_eject || show_empty_trash);
  Eel::gtk_widget_set_shown(*popupmenu_properties_item_, show_mount || show_unmount || show_eject || is_root_uri(uri));
  // Plugin rows have no Open in New Tab or Open in New Window; the plain Open item stays.
  const bool plugin_item = type == int(PlaceType::PLUGIN_ITEM);
  Eel::gtk_widget_set_shown(*popupmenu_open_in_new_tab_item_, !plugin_item);
  Eel::gtk_widget_set_shown(*popupmenu_open_in_new_window_item_, !plugin_item);
}

// The check runs on each popup, since the selection or the state of a device may have changed
// since the menu was built.
void PlacesSidebar::popup_menu(const GdkEventButton* event) {
  if (!popupmenu_) build_popup_menu();
  check_popup_sensitivity();
  Eel::pop_up_context_menu(*popupmenu_, 2, 2, event);
}

// Remembers the row pressed for the release handler, which acts just when both hit the same row.
// Returning true keeps the press from the tree view's own handling.
bool PlacesSidebar::on_tree_button_press(GdkEventButton* event) {
  // Cleared first, so that a press beside the rows leaves no earlier path for the release to
  // match.
  click_path_.reset();
  if (event->window != tree_view_.get_bin_window()->gobj() || renaming_) return true;
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  if (!tree_view_.get_path_at_pos(int(event->x), int(event->y), path, column, cx, cy)) return false;
  click_path_ = std::make_unique<Gtk::TreeModel::Path>(path);
  auto row = *get_store()->get_iter(path);
  const bool category = row[cols().is_category];
  // GDK reports a double click as an extra event after the ordinary presses. Acting on that one
  // too would open or toggle the row once more.
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == 2 && !category) {
    open_selected_bookmark(path, 2);
  } else if (event->button == 3 && !category) {
    // The row pressed is the one the menu is for: left to the tree view's own handling of this press,
    // the selection would change only once the menu is up, and the menu, sized for the items of the
    // row selected before, would keep that height with fewer items shown.
    tree_view_.get_selection()->select(path);
    popup_menu(event);
  } else if (event->button == 1) {
    if (category) {
      if (tree_view_.row_expanded(path))
        tree_view_.collapse_row(path);
      else
        tree_view_.expand_row(path, false);
      return true;
    }
    // Rows other than bookmarks cannot be dragged, so the drag source is taken away for this
    // press. The release handler brings it back.
    if (!row[cols().is_bookmark]) block_drag_and_drop();
  }
  return false;
}

// Works out where the button lies in the row, counting back from the column's right edge. It
// reports no hit during an eject or unmount, so a click there then goes on as a click on the row.
bool PlacesSidebar::over_eject_button(int x, int y) {
  Gtk::TreeModel::Path at;
  Gtk::TreeViewColumn* column = nullptr;
  int cell_x = 0, cell_y = 0;
  if (!tree_view_.get_path_at_pos(x, y, at, column, cell_x, cell_y) || !column) return false;
  auto it = get_store()->get_iter(at);
  if (!it || !(*it)[cols().eject] || ejecting_or_unmounting_) return false;
  int separator = 0;
  gtk_widget_style_get(GTK_WIDGET(tree_view_.gobj()), "horizontal-separator", &separator, nullptr);
  // Loads this row's values into the renderers; otherwise the visibility tested below could be
  // that of the row drawn last.
  column->cell_set_cell_data(get_store(), it, false, false);
  // The button cell ends where the cells packed at the end begin. The column's own cell positions
  // come from the widths it last measured, which need not be this row's.
  int end = column->get_width();
  for (Gtk::CellRenderer* cell : {static_cast<Gtk::CellRenderer*>(&spinner_renderer_),
                                  static_cast<Gtk::CellRenderer*>(&expander_renderer_)}) {
    if (!cell->get_visible()) continue;
    int minimum = 0, natural = 0;
    cell->get_preferred_width(tree_view_, minimum, natural);
    end -= natural + column->get_spacing();
  }
  // With a column 200 wide, a visible expander taking 16, a separator of 2 and a button size of
  // 20, the button would start at 162. A click at 170 gives offset 8 and hits; one at 150 gives
  // -12 and misses.
  const int offset = cell_x - (end - separator - EJECT_BUTTON_SIZE);
  return offset >= 0 && offset <= EJECT_BUTTON_SIZE;
}

bool PlacesSidebar::on_tree_button_release(GdkEventButton* event) {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  // Dragging comes back whatever the release hits: a press on one row let go over another would
  // otherwise leave the bookmarks undraggable.
  if (dnd_disabled_) unblock_drag_and_drop();
  if (!tree_view_.get_path_at_pos(int(event->x), int(event->y), path, column, cx, cy) || !click_path_ ||
      path != *click_path_)
    return true;
  // One press allows one action; a further release without a new press finds no path.
  click_path_.reset();
  if (renaming_) return true;
  if (over_eject_button(int(event->x), int(event->y))) {
    eject_or_unmount_bookmark(path, true);
    return false;
  }
  if (event->button == 1 && event->window == tree_view_.get_bin_window()->gobj())
    open_selected_bookmark(path, (event->state & GDK_CONTROL_MASK) ? 2 : 0);
  return false;
}

bool PlacesSidebar::on_tree_key_press(GdkEventKey* event) {
  // The default mask drops locks such as Caps Lock, so that they do not spoil the comparison with
  // the plain modifiers.
  const auto mods = event->state & Gtk::AccelGroup::get_default_mod_mask();
  if (event->keyval == GDK_KEY_Down && mods == GDK_MOD1_MASK) {
    auto it = selected_row();
    // When there is nothing to eject the result is false, and the key goes on to the tree view.
    return it && eject_or_unmount_bookmark(get_store()->get_path(it), true);
  }
  if (event->keyval == GDK_KEY_F2 && mods == 0) {
    rename_selected_bookmark();
    return true;
  }
  return false;
}

}  // namespace Vindle
