/*
 * Runs one folder's view and carries requests between that view, its directory object and the tab.
 * Slot::create sets up the directory first and the view second; loading begins later, when init is
 * called on the directory. A folder activated in the view waits in a short timer, then becomes a
 * new tab or window, a new column, or a change of folder here. A reload empties the view at once
 * and reaches the directory after a delay, with reload_in_progress_ holding off repeats until
 * done-loading. What a view asks of its window goes through a small adapter.
 */
#include "files/src/view/slot.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/application.h"
#include "files/src/properties/properties-window.h"
#include "files/src/view/window.h"
#include "files/src/views/icon-view.h"
#include "files/src/views/column-view.h"
#include "files/src/views/list-view.h"
#include "platform/files-core/core/vindle-bookmark-list.h"

namespace Vindle::View {
namespace {

// What the views ask of the window, answered from the slot's side until the window answers itself.
class SlotWindow : public FM::ViewWindow {
 public:
  // Without a running Application the four shared services stay unset, which is why flip tests the
  // settings before it uses them.
  explicit SlotWindow(Slot& slot) : slot_(slot) {
    if (auto* app = Application::get()) {
      services_.settings = app->get_settings();
      services_.clipboard = app->get_clipboard_manager();
      services_.recent = app->get_recent_manager();
      services_.plugins = app->get_plugins();
    }
    services_.icon_view_settings = Gio::Settings::create("org.halcyra.files.icon-view");
    services_.list_view_settings = Gio::Settings::create("org.halcyra.files.list-view");
    services_.column_view_settings = Gio::Settings::create("org.halcyra.files.column-view");
  }
  // The adapter opens nothing itself: it emits the same signal a throttled path request uses, so
  // both reach the tab by one route.
  void add_tab(const Glib::RefPtr<Gio::File>& location, int) override {
    slot_.signal_new_container_request().emit(location, FM::OPEN_NEW_TAB);
  }
  void add_window(const Glib::RefPtr<Gio::File>& location, int, int, int) override {
    slot_.signal_new_container_request().emit(location, FM::OPEN_NEW_WINDOW);
  }
  void bookmark_uri(const std::string& uri, bool) override { BookmarkList::get_instance().insert_uri_at_end(uri); }
  bool can_bookmark_uri(const std::string& uri) override { return !BookmarkList::get_instance().contains(uri); }
  void change_state_show_hidden(Gio::SimpleAction&) override { flip("show-hiddenfiles"); }
  void change_state_show_remote_thumbnails(Gio::SimpleAction&) override { flip("show-remote-thumbnails"); }
  // The window's actions are a group of their own under "win", not the toplevel's map.
  Gio::ActionMap* get_action_group() override {
    if (auto* window = dynamic_cast<Window*>(get_toplevel())) return window->get_action_group().get();
    return dynamic_cast<Gio::ActionMap*>(get_toplevel());
  }
  // True only for the slot the window's commands act on; a slot not yet placed in a window answers
  // false.
  bool is_current_view() override {
    auto* window = dynamic_cast<Window*>(get_toplevel());
    return window && window->get_active_slot() == &slot_;
  }
  // A column's view sits in the column container's pane, not in its slot's own box, which no window
  // holds: asked through that box, a column had no window to hand a key on to or to put a dialog over.
  Gtk::Window* get_toplevel() override {
    Gtk::Widget& placed =
        slot_.get_mode() == 2 && slot_.has_view() ? slot_.get_view_widget() : slot_.get_content_box();
    return dynamic_cast<Gtk::Window*>(placed.get_toplevel());
  }
  const FM::ViewServices& get_services() override { return services_; }
  void open_properties(const std::vector<Glib::RefPtr<GOF::File>>& files, FM::AbstractDirectoryView& view) override {
    if (auto* parent = get_toplevel()) PropertiesWindow::create(files, view, *parent);
  }

 private:
  void flip(const char* key) {
    if (services_.settings) services_.settings->set_boolean(key, !services_.settings->get_boolean(key));
  }
  Slot& slot_;
  FM::ViewServices services_;
};

}  // namespace

// Any mode other than 0 and 2 gives a list. The slot is put under a shared_ptr at once because the
// timers rely on weak_from_this, which gives an empty pointer for an object no shared_ptr owns.
std::shared_ptr<Slot> Slot::create(const Glib::RefPtr<Gio::File>& location, int mode) {
  std::shared_ptr<Slot> slot(new Slot(mode));
  slot->set_up_directory(location);
  Slot* raw = slot.get();
  if (mode == 0)
    slot->dir_view_ = std::make_unique<FM::IconView>(*raw);
  else if (mode == 2)
    slot->dir_view_ = std::make_unique<FM::ColumnView>(*raw);
  else
    slot->dir_view_ = std::make_unique<FM::ListView>(*raw);
  // The handler keeps a raw pointer: the slot owns the view and the view owns the signal, so a
  // shared_ptr here would form a cycle and neither would be freed.
  slot->dir_view_->signal_path_change_request().connect(
      [raw](const Glib::RefPtr<Gio::File>& location, int flag, bool make_root) {
        raw->schedule_path_change(location, flag, make_root);
      });
  return slot;
}

Slot::Slot(int mode) : mode_(mode), view_window_(std::make_unique<SlotWindow>(*this)) {
  // dir_view_ is tested because create makes the view after this constructor. Select-all is
  // updated at each activation, but focus is taken only on the step from inactive to active, so a
  // repeated signal does not grab the keyboard again.
  signal_active().connect([this](bool, bool) {
    // Its tab came to the front, or it became the current column again.
    if (dir_view_) dir_view_->update_select_all();
    if (active_) return;
    active_ = true;
    if (dir_view_) dir_view_->grab_view_focus();
  });
  signal_inactive().connect([this] { active_ = false; });
}

std::string Slot::get_empty_message() {
  auto directory = get_directory();
  if (directory && directory->get_is_recent()) return _("There Are No Recent Files");
  // Only the root of the trash gets this text; an empty folder inside the trash falls through to
  // the later messages.
  if (directory && directory->get_is_trash() && get_uri() == "trash:///") return _("Trash Is Empty");
  if (directory && directory->get_permission_denied()) return _("Access Denied");
  return _("This Folder Is Empty");
}

void Slot::refresh_files() {
  if (auto directory = get_directory()) directory->update_files();
}

// Directories are shared objects and may outlive the slot, so the handlers bound to this are cut
// here.
Slot::~Slot() {
  path_change_timer_.disconnect();
  reload_timer_.disconnect();
  for (auto& c : directory_connections_) c.disconnect();
}

// The old folder's handlers go first, so a late done-loading from it cannot pass for the new
// folder's. If from_gfile gives null, the slot is left with no directory and no handlers.
void Slot::set_up_directory(const Glib::RefPtr<Gio::File>& location) {
  for (auto& c : directory_connections_) c.disconnect();
  directory_connections_.clear();
  auto directory = GOF::DirectoryAsync::from_gfile(location);
  set_directory(directory);
  if (!directory) return;
  directory_connections_.push_back(
      directory->signal_done_loading().connect(sigc::mem_fun(*this, &Slot::on_done_loading)));
  directory_connections_.push_back(
      directory->signal_need_reload().connect(sigc::mem_fun(*this, &Slot::on_need_reload)));
}

// Runs its body once, so the view is never packed twice. A column's view is left unpacked, since
// the column container puts it into its own pane.
void Slot::make_view() {
  if (view_made_) return;
  view_made_ = true;
  if (mode_ != 2) get_content_box().pack_start(*dir_view_, true, true, 0);
  dir_view_->show_all();
}

// The first request of a burst wins and later ones are dropped, not queued. At an unscaled 20 ms,
// requests at 0 and 10 ms give one change at 20 ms, to the first location.
void Slot::schedule_path_change(const Glib::RefPtr<Gio::File>& location, int flag, bool make_root) {
  if (path_change_timer_.connected()) {
    HLOG_WARNING("Path change request received too rapidly");
    return;
  }
  std::weak_ptr<Slot> weak = weak_from_this();
  path_change_timer_ = Glib::signal_timeout().connect(
      [weak, location, flag, make_root] {
        // The slot may be gone when the timer fires. Once locked, it stays alive through the
        // emissions below, even if a handler lets go of the tab.
        auto self = weak.lock();
        if (!self) return false;
        self->path_change_timer_.disconnect();
        if (flag != 0)
          self->new_container_request_.emit(location, flag);
        else if (self->mode_ == 2)
          self->miller_slot_request_.emit(location, make_root);
        else
          self->user_path_change_request(location, false, make_root);
        return false;
      },
      Halcyra::scaled_ms(20));
}

// The order matters: the old load is cancelled, the view is moved to the new directory, the tab is
// told through path-changed, and only then does loading start. With init earlier, a quick
// done-loading could come before the tab had marked the load as begun.
void Slot::user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool, bool) {
  if (!location) return;
  auto old = get_directory();
  if (old) old->cancel();
  set_up_directory(location);
  if (old && get_directory()) dir_view_->change_directory(old, get_directory());
  signal_path_changed().emit(false);
  if (auto directory = get_directory()) directory->init();
}

void Slot::on_done_loading() {
  reload_in_progress_ = false;
  done_loading_.emit();
}

// A notification with `requested` false normally stops after emptying the view and marking the
// reload as running; a requested one also starts the timer. At an unscaled 100 ms, requests at 0
// and 40 ms give one reload at 100 ms, as the second meets reload_in_progress_.
void Slot::on_need_reload(bool requested) {
  if (reload_in_progress_) return;
  reload_in_progress_ = true;
  dir_view_->clear();
  signal_path_changed().emit(false);
  if (requested) reload_requested_ = true;
  if (!requested && !reload_requested_) return;
  if (reload_timer_.connected()) {
    HLOG_WARNING("Path change request received too rapidly");
  } else {
    std::weak_ptr<Slot> weak = weak_from_this();
    reload_timer_ = Glib::signal_timeout().connect(
        [weak] {
          if (auto self = weak.lock()) {
            self->reload_timer_.disconnect();
            if (auto directory = self->get_directory()) directory->reload();
          }
          return false;
        },
        Halcyra::scaled_ms(100));
  }
  reload_requested_ = false;
}

// With non_local_only set, a local folder is left as it is. Others take the same guarded, delayed
// path as the directory's own notifications.
void Slot::reload(bool non_local_only) {
  auto directory = get_directory();
  if (!directory || (non_local_only && directory->get_is_local())) return;
  on_need_reload(true);
}

// active_ is not set here but by the handlers connected in the constructor, so emitting either
// signal directly has the same effect.
void Slot::set_active_state(bool set_active, bool animate) {
  if (set_active)
    signal_active().emit(true, animate);
  else
    signal_inactive().emit();
}

bool Slot::set_all_selected(bool all) {
  if (all)
    dir_view_->select_all();
  else
    dir_view_->unselect_all();
  return true;
}

// Does nothing if something is selected or the folder has no rows; otherwise the path {0} names
// the top row.
void Slot::select_first_for_empty_selection() {
  if (!dir_view_->get_selected_files().empty() || get_model()->children().empty()) return;
  Gtk::TreeModel::Path first;
  first.push_back(0);
  dir_view_->select_gof_file(get_model()->file_for_path(first));
}

std::vector<Glib::RefPtr<GOF::File>> Slot::get_selected_files() { return dir_view_->get_selected_files(); }

void Slot::select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                             const Glib::RefPtr<Gio::File>& focus_location) {
  dir_view_->select_glib_files(locations, focus_location);
}

// The timers are stopped first, so no waiting path change or reload can start a load after the
// cancel.
void Slot::cancel() {
  path_change_timer_.disconnect();
  reload_timer_.disconnect();
  dir_view_->cancel();
  if (auto directory = get_directory()) directory->cancel();
}

void Slot::close() {
  cancel();
  dir_view_->close();
}

}  // namespace Vindle::View
