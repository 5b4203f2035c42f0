/*
 * Keeps one folder's files in a list model, shows them through an inner widget and turns input on
 * that widget into selections, zoom steps and requests to the slot and window. The constructor
 * prepares the model and settings; construct() must follow it to make the widget and connect the
 * folder. Rows arrive through the folder's signals while the tree is frozen, and the end of
 * loading applies the stored sort order, thaws the tree and starts thumbnails. Changing folder
 * empties the model and moves the handlers to the new folder. Timers and idles gather bursts of
 * scrolling, deletions and picks, and are cut off when the view goes.
 */
#include "files/src/views/abstract-directory-view.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "common/time-scale.h"
#include "platform/files-core/core/gof-preferences.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/gtk/icon-info.h"

namespace FM {
namespace {

// Deferred view work runs below the toolkit's own redraws.
constexpr int IDLE_PRIORITY = 200;

// A selection changed while the toolkit handles a key, a click or a pointer move is the user's.
bool changed_by_input() {
  // GTK hands out a copy of the event, which is why it is freed below. Outside event handling, for
  // instance in an idle or a folder signal, there is none and the change does not count as the
  // user's.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  bool input = false;
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
      input = true;
      break;
    default:
      break;
  }
  gdk_event_free(event);
  return input;
}

// Marks a stretch of code that changes the selection itself, so on_view_selection_changed() does
// not take the change for the user's. It counts depth rather than setting a flag, so an inner
// guard that ends leaves the outer one in force.
struct OwnSelecting {
  explicit OwnSelecting(int& depth) : depth_(depth) { ++depth_; }
  ~OwnSelecting() { --depth_; }
  OwnSelecting(const OwnSelecting&) = delete;
  OwnSelecting& operator=(const OwnSelecting&) = delete;
  int& depth_;
};
// One tick of the quiet period that on_free_space_tick() waits for before it tells the window.
constexpr unsigned FREE_SPACE_TICK_MS = 250;
constexpr unsigned THAW_TICK_MS = 500;

// The order must match the model's column ids from FILENAME to MODIFIED, since the two conversion
// functions index this table by distance from FILENAME. The names are also what is stored in a
// folder's metadata, so a renamed entry would no longer match orders saved earlier.
const char* const COLUMN_NAMES[] = {"name", "size", "type", "modified"};

}  // namespace

// Leaves view_ unmade and the folder unconnected: both wait for construct().
AbstractDirectoryView::AbstractDirectoryView(ViewSlot& slot_)
    : Glib::ObjectBase("FMAbstractDirectoryView"),
      icon_renderer(nullptr),
      slot(slot_),
      window(slot_.get_view_window()) {
  // The inner widget takes it over when the subclass packs it.
  icon_renderer = Gtk::manage(new Vindle::IconRenderer());
  thumbnailer_ = Vindle::Thumbnailer::get();
  model = FM::ListModel::create();

  const auto& services = window.get_services();
  if (services.settings) {
    auto settings = services.settings;
    single_click_mode_ = settings->get_boolean("single-click");
    show_remote_thumbnails_ = settings->get_boolean("show-remote-thumbnails");
    settings_handlers_ += settings->signal_changed("single-click").connect(
        [this, settings](const Glib::ustring&) { set_single_click_mode(settings->get_boolean("single-click")); });
    settings_handlers_ += settings->signal_changed("show-remote-thumbnails").connect([this, settings](const Glib::ustring&) {
      set_show_remote_thumbnails(settings->get_boolean("show-remote-thumbnails"));
    });
  }
  // The actions must exist before their toggle states can be filled in from the settings.
  create_actions();
  if (services.settings) {
    set_action_state(background_actions_, "show_hidden",
                     Glib::Variant<bool>::create(services.settings->get_boolean("show-hiddenfiles")));
    set_action_state(background_actions_, "show_remote_thumbnails",
                     Glib::Variant<bool>::create(services.settings->get_boolean("show-remote-thumbnails")));
  }
  set_shadow_type(Gtk::SHADOW_NONE);
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
}

void AbstractDirectoryView::construct() {
  connect_freezable_handlers();
  own(signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        // The back and forward buttons of a mouse go to the window.
        if (event->button == 8 || event->button == 9) return window.signal_button_press_event().emit(event);
        return false;
      },
      false));
  // This signal comes from the keyboard, so there is no pointer event to pass on.
  own(signal_popup_menu().connect([this] {
    show_or_queue_context_menu(nullptr);
    return true;
  }));
  own(signal_scroll_event().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_scroll_event_view), false));
  // Thumbnails are asked for around the visible rows, so each scroll may bring rows that nobody
  // has asked for yet.
  own(get_vadjustment()->signal_value_changed().connect([this] { schedule_thumbnail_timeout(); }, true));

  auto preferences = GOF::Preferences::get_default();
  settings_handlers_ += preferences->property_show_hidden_files().signal_changed().connect(
      sigc::mem_fun(*this, &AbstractDirectoryView::on_show_hidden_files_changed));
  settings_handlers_ += preferences->property_show_remote_thumbnails().signal_changed().connect(
      sigc::mem_fun(*this, &AbstractDirectoryView::on_show_remote_thumbnails_changed));
  settings_handlers_ += preferences->property_interpret_desktop_files().signal_changed().connect([this] {
    if (auto dir = directory()) dir->update_desktop_files();
  });

  own(model->signal_sort_column_changed().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_sort_column_changed)));

  // May yield no widget, which is why view_ is tested before use throughout.
  view_ = create_view();
  if (view_) {
    add(*view_);
    show_all();
    view_->add_events(Gdk::POINTER_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    // The drag site sees each press before the view decides what it means (and blocks it meanwhile).
    connect_drag_drop_signals(*view_);
    view_handlers_ += view_->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      item_hovered_.emit({});
      return false;
    });
    view_handlers_ += view_->signal_motion_notify_event().connect(
        sigc::mem_fun(*this, &AbstractDirectoryView::on_motion_notify), false);
    view_handlers_ += view_->signal_button_press_event().connect(
        sigc::mem_fun(*this, &AbstractDirectoryView::on_view_button_press_event), false);
    view_handlers_ += view_->signal_button_release_event().connect(
        sigc::mem_fun(*this, &AbstractDirectoryView::on_view_button_release_event), false);
    view_handlers_ += view_->signal_draw().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_view_draw), false);
    connect_freezable_handlers();
  }
  // The tree stays frozen until on_done_loading() thaws it, so sort changes made up to then are
  // not written to the folder.
  freeze_tree();
  set_zoom_level(get_set_up_zoom_level());
  // set_zoom_level() passes a size to the model only when the level differs from zoom_. If the
  // stored level equals the initial one, this line is what gives the model its size.
  model->set_size(get_icon_size());
  // Comes last, so that files reported by the folder meet a model and widget that are ready.
  if (auto dir = directory()) connect_directory_handlers(dir);
}

// The timers and idles call back into this object, so they are disconnected before its members go.
// A sort order write still under way is not cancelled; its callback finds alive_ expired and
// leaves the view alone.
AbstractDirectoryView::~AbstractDirectoryView() {
  HLOG_DEBUG("ADV destruct");
  *alive_ = false;
  cancel_thumbnailing();
  cancel_drag_timer();
  autoscroll_timer_.disconnect();
  drag_enter_timer_.disconnect();
  rename_start_.disconnect();
  rename_keys_.disconnect();
  freeze_source_.disconnect();
  free_space_source_.disconnect();
  redraw_source_.disconnect();
  select_source_.disconnect();
  pending_picks_.reset();
  directory_handlers_.clear();
  loading_handlers_.clear();
  view_handlers_.clear();
  settings_handlers_.clear();
  disconnect_freezable_handlers();
  file_added_once_.disconnect();
  if (menu_) menu_->detach();
}

// ---- Folder binding -------------------------------------------------------------------------------

void AbstractDirectoryView::connect_loading_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  // Clearing first makes a repeated call harmless: with the handlers connected twice, each loaded
  // file would be added twice.
  loading_handlers_.clear();
  loading_handlers_ += dir->signal_file_loaded().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_file_loaded));
  loading_handlers_ += dir->signal_done_loading().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_done_loading));
}

void AbstractDirectoryView::disconnect_loading_handlers() { loading_handlers_.clear(); }

// Binds the view to a folder for as long as it is shown. The loading handlers are a separate set
// because on_done_loading() drops them while these stay.
void AbstractDirectoryView::connect_directory_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  directory_handlers_.clear();
  // Picks still waiting name files of the folder shown before.
  pending_picks_.reset();
  directory_handlers_ += dir->signal_file_added().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_file_added));
  directory_handlers_ +=
      dir->signal_file_changed().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_file_changed));
  directory_handlers_ +=
      dir->signal_file_deleted().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_file_deleted));
  directory_handlers_ += dir->signal_icon_changed().connect([this](const Glib::RefPtr<GOF::File>& file) {
    model->file_changed(file, directory());
  });
  directory_handlers_ += dir->signal_thumbs_loaded().connect([this] {
    // The thumbnails now in the icon cache are drawn at the next redraw.
    if (view_) view_->queue_draw();
  });
  connect_loading_handlers(dir);
}

// For a subfolder whose rows sit in the same model, so each call passes that subfolder and not
// directory(). The handlers are stored in the folder's own signals and hold it weakly; a strong
// pointer there would keep the folder alive through itself. The caller owns the connections and
// decides when they end.
void AbstractDirectoryView::connect_subdirectory_handlers(const std::shared_ptr<GOF::DirectoryAsync>& dir,
                                                          Halcyra::Connections& handlers) {
  std::weak_ptr<GOF::DirectoryAsync> weak = dir;
  auto add = [this, weak](const Glib::RefPtr<GOF::File>& file) {
    if (auto d = weak.lock(); d && file) add_file(file, d);
  };
  handlers += dir->signal_file_loaded().connect(add);
  handlers += dir->signal_file_added().connect(add);
  handlers += dir->signal_file_changed().connect([this, weak](const Glib::RefPtr<GOF::File>& file) {
    if (auto d = weak.lock(); d && file) model->file_changed(file, d);
  });
  handlers += dir->signal_file_deleted().connect([this, weak](const Glib::RefPtr<GOF::File>& file) {
    if (auto d = weak.lock(); d && file) model->remove_file(file, d);
  });
  handlers += dir->signal_icon_changed().connect([this, weak](const Glib::RefPtr<GOF::File>& file) {
    if (auto d = weak.lock(); d && file) model->file_changed(file, d);
  });
}

void AbstractDirectoryView::disconnect_directory_handlers() {
  loading_handlers_.clear();
  directory_handlers_.clear();
}

void AbstractDirectoryView::on_file_loaded(const Glib::RefPtr<GOF::File>& file) {
  // Files that come with a load are not new to the user, so a reload does not select the rows it
  // brings.
  select_added_files = false;
  add_file(file, directory());
}

void AbstractDirectoryView::add_file(const Glib::RefPtr<GOF::File>& file,
                                     const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  model->add_file(file, dir);
  if (select_added_files) {
    // The path GTK returns is newly allocated; the false lets the wrapper take it over instead of
    // copying it, so it is freed with the wrapper. A file without a row in the model is not
    // selected.
    GtkTreeIter iter;
    if (model->get_first_iter_for_file(file, &iter))
      select_path(Gtk::TreeModel::Path(gtk_tree_model_get_path(model->gobj_model(), &iter), false));
  }
}

void AbstractDirectoryView::on_file_added(const Glib::RefPtr<GOF::File>& file) {
  if (!file) return;
  auto dir = directory();
  add_file(file, dir);
  // Needs the row that add_file() has just made, since a pick is looked up in the model.
  pick_pending(file->get_location());
  // The folder's first file gives Select All something to select.
  update_select_all();
  note_free_space_change();
  // A file that arrives after the load gets its thumbnail as a changed one does: no scroll will
  // ask for it.
  if (dir && (dir->get_is_local() || (show_remote_thumbnails_ && dir->get_can_open_files()))) {
    // The request number is dropped, so cancel_thumbnailing(), which withdraws only
    // thumbnail_request_, leaves this request running.
    uint32_t request = 0;
    thumbnailer_->queue_file(file, &request, large_thumbnails);
  }
}

void AbstractDirectoryView::on_file_changed(const Glib::RefPtr<GOF::File>& file) {
  auto dir = directory();
  if (!dir || !file) return;
  // A change of the folder itself has no row to update; only its writability matters here.
  if (file->get_location()->equal(dir->get_file()->get_location())) {
    is_writable = file->is_writable();
    return;
  }
  // Goes before the model's update, so that the redrawn row does not find the old picture in the
  // icon cache.
  remove_marlin_icon_info_cache(file);
  model->file_changed(file, dir);
  if (dir->get_is_local() || (show_remote_thumbnails_ && dir->get_can_open_files())) {
    uint32_t request = 0;
    thumbnailer_->queue_file(file, &request, large_thumbnails);
  }
}

void AbstractDirectoryView::on_file_deleted(const Glib::RefPtr<GOF::File>& file) {
  auto dir = directory();
  // Without a row to remove there is nothing more to do, so a second report of the same deletion
  // neither purges a folder nor starts the free space timer again.
  if (!file || !model->remove_file(file, dir)) return;
  remove_marlin_icon_info_cache(file);
  // Its last file gone, there is nothing to select.
  update_select_all();
  if (file->is_folder()) {
    // A deleted folder may still be cached from an earlier visit. The result is held in a variable
    // because the signal passes it on after it has left the cache.
    if (auto cached = GOF::DirectoryAsync::cache_lookup(file->get_location())) {
      GOF::DirectoryAsync::purge_dir_from_cache(cached);
      slot.signal_folder_deleted().emit(file, cached);
    }
  }
  note_free_space_change();
}

// Icons are cached by path and size, so one file can have an entry for each zoom level, and all of
// them are dropped, the highest level included. A file without a thumbnail path has none.
void AbstractDirectoryView::remove_marlin_icon_info_cache(const Glib::RefPtr<GOF::File>& file) {
  const std::string& path = file->get_thumbnail_path();
  if (path.empty()) return;
  for (int level = Vindle::ZOOM_LEVEL_MIN; level <= Vindle::ZOOM_LEVEL_MAX; ++level)
    Vindle::IconInfo::remove_cache(path, Vindle::zoom_level_to_icon_size(level));
}

void AbstractDirectoryView::on_done_loading() {
  auto dir = directory();
  // From here on new files arrive through on_file_added(), which also picks pending files and
  // queues thumbnails.
  disconnect_loading_handlers();
  if (!dir) return;
  // These flags go first because apply_sort_from_folder() reads in_recent_.
  in_trash_ = dir->get_is_trash();
  in_recent_ = dir->get_is_recent();
  in_network_root_ = dir->get_file()->is_root_network_folder();
  // The stored order is applied while the tree is still frozen, so that it is not written back to
  // the folder: a model that showed another folder before would otherwise store that folder's order.
  if (dir->get_can_load()) {
    is_writable = dir->get_file()->is_writable();
    apply_sort_from_folder();
  } else {
    is_writable = false;
  }
  thaw_tree();
  update_select_all();
  // Replaces a redraw still waiting from an earlier load, so two quick loads cause one.
  redraw_source_.disconnect();
  redraw_source_ = Glib::signal_idle().connect(
      [this] {
        queue_draw();
        return false;
      },
      IDLE_PRIORITY);
  schedule_thumbnail_timeout();
  // The thumbnails the cache already holds are shown at once, as after a change of zoom (after the
  // scheduling above, which cancels the folder's thumbnail loading).
  if (dir->get_is_local() || show_remote_thumbnails_) dir->queue_load_thumbnails(get_icon_size());
}

// Moves the view from one folder to another. Both must exist, though old_dir is only checked. The
// order matters: clear() connects the loading handlers to whatever directory() gives, so they are
// dropped afterwards and connected to new_dir last.
void AbstractDirectoryView::change_directory(const std::shared_ptr<GOF::DirectoryAsync>& old_dir,
                                             const std::shared_ptr<GOF::DirectoryAsync>& new_dir) {
  if (!old_dir || !new_dir) {
    HLOG_CRITICAL("fm_abstract_directory_view_change_directory: assertion '%s' failed",
                  old_dir ? "new_dir != NULL" : "old_dir != NULL");
    return;
  }
  // on_view_draw() puts this class on for the message of an empty folder; the next folder may have
  // files.
  get_style_context()->remove_class("h2");
  cancel();
  clear();
  disconnect_directory_handlers();
  connect_directory_handlers(new_dir);
}

// Empties the model and listens for a new load of the current folder. The tree is left frozen, so
// a load has to follow for on_done_loading() to thaw it.
void AbstractDirectoryView::clear() {
  freeze_tree();
  block_model();
  model->clear();
  unblock_model();
  if (auto dir = directory()) connect_loading_handlers(dir);
}

// Sets a flag and disconnects nothing, so code that should hold back while the model is being
// rebuilt has to test model_blocked_ itself.
void AbstractDirectoryView::block_model() { model_blocked_ = true; }

void AbstractDirectoryView::unblock_model() { model_blocked_ = false; }

// Stops work that refers to the rows shown now, before they are replaced. A free space notice
// still waiting is dropped with it.
void AbstractDirectoryView::cancel() {
  grab_view_focus();
  cancel_hover();
  cancel_thumbnailing();
  cancel_drag_timer();
  autoscroll_timer_.disconnect();
  free_space_source_.disconnect();
}

void AbstractDirectoryView::close() {
  // Freezing comes first: on_view_selection_changed() emits nothing while frozen, so the
  // unselecting below is not announced to listeners.
  set_updates_frozen(true);
  unselect_all();
}

void AbstractDirectoryView::grab_view_focus() {
  // cancel() also runs for views in the background, so a slot that is not active must not take the
  // keyboard from the one that is. The widget must be realized as well.
  if (view_ && slot.get_is_active() && view_->get_realized()) view_->grab_focus();
}

void AbstractDirectoryView::set_active_slot(bool scroll) { slot.signal_view_active().emit(scroll, true); }

// Emits a request and changes nothing in the view; change_directory() does the view's part of a
// change.
void AbstractDirectoryView::load_location(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return;
  path_change_request_.emit(location, OPEN_DEFAULT, false);
}

// Differs from load_location() only in the true it sends as the last argument.
void AbstractDirectoryView::load_root_location(const Glib::RefPtr<Gio::File>& location) {
  if (!location) return;
  path_change_request_.emit(location, OPEN_DEFAULT, true);
}

// ---- Freezing -------------------------------------------------------------------------------------

void AbstractDirectoryView::set_updates_frozen(bool frozen) {
  // Freezes do not nest: after two calls with true, one call with false unfreezes. The test also
  // keeps the handlers from being connected again by a repeated unfreeze.
  if (frozen == updates_frozen_) return;
  if (frozen)
    freeze_updates();
  else
    unfreeze_updates();
}

void AbstractDirectoryView::connect_freezable_handlers() {
  size_allocate_ = signal_size_allocate().connect([this](Gtk::Allocation&) { schedule_thumbnail_timeout(); }, true);
  const auto& clipboard = window.get_services().clipboard;
  if (clipboard) clipboard_changed_ = clipboard->signal_changed().connect([this] { queue_draw(); });
  // view_ is null until create_view() has run. The connected() test keeps a repeated call from
  // handling each key press twice.
  if (view_ && !key_press_.connected())
    key_press_ = view_->signal_key_press_event().connect(
        sigc::mem_fun(*this, &AbstractDirectoryView::on_view_key_press_event), false);
  if (view_ && !enter_notify_.connected())
    enter_notify_ = view_->signal_enter_notify_event().connect([this](GdkEventCrossing*) {
      // A pointer passing by does not take the keyboard from text being typed in the window.
      auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
      Gtk::Widget* focus = top ? top->get_focus() : nullptr;
      if (!(focus && GTK_IS_EDITABLE(focus->gobj()))) grab_view_focus();
      return false;
    });
}

void AbstractDirectoryView::disconnect_freezable_handlers() {
  size_allocate_.disconnect();
  clipboard_changed_.disconnect();
  key_press_.disconnect();
  enter_notify_.disconnect();
}

void AbstractDirectoryView::freeze_updates() {
  updates_frozen_ = true;
  // These are simply switched off; on unfreezing, update_actions() works out anew which of them
  // apply.
  set_action_enabled(selection_actions_, "cut", false);
  set_action_enabled(common_actions_, "copy", false);
  set_action_enabled(common_actions_, "paste_into", false);
  update_select_all();
  disconnect_freezable_handlers();
}

void AbstractDirectoryView::unfreeze_updates() {
  updates_frozen_ = false;
  update_actions();
  connect_freezable_handlers();
  if (auto dir = directory()) {
    // The folder's own freeze and monitor block are lifted here too, although freeze_updates()
    // sets neither of them.
    dir->set_freeze_update(false);
    dir->unblock_monitor();
  }
}

// ---- Selection and drawing ------------------------------------------------------------------------

// A removed row leaves the selection through the view itself, which then says the selection changed;
// the rest stays selected, so that another program saving or deleting a file here keeps the user's pick.
void AbstractDirectoryView::on_view_selection_changed() {
  // Both tests are needed. The view can make its own pick while a click is being handled, and a
  // row removed by the folder changes the selection with no input at all. A real user pick raises
  // the count, which makes older requests to select files out of date.
  if (!own_selecting_ && changed_by_input()) {
    ++user_selections_;
    pending_picks_.reset();
  }
  // The list is refreshed before the actions are updated and the signal is sent, so both work from
  // the new selection.
  update_selected_files();
  update_actions();
  if (!updates_frozen_) selection_changed_.emit(selected_files);
}

void AbstractDirectoryView::select_gof_file(const Glib::RefPtr<GOF::File>& file) {
  GtkTreeIter iter;
  // A file with no row in the model leaves the selection as it is.
  if (!file || !model->get_first_iter_for_file(file, &iter)) return;
  Gtk::TreeModel::Path path(gtk_tree_model_get_path(model->gobj_model(), &iter), false);
  set_cursor(path, false, true, false);
}

void AbstractDirectoryView::select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                                              const Glib::RefPtr<Gio::File>& focus_location,
                                              std::optional<unsigned> since) {
  // A caller that starts slow work can note user_selections_ first and pass it as since. If it
  // noted 4 and the user has clicked a file meanwhile, the count is 5 and the request is dropped.
  // Without since, the present count is used and the request goes ahead.
  const unsigned asked_at = since.value_or(user_selections_);
  pending_picks_.reset();
  if (user_selections_ != asked_at) return;
  {
    // Without this guard, unselecting during a key press would raise user_selections_ past
    // asked_at, and pick_pending() would throw the new request away as outdated.
    const OwnSelecting own(own_selecting_);
    unselect_all();
  }
  pending_picks_ = PendingPicks{locations, focus_location, asked_at, false};
  select_source_.disconnect();
  // A larger number means a lower priority, so at 300 this runs after pending work at
  // IDLE_PRIORITY, such as the redraw queued at the end of loading. A newer request replaces one
  // still waiting.
  select_source_ = Glib::signal_idle().connect(
      [this] {
        pick_pending({});
        return false;
      },
      300);
}

// Picks what is pending of the last select_glib_files() that is in the model now (only `added`, when
// given); the rest is picked as the folder reports it. Whatever the user picks first ends it.
void AbstractDirectoryView::pick_pending(const Glib::RefPtr<Gio::File>& added) {
  if (!pending_picks_) return;
  if (pending_picks_->asked_at != user_selections_) {
    pending_picks_.reset();
    return;
  }
  // Also protects the reference taken next: if a pick made here counted as the user's,
  // on_view_selection_changed() would reset pending_picks_ while the loop is still using it.
  const OwnSelecting own(own_selecting_);
  auto& picks = *pending_picks_;
  for (auto it = picks.locations.begin(); it != picks.locations.end();) {
    const auto& location = *it;
    // When one file was added, the other locations get no file and stay pending without a lookup.
    auto file = added && !location->equal(added) ? Glib::RefPtr<GOF::File>() : GOF::File::lookup(location);
    GtkTreeIter iter;
    if (!file || !model->get_first_iter_for_file(file, &iter)) {
      ++it;
      continue;
    }
    Gtk::TreeModel::Path path(gtk_tree_model_get_path(model->gobj_model(), &iter), false);
    // The cursor goes to the focus, unless that would drop what is picked already.
    if (picks.focus && location->equal(picks.focus) && !picks.picked_any)
      set_cursor(path, false, true, false);
    else
      select_path(path);
    // Say A, B and C are wanted with the focus on B, and B has no row yet. A and C are selected
    // now; when B arrives it is added to the selection but gets no cursor, as setting it would
    // drop A and C.
    picks.picked_any = true;
    it = picks.locations.erase(it);
  }
  // Locations that never show up stay pending until the user selects something, another request
  // comes or the view is bound to a folder again.
  if (picks.locations.empty()) pending_picks_.reset();
}

// For an empty folder, draws the message in the middle and returns true, which stops the widget's
// own drawing. Otherwise it returns false and the rows are drawn as usual.
bool AbstractDirectoryView::on_view_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto dir = directory();
  auto style = get_style_context();
  if (!dir || !dir->is_empty()) {
    style->remove_class("h2");
    return false;
  }
  style->add_class("h2");
  auto layout = create_pango_layout("");
  // The message is parsed as Pango markup, so a plain "&" or "<" in it has to be escaped.
  layout->set_markup(slot.get_empty_message());
  Pango::Rectangle ink, logical;
  layout->get_extents(ink, logical);
  // Pango measures in units of 1/1024 pixel. A logical width of 204800 is 200 pixels, so in a view
  // 800 wide the text starts at 400 - 100 = 300.
  const double width = static_cast<double>(logical.get_width()) / PANGO_SCALE;
  const double height = static_cast<double>(logical.get_height()) / PANGO_SCALE;
  const double x = get_allocated_width() / 2.0 - width / 2.0;
  const double y = get_allocated_height() / 2.0 - height / 2.0;
  style->render_layout(cr, x, y, layout);
  return true;
}

bool AbstractDirectoryView::handle_default_button_click(GdkEventButton* event) {
  return window.signal_button_press_event().emit(event);
}

// Moves to the next sibling and does not go down into a row's children. After the last row the
// iterator, and so the result, is false.
bool AbstractDirectoryView::get_next_visible_iter(Gtk::TreeModel::iterator& iter, bool) {
  ++iter;
  return static_cast<bool>(iter);
}

// ---- Free space and preferences -------------------------------------------------------------------

void AbstractDirectoryView::note_free_space_change() {
  // Each change restarts the quiet period without restarting the timer. With unscaled ticks of 250
  // ms and changes at 0 and 300, the tick at 250 sets the flag, the change clears it, the tick at
  // 500 sets it again and the one at 750 tells the window.
  free_space_quiet_ = false;
  if (free_space_source_.connected()) return;
  free_space_source_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_free_space_tick),
                                                      Halcyra::scaled_ms(FREE_SPACE_TICK_MS));
}

bool AbstractDirectoryView::on_free_space_tick() {
  // Still set means a whole tick has passed without a change, so the window hears once after a
  // burst and not once for each deleted file.
  if (free_space_quiet_) {
    window.signal_free_space_change().emit();
    free_space_source_.disconnect();
    return false;
  }
  free_space_quiet_ = true;
  return true;
}

void AbstractDirectoryView::on_show_hidden_files_changed() {
  const bool show = GOF::Preferences::get_default()->get_show_hidden_files();
  cancel();
  auto dir = directory();
  // Hiding empties the model and lets load_hiddens() report the files again; showing keeps the
  // rows and adds to them.
  const bool cleared = !show;
  if (cleared) {
    block_model();
    model->clear();
  }
  if (dir) {
    // The loading handlers are gone once a folder has loaded, so on_file_loaded() is connected
    // again for this block alone. Only files that load_hiddens() reports before it returns are
    // added through it.
    Halcyra::ScopedConnection loaded = sigc::connection(
        dir->signal_file_loaded().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_file_loaded)));
    dir->load_hiddens();
  }
  if (cleared) unblock_model();
  set_action_state(background_actions_, "show_hidden", Glib::Variant<bool>::create(show));
}

void AbstractDirectoryView::on_show_remote_thumbnails_changed() {
  const bool show = GOF::Preferences::get_default()->get_show_remote_thumbnails();
  // Set before the reload below, because the thumbnail code reads this flag to decide whether a
  // remote folder gets any.
  set_show_remote_thumbnails(show);
  set_action_state(background_actions_, "show_remote_thumbnails", Glib::Variant<bool>::create(show));
  if (show) slot.reload_view_directory();
}

void AbstractDirectoryView::set_single_click_mode(bool single) { single_click_mode_ = single; }

void AbstractDirectoryView::set_show_remote_thumbnails(bool show) { show_remote_thumbnails_ = show; }

// ---- Zoom -----------------------------------------------------------------------------------------

void AbstractDirectoryView::set_zoom_level(Vindle::ZoomLevel level) {
  // A level outside the view's range, or the present one, changes nothing, yet the signal at the
  // end is sent in every case.
  const int z = static_cast<int>(level);
  if (z >= static_cast<int>(minimum_zoom) && z <= static_cast<int>(maximum_zoom) && level != zoom_) {
    zoom_ = level;
    const int size = get_icon_size();
    // Large thumbnails begin above 128, so 128 itself still uses the small ones. The files are
    // refreshed only when a zoom step crosses that limit.
    if ((size > 128) != large_thumbnails) {
      large_thumbnails = size > 128;
      slot.refresh_files();
    }
    model->set_size(size);
    change_zoom_level();
    auto dir = directory();
    // During construct() the view is not realized yet; on_done_loading() then asks for the cached
    // thumbnails.
    if (get_realized() && dir && (dir->get_is_local() || show_remote_thumbnails_)) dir->queue_load_thumbnails(size);
  }
  zoom_level_changed_.emit();
}

void AbstractDirectoryView::change_zoom_level() {
  icon_renderer->property_zoom_level() = static_cast<int>(zoom_);
  icon_renderer->property_size() = get_icon_size();
  // The helpers need single-click mode and a zoom level above 1, so at levels 0 and 1 they are
  // hidden in either mode.
  helpers_shown = single_click_mode_ && static_cast<int>(zoom_) > 1;
  icon_renderer->property_selection_helpers() = helpers_shown;
  // Changing a renderer's properties does not make the widget measure its rows again; this signal
  // does.
  if (view_) g_signal_emit_by_name(view_->gobj(), "style-updated");
}

// At the highest level this asks for one beyond the range, which set_zoom_level() ignores;
// zoom_out() relies on the same check at the other end.
void AbstractDirectoryView::zoom_in() { set_zoom_level(static_cast<Vindle::ZoomLevel>(static_cast<int>(zoom_) + 1)); }

void AbstractDirectoryView::zoom_out() { set_zoom_level(static_cast<Vindle::ZoomLevel>(static_cast<int>(zoom_) - 1)); }

void AbstractDirectoryView::zoom_normal() { set_zoom_level(get_normal_zoom_level()); }

bool AbstractDirectoryView::on_scroll_event_view(GdkEventScroll* event) {
  // Without Ctrl the sideways part is reported to the slot, and the event still goes on below.
  if (!(event->state & GDK_CONTROL_MASK)) {
    double delta = 0;
    switch (event->direction) {
      case GDK_SCROLL_LEFT: delta = 5; break;
      case GDK_SCROLL_RIGHT: delta = -5; break;
      case GDK_SCROLL_SMOOTH: delta = 10 * event->delta_x; break;
      default: break;
    }
    if (delta != 0) slot.signal_horizontal_scroll_event().emit(delta);
  }
  return handle_scroll_event(event);
}

bool AbstractDirectoryView::handle_scroll_event(GdkEventScroll* event) {
  // A frozen view swallows the scroll, so it neither zooms nor moves.
  if (updates_frozen_) return true;
  if (!(event->state & GDK_CONTROL_MASK)) return false;
  switch (event->direction) {
    case GDK_SCROLL_UP: zoom_in(); return true;
    case GDK_SCROLL_DOWN: zoom_out(); return true;
    case GDK_SCROLL_SMOOTH:
      total_delta_y_ += event->delta_y;
      // Touchpads send many small steps, which are summed until they reach half a unit. Three
      // events of 0.2 give 0.6: one step out, and the sum starts again from 0 with the remaining
      // 0.1 dropped.
      if (total_delta_y_ >= 0.5) {
        total_delta_y_ = 0;
        zoom_out();
      } else if (total_delta_y_ <= -0.5) {
        total_delta_y_ = 0;
        zoom_in();
      }
      return true;
    default: return false;
  }
}

// ---- Thumbnails -----------------------------------------------------------------------------------

unsigned AbstractDirectoryView::thumbnail_delay_ms(size_t n) {
  // Bigger folders wait longer, within 50 to 500 ms: no files give 50, 1000 files give 150, and
  // from 4500 files on it stays at 500.
  return static_cast<unsigned>(std::min<size_t>(n / 10 + 50, 500));
}

void AbstractDirectoryView::schedule_thumbnail_timeout() {
  auto dir = directory();
  // A waiting timer is not restarted by further scrolling. Nothing is lost by that, as the visible
  // rows are read when it fires.
  if (!dir || thumbnail_source_.connected()) return;
  if (!dir->get_is_local() && !show_remote_thumbnails_) return;
  // While the folder is loading nothing is scheduled; on_done_loading() calls this again.
  if (!dir->get_can_open_files() || dir->is_loading()) return;
  cancel_thumbnailing();
  freeze_source_.disconnect();
  freeze_child_notify_view();
  freeze_source_ = Glib::signal_timeout().connect(
      [this] {
        // Keeps looking until the thumbnail timer has gone, then thaws. With a delay of 150 ms,
        // the first look at an unscaled 500 ms already finds it gone.
        if (thumbnail_source_.connected()) return true;
        thaw_child_notify_view();
        return false;
      },
      Halcyra::scaled_ms(THAW_TICK_MS));
  thumbnail_source_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_thumbnail_timeout),
                                                     Halcyra::scaled_ms(thumbnail_delay_ms(dir->displayed_count())));
}

bool AbstractDirectoryView::on_thumbnail_timeout() {
  Gtk::TreeModel::Path start, end;
  if (!get_visible_range(start, end) || start.empty() || end.empty()) {
    thumbnail_source_.disconnect();
    return false;
  }
  // Only the top-level row numbers count, so the rows of opened subfolders are not looked at. With
  // rows 60 to 80 visible, the range asked for is 9 to 130; near the top it is cut off at 0.
  const int first_visible = start[0], last_visible = end[0];
  const int first = std::max(0, first_visible - 51);
  const int last = last_visible + 50;
  FileList files;
  int visible_needing = 0;
  GtkTreeModel* m = model->gobj_model();
  GtkTreeIter iter;
  for (int i = first; i <= last; ++i) {
    // The range may reach past the last row, where the search for a row fails and the loop ends.
    if (!gtk_tree_model_iter_nth_child(m, &iter, nullptr, i)) break;
    auto file = model->file_for_iter(&iter);
    // Any other state means the file has been asked about before, so it is not queued again.
    if (!file || file->get_thumb_state() != GOF::ThumbState::UNKNOWN) continue;
    // A thumbnail already in the cache is shown without the service, which can take long to start:
    // the folder's own look at the cache may have been cut short by a scroll or a new size.
    if (file->query_thumbnail_update(large_thumbnails) && file->get_thumb_state() == GOF::ThumbState::READY) {
      if (auto dir = directory()) dir->notify_icon_changed(file);
      continue;
    }
    files.push_back(file);
    if (i >= first_visible && i <= last_visible) ++visible_needing;
  }
  // The surrounding rows are fetched along with visible ones but are no reason for a request by
  // themselves. The files are kept so that cancel_thumbnailing() can reset those still waiting.
  if (visible_needing > 0 && thumbnailer_->queue_files(files, &thumbnail_request_, large_thumbnails))
    thumbnail_files_ = std::move(files);
  thumbnail_source_.disconnect();
  return false;
}

void AbstractDirectoryView::cancel_thumbnailing() {
  // 0 stands for no request. Setting it back after the withdrawal keeps a second call from
  // withdrawing the same one again.
  if (thumbnail_request_ != 0 && thumbnailer_) {
    thumbnailer_->dequeue(thumbnail_request_);
    thumbnail_request_ = 0;
    // What the withdrawn request left waiting is asked for again by the next request, which takes
    // only files whose state is unknown: otherwise a scroll while thumbnails are made leaves those
    // files without one for good.
    for (const auto& file : thumbnail_files_)
      if (file->get_thumb_state() == GOF::ThumbState::LOADING) file->set_thumb_state(GOF::ThumbState::UNKNOWN);
  }
  thumbnail_files_.clear();
  if (auto dir = directory()) dir->cancel_thumbnailing();
  thumbnail_source_.disconnect();
}

// ---- Sort order -----------------------------------------------------------------------------------

std::string AbstractDirectoryView::get_string_from_column_id(int id) {
  if (id >= FM::ListModel::FILENAME && id <= FM::ListModel::MODIFIED) return COLUMN_NAMES[id - FM::ListModel::FILENAME];
  HLOG_WARNING("column id not recognised - using 'name'");
  return "name";
}

// The reverse of get_string_from_column_id(): "size", at index 1, gives FILENAME + 1. An unknown
// name falls back to FILENAME with a warning.
int AbstractDirectoryView::get_column_id_from_string(const std::string& name) {
  for (int i = 0; i < 4; ++i)
    if (name == COLUMN_NAMES[i]) return FM::ListModel::FILENAME + i;
  HLOG_WARNING("column name not recognised - using FILENAME");
  return FM::ListModel::FILENAME;
}

// A null column keeps the present one, and reverse flips the present direction whatever the
// column. Sorted by name ascending, a call with "size" and reverse gives size descending. The
// change reaches on_sort_column_changed(), which saves it. A model without a sort column is left
// alone.
void AbstractDirectoryView::set_sort(const std::string* column, bool reverse) {
  int id = 0;
  Gtk::SortType order = Gtk::SORT_ASCENDING;
  if (!model->get_sort_column_id(id, order)) return;
  if (column) id = get_column_id_from_string(*column);
  if (reverse) order = order == Gtk::SORT_ASCENDING ? Gtk::SORT_DESCENDING : Gtk::SORT_ASCENDING;
  model->set_sort_column(id, order);
}

void AbstractDirectoryView::on_sort_column_changed() {
  // Orders set while the tree is frozen come from the folder itself and must not be written back.
  if (tree_frozen) return;
  int id = 0;
  Gtk::SortType order = Gtk::SORT_ASCENDING;
  auto dir = directory();
  if (!dir || !model->get_sort_column_id(id, order)) return;
  const std::string name = get_string_from_column_id(id);
  const char* reversed = order == Gtk::SORT_DESCENDING ? "true" : "false";
  // A fresh info holding just these two attributes, so the write touches nothing else of the
  // folder.
  auto info = Glib::wrap(g_file_info_new());
  info->set_attribute_string("metadata::vindle-sort-column-id", name);
  info->set_attribute_string("metadata::vindle-sort-reversed", reversed);
  const auto& folder = dir->get_file();
  // The folder object in memory is updated as well, since the write ends later and
  // apply_sort_from_folder() may read the order before that.
  if (folder->has_info()) {
    folder->get_info()->set_attribute_string("metadata::vindle-sort-column-id", name);
    folder->get_info()->set_attribute_string("metadata::vindle-sort-reversed", reversed);
  }
  folder->set_sort_order(id, order == Gtk::SORT_DESCENDING);
  write_sort_order(dir->get_location(), info);
}

// Each write runs on a worker of its own, so two writes in a row could land in either order: one
// write at a time, and only the newest of those asked for meanwhile follows it.
void AbstractDirectoryView::write_sort_order(const Glib::RefPtr<Gio::File>& location,
                                             const Glib::RefPtr<Gio::FileInfo>& info) {
  if (sort_write_running_) {
    // With orders A, B and C asked for in quick succession, A is being written, B waits and is
    // replaced by C, and C is written when A ends.
    pending_sort_write_ = {location, info};
    return;
  }
  sort_write_running_ = true;
  struct Write {
    std::weak_ptr<bool> alive;
    AbstractDirectoryView* view;
  };
  // No cancellable is passed, so the write runs to its end even when the view is closed meanwhile.
  g_file_set_attributes_async(
      location->gobj(), info->gobj(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the record made for this call, so it is freed on each way out.
        std::unique_ptr<Write> write(static_cast<Write*>(data));
        GError* error = nullptr;
        if (!g_file_set_attributes_finish(G_FILE(source), result, nullptr, &error)) {
          HLOG_WARNING("Could not set file attributes - %s", error->message);
          g_error_free(error);
        }
        // The view may have been destroyed during the write, so its pointer must not be used
        // before this test.
        if (write->alive.expired()) return;
        AbstractDirectoryView& view = *write->view;
        // Cleared before the next write is started; otherwise write_sort_order() would only queue
        // it again and no further order would be written. A failed write comes through here too
        // and does not hold up the next.
        view.sort_write_running_ = false;
        if (view.pending_sort_write_.first) {
          auto next = std::exchange(view.pending_sort_write_, {});
          view.write_sort_order(next.first, next.second);
        }
      },
      new Write{alive_, this});
}

// Recent files are shown newest first, whatever is stored. directory() must not be null here,
// which on_done_loading() has checked. Without folder info the model keeps its present order, and
// a stored id below FILENAME falls back to FILENAME.
void AbstractDirectoryView::apply_sort_from_folder() {
  if (in_recent_) {
    model->set_sort_column(FM::ListModel::MODIFIED, Gtk::SORT_DESCENDING);
    return;
  }
  const auto& folder = directory()->get_file();
  if (!folder->has_info()) return;
  const int id = folder->get_sort_column_id();
  model->set_sort_column(id >= FM::ListModel::FILENAME ? id : FM::ListModel::FILENAME,
                         folder->get_sort_reversed() ? Gtk::SORT_DESCENDING : Gtk::SORT_ASCENDING);
}

}  // namespace FM

namespace FM {

// The constructor makes only icon_renderer, so name_renderer has to be set before this is called.
// Names start out not editable, so a click on one does not open an editor by itself.
void AbstractDirectoryView::set_up_name_renderer() {
  name_renderer->property_editable() = false;
  name_renderer->set_follow_state(true);
  own(name_renderer->signal_editing_started().connect(
      sigc::mem_fun(*this, &AbstractDirectoryView::on_name_editing_started)));
  own(name_renderer->signal_editing_canceled().connect(sigc::mem_fun(*this, &AbstractDirectoryView::end_rename)));
  own(name_renderer->signal_edited().connect(sigc::mem_fun(*this, &AbstractDirectoryView::on_name_edited)));
}

}  // namespace FM
