#include "files/src/view/slot.h"

#include "common/log.h"
#include "common/time-scale.h"

namespace Vindle::View {

std::shared_ptr<Slot> Slot::create(const Glib::RefPtr<Gio::File>& location, int mode) {
  std::shared_ptr<Slot> slot(new Slot(mode));
  slot->set_up_directory(location);
  return slot;
}

Slot::Slot(int mode) : mode_(mode), model_(FM::ListModel::create()) {
  model_->set_has_child(mode == 1);
  view_.set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model_));
  // A plain name column until the directory views come.
  auto* column = Gtk::manage(new Gtk::TreeViewColumn("Name"));
  auto* name = Gtk::manage(new Gtk::CellRendererText);
  column->pack_start(*name, true);
  column->add_attribute(*name, "text", FM::ListModel::FILENAME);
  view_.append_column(*column);
  view_.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
  view_.signal_row_activated().connect(sigc::mem_fun(*this, &Slot::on_row_activated));
  scroll_.add(view_);
  signal_active().connect([this](bool, bool) {
    if (active_) return;
    active_ = true;
    view_.grab_focus();
  });
  signal_inactive().connect([this] { active_ = false; });
}

Slot::~Slot() {
  path_change_timer_.disconnect();
  reload_timer_.disconnect();
  for (auto& c : directory_connections_) c.disconnect();
}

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
  directory_connections_.push_back(
      directory->signal_file_loaded().connect(sigc::mem_fun(*this, &Slot::on_file)));
  directory_connections_.push_back(
      directory->signal_file_added().connect(sigc::mem_fun(*this, &Slot::on_file)));
  directory_connections_.push_back(directory->signal_file_deleted().connect(
      [this](const Glib::RefPtr<GOF::File>& file) { model_->remove_file(file, get_directory()); }));
  directory_connections_.push_back(directory->signal_file_changed().connect(
      [this](const Glib::RefPtr<GOF::File>& file) { model_->file_changed(file, get_directory()); }));
}

void Slot::make_view() {
  if (view_made_) return;
  view_made_ = true;
  if (mode_ != 2) get_content_box().pack_start(scroll_, true, true, 0);
  scroll_.show_all();
}

void Slot::on_file(const Glib::RefPtr<GOF::File>& file) { model_->add_file(file, get_directory()); }

void Slot::schedule_path_change(const Glib::RefPtr<Gio::File>& location, int flag, bool make_root) {
  if (path_change_timer_.connected()) {
    HLOG_WARNING("Path change request received too rapidly");
    return;
  }
  std::weak_ptr<Slot> weak = weak_from_this();
  path_change_timer_ = Glib::signal_timeout().connect(
      [weak, location, flag, make_root] {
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

void Slot::user_path_change_request(const Glib::RefPtr<Gio::File>& location, bool, bool) {
  if (!location) return;
  if (auto old = get_directory()) old->cancel();
  model_->clear();
  set_up_directory(location);
  signal_path_changed().emit(false);
  if (auto directory = get_directory()) directory->init();
}

void Slot::on_done_loading() {
  reload_in_progress_ = false;
  done_loading_.emit();
}

void Slot::on_need_reload(bool requested) {
  if (reload_in_progress_) return;
  reload_in_progress_ = true;
  model_->clear();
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

void Slot::reload(bool non_local_only) {
  auto directory = get_directory();
  if (!directory || (non_local_only && directory->get_is_local())) return;
  on_need_reload(true);
}

void Slot::set_active_state(bool set_active, bool animate) {
  if (set_active)
    signal_active().emit(true, animate);
  else
    signal_inactive().emit();
}

bool Slot::set_all_selected(bool all) {
  if (all)
    view_.get_selection()->select_all();
  else
    view_.get_selection()->unselect_all();
  return true;
}

void Slot::select_first_for_empty_selection() {
  auto selection = view_.get_selection();
  if (selection->count_selected_rows() > 0 || model_->children().empty()) return;
  Gtk::TreeModel::Path first;
  first.push_back(0);
  selection->select(first);
  view_.set_cursor(first);
}

std::vector<Glib::RefPtr<GOF::File>> Slot::get_selected_files() {
  std::vector<Glib::RefPtr<GOF::File>> files;
  for (const auto& path : view_.get_selection()->get_selected_rows())
    if (auto file = model_->file_for_path(path)) files.push_back(file);
  return files;
}

void Slot::select_glib_files(const std::vector<Glib::RefPtr<Gio::File>>& locations,
                             const Glib::RefPtr<Gio::File>& focus_location) {
  auto selection = view_.get_selection();
  for (const auto& location : locations) {
    auto file = GOF::File::lookup(location);
    GtkTreeIter iter;
    if (!file || !model_->get_first_iter_for_file(file, &iter)) continue;
    Gtk::TreeModel::Path path(gtk_tree_model_get_path(model_->gobj_model(), &iter), false);
    selection->select(path);
    if (focus_location && location->equal(focus_location)) view_.set_cursor(path);
  }
}

void Slot::on_row_activated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
  auto file = model_->file_for_path(path);
  // In a column, a folder opens in a new column after this one.
  if (file && file->is_folder()) schedule_path_change(file->get_location(), 0, mode_ != 2);
}

void Slot::cancel() {
  path_change_timer_.disconnect();
  reload_timer_.disconnect();
  if (auto directory = get_directory()) directory->cancel();
}

void Slot::close() { cancel(); }

}  // namespace Vindle::View
