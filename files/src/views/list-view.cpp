/*
 * Builds the list's columns and manages the loading and unloading of folders expanded in place.
 * Expanding a row has the model load the folder, connects the view's handlers and then starts the
 * directory. Collapsing puts a row reference in a queue and restarts one timer; when it fires,
 * rows still collapsed are unloaded through the model. The model's signal then comes back to
 * on_subdirectory_unloaded, which drops the view's record of the folder.
 */
#include "files/src/views/list-view.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/cellrenderertext.h>

#include "common/log.h"
#include "common/time-scale.h"
#include "files/src/views/text-sizes.h"
#include "files/src/views/zoom-settings.h"

namespace FM {
namespace {

// The lower limit in pixels for the columns after the name, which the user cannot resize.
constexpr int FIXED_COLUMN_MIN_WIDTH = 24;

}  // namespace

ListView::ListView(ViewSlot& slot) : Glib::ObjectBase("FMListView"), AbstractTreeView(slot) {
  // The default clock, until set_timer_starter puts another in its place.
  start_timer_ = [](const sigc::slot<bool()>& fire, unsigned ms) {
    return Glib::signal_timeout().connect(fire, Halcyra::scaled_ms(ms));
  };
  // Called from this constructor's body, where virtual calls reach the overrides of this class;
  // from the base's constructor they would not.
  construct();
}

ListView::~ListView() {
  // The timer's slot points at this view, so it is stopped before any member goes.
  unload_timer_.disconnect();
  loaded_subdirectories_.clear();
}

Gtk::Widget* ListView::create_view() {
  model->set_has_child(true);
  AbstractTreeView::create_view();
  tree_->set_show_expanders(true);
  tree_->set_headers_visible(true);
  tree_->set_rubber_banding(true);
  name_column_->set_title(_("Filename"));
  name_column_->set_resizable(true);
  if (const auto& settings = window.get_services().column_view_settings)
    name_column_->set_min_width(settings->get_int("preferred-column-width"));
  struct Fixed {
    const char* title;
    int column;
    // 0 aligns the text left and 1 right, so sizes and dates end at the same edge.
    float xalign;
  };
  const Fixed others[] = {{_("Size"), FM::ListModel::SIZE, 1.0f},
                          {_("Type"), FM::ListModel::TYPE, 0.0f},
                          {_("Modified"), FM::ListModel::MODIFIED, 1.0f}};
  for (const auto& [title, id, xalign] : others) {
    auto* renderer = Gtk::manage(new Vindle::SizedTextRenderer());
    renderer->property_xalign() = xalign;
    auto* column = Gtk::manage(new Gtk::TreeViewColumn(title, *renderer));
    column->add_attribute(*renderer, "text", id);
    // Makes the header clickable and sorts the model by the same column that is shown.
    column->set_sort_column(id);
    column->set_resizable(false);
    column->set_expand(false);
    column->set_min_width(FIXED_COLUMN_MIN_WIDTH);
    tree_->append_column(*column);
  }
  own(tree_->signal_row_expanded().connect(sigc::mem_fun(*this, &ListView::on_row_expanded)));
  own(tree_->signal_row_collapsed().connect(sigc::mem_fun(*this, &ListView::on_row_collapsed)));
  own(model->signal_subdirectory_unloaded().connect(sigc::mem_fun(*this, &ListView::on_subdirectory_unloaded)));
  return tree_;
}

Vindle::ZoomLevel ListView::get_set_up_zoom_level() {
  return set_up_zoom_from_settings(*this, window.get_services().list_view_settings, Vindle::ZoomLevel::SMALLEST);
}

Vindle::ZoomLevel ListView::get_normal_zoom_level() {
  return normal_zoom_from_settings(window.get_services().list_view_settings, Vindle::ZoomLevel::SMALLEST);
}

void ListView::on_row_expanded(const Gtk::TreeModel::iterator&, const Gtk::TreeModel::Path& path) {
  if (auto file = model->file_for_path(path)) file->set_expanded(true);
  std::shared_ptr<GOF::DirectoryAsync> dir;
  // Without a directory to start there is nothing to record; the file stays marked as expanded.
  if (!model->load_subdirectory(path, dir) || !dir) return;
  auto loaded = std::make_unique<Loaded>();
  loaded->dir = dir;
  // Connected and recorded before init, so that what the directory reports while it starts already
  // reaches the view.
  connect_subdirectory_handlers(dir, loaded->handlers);
  loaded_subdirectories_.insert(loaded_subdirectories_.begin(), std::move(loaded));
  dir->init();
}

void ListView::on_row_collapsed(const Gtk::TreeModel::iterator&, const Gtk::TreeModel::Path& path) {
  if (auto file = model->file_for_path(path)) file->set_expanded(false);
  // A reference and not a path: rows may be inserted or removed during the wait, and a path would
  // then point at another row.
  unload_rows_.emplace_back(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model), path);
  // Every collapse starts the wait anew: rows collapsed close together unload together.
  unload_timer_.disconnect();
  unload_timer_ = start_timer_(sigc::mem_fun(*this, &ListView::unload_collapsed), unload_delay_ms);
}

bool ListView::unload_collapsed() {
  // Taken out first, so a collapse that happens during the unloading goes into a fresh queue. The
  // clear is needed because a moved-from vector has no guaranteed content.
  auto rows = std::move(unload_rows_);
  unload_rows_.clear();
  unload_timer_.disconnect();
  for (const auto& row : rows) {
    // The row itself went away during the wait.
    if (!row.is_valid()) {
      HLOG_WARNING("TreeRowRef invalid when unloading subdirectory");
      continue;
    }
    const auto path = row.get_path();
    // Expanded again before the timer fired, so its files are in use.
    if (tree_->row_expanded(path)) continue;
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter(model->gobj_model(), &iter, const_cast<GtkTreePath*>(path.gobj())) ||
        !model->unload_subdirectory(&iter))
      HLOG_WARNING("Subdirectory to unload not found in model");
  }
  // Ends the timeout source; a later collapse starts a new one.
  return false;
}

void ListView::on_subdirectory_unloaded(const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  if (!dir) {
    HLOG_WARNING("fm_list_view_remove_subdirectory: assertion 'dir != NULL' failed");
    return;
  }
  // Compares the pointers, so just the record of this directory goes, along with its reference and
  // connections.
  std::erase_if(loaded_subdirectories_, [&](const std::unique_ptr<Loaded>& l) { return l->dir == dir; });
}

void ListView::cancel() {
  unload_timer_.disconnect();
  AbstractTreeView::cancel();
  loaded_subdirectories_.clear();
}

bool ListView::on_view_key_press_event(GdkEventKey* event) {
  // With Control or Shift held, the arrows keep the meaning the base class gives them.
  if (!(event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) &&
      (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Right)) {
    auto cursor = get_path_at_cursor();
    // The key counts as handled even without a cursor.
    if (!cursor) return true;
    if (event->keyval == GDK_KEY_Right) {
      tree_->expand_row(*cursor, false);
    } else if (tree_->row_expanded(*cursor)) {
      // An open folder closes itself first; a second Left then closes its parent.
      tree_->collapse_row(*cursor);
    } else if (cursor->size() > 1) {
      // A path of 0:2 has size 2 and goes up to 0, which is collapsed. At the top level the size
      // is 1 and nothing happens.
      auto parent = *cursor;
      parent.up();
      tree_->collapse_row(parent);
    }
    return true;
  }
  return AbstractTreeView::on_view_key_press_event(event);
}

bool ListView::expand_collapse(const Gtk::TreeModel::Path& path) {
  if (tree_->row_expanded(path))
    tree_->collapse_row(path);
  else
    tree_->expand_row(path, false);
  return true;
}

// Moves iter to the next row in display order. On false, iter is left as it was. Without recurse
// the children are passed over, but the climb to the parents still takes place.
bool ListView::get_next_visible_iter(Gtk::TreeModel::iterator& iter, bool recurse) {
  if (!iter) return false;
  if (recurse && tree_->row_expanded(model->get_path(iter)) && !iter->children().empty()) {
    iter = iter->children().begin();
    return true;
  }
  // The next sibling, else the next row after the nearest parent that has one.
  for (auto at = iter; at;) {
    auto next = at;
    ++next;
    if (next) {
      iter = next;
      return true;
    }
    // With a folder A open on a1 and a2 and followed by B, a2 has no next sibling, so the climb
    // reaches A and finds B. The parent of a top-level row is empty, which ends the loop.
    at = at->parent();
  }
  return false;
}

}  // namespace FM
