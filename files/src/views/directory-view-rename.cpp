// Renaming a file in place: the item's name cell turns into an editor; while it is open the view's
// updates are frozen so that the model does not change under it.
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/core/file-utils.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/gtk/abstract-editable-label.h"

namespace FM {
namespace {

constexpr unsigned RENAME_TICK_MS = 50;
// The editor opens at the latest on this tick, whether or not the view still scrolls.
constexpr int RENAME_LAST_TICK = 19;

}  // namespace

void AbstractDirectoryView::set_renaming(bool renaming) {
  renaming_ = renaming;
  renaming_changed_.emit();
}

void AbstractDirectoryView::rename_selected_file() {
  if (selected_files.empty()) return;
  if (selected_files.size() > 1) HLOG_WARNING("Cannot rename multiple files (yet) - renaming first only");
  rename_file(selected_files.front());
}

void AbstractDirectoryView::rename_file(const Glib::RefPtr<GOF::File>& file) {
  if (!file || !name_renderer) return;
  if (renaming_) {
    HLOG_WARNING("already renaming %s", file->get_display_name().c_str());
    return;
  }
  auto dir = directory();
  if (!is_writable && dir && dir->get_is_local()) {
    HLOG_WARNING("You do not have permission to rename this file");
    return;
  }
  if (updates_frozen_) {
    HLOG_WARNING("Trying to rename when frozen");
    return;
  }
  GtkTreeIter iter;
  if (!model->get_first_iter_for_file(file, &iter)) {
    HLOG_CRITICAL("Failed to find rename file in model");
    return;
  }
  freeze_updates();
  Gtk::TreeModel::Path path(gtk_tree_model_get_path(model->gobj_model(), &iter), false);
  set_cursor_on_cell(path, *name_renderer, false, false);

  // The editor opens once the view has stopped scrolling the item into view for two ticks.
  struct Start {
    int ticks = 0;
    std::optional<Gtk::TreeModel::Path> first_visible;
    bool stable = false;
  };
  auto start = std::make_shared<Start>();
  rename_start_.disconnect();
  rename_path_ = path;
  rename_keys_.disconnect();
  if (view_)
    rename_keys_ = view_->signal_key_press_event().connect(
        sigc::mem_fun(*this, &AbstractDirectoryView::on_key_while_rename_starts), false);
  rename_start_ = Glib::signal_timeout().connect(
      [this, start] {
        Gtk::TreeModel::Path first, last;
        std::optional<Gtk::TreeModel::Path> visible;
        if (get_visible_range(first, last)) visible = first;
        ++start->ticks;
        if (start->first_visible && (start->ticks > RENAME_LAST_TICK || visible == start->first_visible)) {
          if (start->stable) {
            open_rename_editor();
            return false;
          }
          start->stable = true;
          return true;
        }
        start->first_visible = visible;
        start->stable = false;
        return true;
      },
      Halcyra::scaled_ms(RENAME_TICK_MS));
}

void AbstractDirectoryView::open_rename_editor() {
  rename_start_.disconnect();
  rename_keys_.disconnect();
  if (!rename_path_ || !name_renderer) return;
  const Gtk::TreeModel::Path path = *rename_path_;
  rename_path_.reset();
  name_renderer->property_editable() = true;
  set_cursor_on_cell(path, *name_renderer, true, false);
}

bool AbstractDirectoryView::on_key_while_rename_starts(GdkEventKey* event) {
  if (!rename_start_.connected()) return false;
  if (event->is_modifier) return true;
  if (event->keyval == GDK_KEY_Escape) {
    rename_path_.reset();
    end_rename();
    return true;
  }
  // Typing right after F2 is typing the name: the editor opens now and takes the key.
  open_rename_editor();
  if (auto* top = window.get_toplevel(); top && renaming_) gtk_window_propagate_key_event(top->gobj(), event);
  return true;
}

void AbstractDirectoryView::on_name_editing_started(Gtk::CellEditable* editable, const Glib::ustring& path) {
  if (renaming_) return;
  set_renaming(true);
  auto* label = dynamic_cast<Vindle::AbstractEditableLabel*>(editable);
  if (!label) {
    HLOG_WARNING("Editable widget is null");
    end_rename();
    return;
  }
  name_before_editing = label->get_chars(0, -1);
  auto file = model->file_for_path(Gtk::TreeModel::Path(path));
  if (file && file->is_folder()) {
    label->select_region(0, -1);
  } else {
    auto [start, end] = Zilm::FileUtils::get_rename_region(name_before_editing, false);
    label->select_region(start, end);
  }
}

void AbstractDirectoryView::on_name_edited(const Glib::ustring& path, const Glib::ustring& new_name) {
  // The editor reports one confirmation through more than one way. Before anything was proposed
  // every report counts, an empty one too: it must end the edit.
  if (!renaming_ || (!proposed_name.empty() && new_name == proposed_name)) return;
  proposed_name.clear();
  if (new_name.empty()) {
    HLOG_WARNING("No new name");
    end_rename();
    return;
  }
  auto file = model->file_for_path(Gtk::TreeModel::Path(path));
  if (!file || new_name == name_before_editing) {
    HLOG_WARNING("Name unchanged");
    end_rename();
    return;
  }
  proposed_name = new_name;
  std::weak_ptr<bool> alive = alive_;
  set_file_display_name(file->get_location(), new_name, [this, alive](const auto&, const auto&) {
    if (!alive.expired()) end_rename();
  });
}

void AbstractDirectoryView::set_file_display_name(const Glib::RefPtr<Gio::File>& old_location,
                                                  const std::string& new_name,
                                                  std::function<void(const Glib::RefPtr<Gio::File>&,
                                                                     const Glib::RefPtr<Gio::File>&)> done) {
  if (auto dir = directory()) {
    // After the view's own handler, so that the renamed file is in the model.
    file_added_once_ = dir->signal_file_added().connect([this](const Glib::RefPtr<GOF::File>& file) {
      file_added_once_.disconnect();
      select_and_scroll_to_gof_file(file);
    });
  }
  std::weak_ptr<bool> alive = alive_;
  Zilm::FileUtils::set_file_display_name(
      old_location, new_name,
      [this, alive, done = std::move(done)](const Glib::RefPtr<Gio::File>& old,
                                            const Glib::RefPtr<Gio::File>& renamed) {
        // Nothing of this rename will come: the next file another program makes is not ours to select.
        if (!renamed && !alive.expired()) file_added_once_.disconnect();
        if (done) done(old, renamed);
      });
}

void AbstractDirectoryView::end_rename() {
  rename_start_.disconnect();
  rename_keys_.disconnect();
  rename_path_.reset();
  set_renaming(false);
  if (name_renderer) name_renderer->property_editable() = false;
  proposed_name.clear();
  if (updates_frozen_) unfreeze_updates();
  grab_view_focus();
}

}  // namespace FM
