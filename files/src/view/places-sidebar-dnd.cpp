// Drag and drop on the sidebar (reordering bookmarks, adding them by dropping folders between
// rows, copying or moving files onto a place, dragging a bookmark away) and editing bookmarks.
#include <glibmm/main.h>
#include <glibmm/stringutils.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/treedragsource.h>

#include <cmath>

#include "common/gtk/dest-row.h"
#include "common/log.h"
#include "files/src/view/places-sidebar.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/eel-file-list.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/gtk/vindle-dnd-handler.h"
#include "platform/quayne/poof-window.h"

namespace Vindle {

namespace {

const AbstractSidebar::Columns& cols() { return AbstractSidebar::columns(); }

// One handler is shared by all sidebars of the process and made at the first use.
DndHandler& dnd_handler() {
  static DndHandler handler;
  return handler;
}

const std::vector<Gtk::TargetEntry>& source_targets() {
  static const std::vector<Gtk::TargetEntry> targets = {
      Gtk::TargetEntry("GTK_TREE_MODEL_ROW", Gtk::TARGET_SAME_WIDGET, 0)};
  return targets;
}

// The numbers 0 and 1 come back as info in on_drag_data_received and are compared with
// PlacesSidebarTargetType, so the two must agree. Rows are accepted from this widget alone, URI
// lists from within the application.
const std::vector<Gtk::TargetEntry>& drop_targets() {
  static const std::vector<Gtk::TargetEntry> targets = {
      Gtk::TargetEntry("GTK_TREE_MODEL_ROW", Gtk::TARGET_SAME_WIDGET, 0),
      Gtk::TargetEntry("text/uri-list", Gtk::TARGET_SAME_APP, 1)};
  return targets;
}

// Bookmarks dropped at once beyond this are not taken as new bookmarks.
constexpr size_t MAX_BOOKMARK_DROP = 100;

// Into a row means that the files go to that place; before or after it means that a bookmark is
// added or moved between the rows.
bool is_into(Gtk::TreeViewDropPosition position) {
  return position == Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE || position == Gtk::TREE_VIEW_DROP_INTO_OR_AFTER;
}

}  // namespace

// The handlers connected with false run ahead of the tree view's own, and stopping the emission
// keeps its default handling out. No default drop behaviour is requested, so on_drag_data_received
// has to finish the drag itself.
void PlacesSidebar::setup_drag_and_drop() {
  tree_view_.enable_model_drag_source(source_targets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  tree_view_.drag_dest_set(drop_targets(), Gtk::DEST_DEFAULT_MOTION,
                           Gdk::ACTION_COPY | Gdk::ACTION_MOVE | Gdk::ACTION_LINK);
  tree_view_.signal_drag_motion().connect(sigc::mem_fun(*this, &PlacesSidebar::on_drag_motion), false);
  // GTK sends drag-leave before a drop as well as when the pointer leaves. The data is therefore
  // marked as not received here, and on_drag_drop asks for it again.
  tree_view_.signal_drag_leave().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, guint) {
        dragged_out_of_window_ = true;
        free_drag_data();
        tree_view_.unset_drag_dest_row();
        g_signal_stop_emission_by_name(tree_view_.gobj(), "drag-leave");
      },
      false);
  tree_view_.signal_drag_data_received().connect(sigc::mem_fun(*this, &PlacesSidebar::on_drag_data_received),
                                                 false);
  tree_view_.signal_drag_drop().connect(sigc::mem_fun(*this, &PlacesSidebar::on_drag_drop), false);
  tree_view_.signal_drag_failed().connect(sigc::mem_fun(*this, &PlacesSidebar::on_drag_failed), false);
  // GTK reports a failed drag before its end, so on_drag_failed still finds both flags as the drag
  // left them.
  tree_view_.signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
    internal_drag_started_ = false;
    dragged_out_of_window_ = false;
  });
}

void PlacesSidebar::block_drag_and_drop() {
  tree_view_.unset_rows_drag_source();
  dnd_disabled_ = true;
}

// The arguments must stay the same as in setup_drag_and_drop, or dragging would behave differently
// after the first click on a row that is no bookmark.
void PlacesSidebar::unblock_drag_and_drop() {
  tree_view_.enable_model_drag_source(source_targets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  dnd_disabled_ = false;
}

// Just requests the data; it arrives in on_drag_data_received. False means that the drag offers no
// format the sidebar takes.
bool PlacesSidebar::get_drag_data(const Glib::RefPtr<Gdk::DragContext>& context, guint time) {
  const auto target = tree_view_.drag_dest_find_target(context);
  if (target.empty() || target == "NONE") return false;
  tree_view_.drag_get_data(context, target, time);
  return true;
}

// Finds the row and the side of it a drop would go to; false where none is allowed. Category
// headers, with a path of one level, take no drops, and rows outside the first category take them
// only onto themselves.
bool PlacesSidebar::compute_drop_position(int x, int y, Gtk::TreeModel::Path& path,
                                          Gtk::TreeViewDropPosition& position) {
  if (!Halcyra::dest_row_at_pos(tree_view_, x, y, path, position)) return false;
  if (path.size() <= 1) return false;
  if (path[0] != 0) {
    position = Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE;
    return true;
  }
  auto parent = get_store()->get_iter(Gtk::TreeModel::Path("0"));
  const int last = int(parent->children().size()) - 1;
  // Nothing goes below the last row of the first category: with six rows, a drop after 0:5 is
  // refused.
  if (path[1] == last && position == Gtk::TREE_VIEW_DROP_AFTER) return false;
  // A dragged row cannot go into a place, so onto 0:2 becomes before or after 0:2. The received
  // flag is tested because drag_data_info_ keeps its value from the drag before.
  if (received_drag_data_ && drag_data_info_ == guint(PlacesSidebarTargetType::GTK_TREE_MODEL_ROW)) {
    if (position == Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE) position = Gtk::TREE_VIEW_DROP_BEFORE;
    if (position == Gtk::TREE_VIEW_DROP_INTO_OR_AFTER) position = Gtk::TREE_VIEW_DROP_AFTER;
  }
  return true;
}

// Only a folder (or a link to one) is a place: a plain file made a bookmark opens as no folder.
bool PlacesSidebar::can_accept_file_as_bookmark(const Glib::RefPtr<Gio::File>& file) {
  // The query follows links, so a link to a folder passes, and it goes to the file system. A
  // folder that already has a row is refused, which prevents duplicates.
  return file && file->query_file_type(Gio::FILE_QUERY_INFO_NONE) == Gio::FILE_TYPE_DIRECTORY &&
         !has_place(file->get_uri());
}

// Answers each move of the pointer with the action a drop would have here, and marks the row. The
// first motion also requests the dragged data. False says that nothing can be dropped at this
// point.
bool PlacesSidebar::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
  if (!received_drag_data_ && !get_drag_data(context, time)) return false;
  Gtk::TreeModel::Path path;
  Gtk::TreeViewDropPosition position;
  if (!compute_drop_position(x, y, path, position)) return false;
  Gdk::DragAction action = context->get_suggested_action();
  if (is_into(position)) {
    auto it = get_store()->get_iter(path);
    const Glib::ustring uri = it ? Glib::ustring((*it)[cols().uri]) : Glib::ustring();
    if (!drag_list_.empty() && !uri.empty()) {
      // Asked of the file system once per row and drag: a motion comes with every move of the pointer.
      int actions = 0;
      action = Gdk::DragAction(drop_answers_.accepts_drop(G_OBJECT(context->gobj()), GOF::File::get_by_uri(uri),
                                                          drag_list_, int(context->get_actions()),
                                                          int(context->get_suggested_action()), &actions));
    }
  } else if (received_drag_data_ && drag_data_info_ == guint(PlacesSidebarTargetType::GTK_TREE_MODEL_ROW)) {
    // Marks the drag as one of the sidebar's own rows. on_drag_failed removes a bookmark only with
    // this set.
    internal_drag_started_ = true;
    action = Gdk::ACTION_MOVE;
  } else {
    // Counted once for each set of received data, as the check queries the file system for each
    // file. With three files of which one is a new folder the count is 1 and the action becomes a
    // copy; with none, the suggested action stays.
    if (!bookmarkable_) {
      bookmarkable_ = 0;
      for (const auto& file : drag_list_)
        if (can_accept_file_as_bookmark(file)) ++*bookmarkable_;
    }
    if (*bookmarkable_ >= 1 && *bookmarkable_ <= MAX_BOOKMARK_DROP) action = Gdk::ACTION_COPY;
  }
  tree_view_.set_drag_dest_row(path, position);
  g_signal_stop_emission_by_name(tree_view_.gobj(), "drag-motion");
  context->drag_status(action, time);
  // The timer keeps scrolling while the pointer rests near an edge and sends no motions. It is
  // started once and runs until free_drag_data disconnects it.
  if (!drag_scroll_timer_.connected()) {
    drag_context_ = context;
    drag_scroll_timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &PlacesSidebar::drag_scroll), 50, 300);
  }
  return true;
}

bool PlacesSidebar::drag_scroll() {
  if (!get_realized() || !drag_context_) return true;
  auto window = tree_view_.get_window();
  int x = 0, y = 0;
  Gdk::ModifierType mask;
  window->get_device_position(drag_context_->get_device(), x, y, mask);
  const int width = window->get_width(), height = window->get_height();
  // Within 40 pixels of an edge the view scrolls, faster the closer the pointer is. For a height
  // of 400, y = 10 gives offset -30 and a step of -60, y = 390 gives +60, and y = 200 gives 0 and
  // no scrolling.
  auto scroll = [](const Glib::RefPtr<Gtk::Adjustment>& adjustment, int at, int size) {
    int offset = at <= 40 ? at - 40 : std::max(0, at + 40 - size);
    if (offset == 0 || !adjustment) return;
    // The largest value an adjustment can usefully take is its upper end less one page; beyond
    // that the view would run past the content.
    const double upper = adjustment->get_upper() - adjustment->get_page_size();
    adjustment->set_value(std::clamp(adjustment->get_value() + 2 * offset, adjustment->get_lower(), upper));
  };
  scroll(get_vadjustment(), y, height);
  scroll(get_hadjustment(), x, width);
  return true;
}

// Leaves drag_list_ and drag_row_ alone: on_drag_failed still needs the row after the pointer has
// left the view.
void PlacesSidebar::free_drag_data() {
  received_drag_data_ = false;
  drag_scroll_timer_.disconnect();
}

bool PlacesSidebar::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
  // Tells on_drag_data_received that the data it gets next is for a drop, not for a motion.
  drop_occurred_ = true;
  const bool found = get_drag_data(context, time);
  g_signal_stop_emission_by_name(tree_view_.gobj(), "drag-drop");
  return found;
}

// Serves two requests. During a motion it just stores the data; after a drop it stores it, carries
// the drop out and ends the drag.
void PlacesSidebar::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                          const Gtk::SelectionData& selection, guint info, guint time) {
  if (!received_drag_data_) {
    drag_list_.clear();
    bookmarkable_.reset();
    // Stays empty unless the dragged row belongs to this sidebar's store; a drop between rows then
    // moves nothing.
    drag_row_ = Gtk::TreeRowReference();
    if (!selection.get_target().empty() && info == guint(PlacesSidebarTargetType::TEXT_URI_LIST)) {
      drag_list_ = Eel::g_file_list_new_from_string(selection.get_data_as_string());
    } else if (info == guint(PlacesSidebarTargetType::GTK_TREE_MODEL_ROW)) {
      GtkTreeModel* model = nullptr;
      GtkTreePath* path = nullptr;
      if (gtk_tree_get_row_drag_data(const_cast<GtkSelectionData*>(selection.gobj()), &model, &path)) {
        if (model == GTK_TREE_MODEL(get_store()->gobj()))
          drag_row_ = Gtk::TreeRowReference(get_store(), Gtk::TreeModel::Path(path, true));
        else
          gtk_tree_path_free(path);
      }
    }
    received_drag_data_ = true;
    drag_data_info_ = info;
  }
  g_signal_stop_emission_by_name(tree_view_.gobj(), "drag-data-received");
  if (!drop_occurred_) return;
  drop_occurred_ = false;
  bool success = false;
  Gtk::TreeModel::Path path;
  Gtk::TreeViewDropPosition position;
  // The position is worked out afresh from the drop's own coordinates, with the data already
  // marked as received, so the rule for dragged rows applies.
  if (!compute_drop_position(x, y, path, position)) {
    HLOG_WARNING("compute drop position failed after drop onto sidebar");
  } else if (auto it = get_store()->get_iter(path); !it) {
    HLOG_WARNING("Could not retrieve tree path after drop onto sidebar");
  } else if (!is_into(position)) {
    success = drop_between_rows(it, position);
  } else {
    success = drop_onto_row(it, context);
  }
  // Reached on each drop, a failed one included, since the source waits for it. The second
  // argument is false because the source has nothing to delete: moving is done by copy_move.
  context->drag_finish(success, false, time);
  free_drag_data();
  update_places();
}

bool PlacesSidebar::drop_onto_row(const Gtk::TreeModel::iterator& target,
                                  const Glib::RefPtr<Gdk::DragContext>& context) {
  const Glib::ustring uri = (*target)[cols().uri];
  // A row without a URI, such as a device not mounted yet, has no folder to receive the files.
  if (uri.empty()) return false;
  Gdk::DragAction action = context->get_selected_action();
  if (action == Gdk::ACTION_ASK) {
    // The menu is answered later; the drop itself counts as done once it is asked.
    int actions = int(context->get_actions());
    if (Glib::str_has_prefix(uri, "trash://")) actions = int(Gdk::ACTION_MOVE);
    // A copy, because another drag may replace drag_list_ before the menu is answered.
    auto files = drag_list_;
    const bool is_uri_list = drag_data_info_ == guint(PlacesSidebarTargetType::TEXT_URI_LIST);
    // Captures nothing and takes all it needs as parameters, since the closure is gone by the time
    // the menu is answered.
    auto ask = [](PlacesSidebar* self, std::weak_ptr<int> alive, int actions, std::string uri,
                  std::vector<Glib::RefPtr<Gio::File>> files, bool is_uri_list) -> Halcyra::Task<> {
      const GdkDragAction chosen =
          co_await dnd_handler().drag_drop_action_ask(&self->tree_view_, &self->window_, actions);
      if (alive.expired() || chosen == 0 || chosen == GDK_ACTION_DEFAULT || !is_uri_list || files.empty()) co_return;
      FileOperations::copy_move(std::move(files), Gio::File::create_for_uri(uri),
                                static_cast<DragAction>(chosen));
    };
    Halcyra::spawn(ask(this, alive_, actions, uri, files, is_uri_list), "sidebar drop menu");
    return true;
  }
  // Dragged rows and empty lists end here: copying needs a URI list and a definite action.
  if (action == Gdk::ACTION_DEFAULT || action == Gdk::DragAction(0) ||
      drag_data_info_ != guint(PlacesSidebarTargetType::TEXT_URI_LIST) || drag_list_.empty())
    return false;
  FileOperations::copy_move(drag_list_, Gio::File::create_for_uri(uri), static_cast<DragAction>(action));
  return true;
}

// Adds dropped folders as bookmarks, or moves a dragged one. True means the drop was dealt with,
// even when it changed nothing.
bool PlacesSidebar::drop_between_rows(const Gtk::TreeModel::iterator& target, Gtk::TreeViewDropPosition position) {
  const auto& c = cols();
  const int type = (*target)[c.row_type];
  if (type != int(PlaceType::PLACE) && type != int(PlaceType::BOOKMARK)) return false;
  const unsigned index = (*target)[c.index];
  // Row indexes count the built-in places first. With three of them, index 5 is bookmark 2, while
  // a drop at built-in row 1 goes to the head of the bookmarks, position 0.
  const bool among_bookmarks = index >= n_builtins_before_;
  const unsigned position_in_list = among_bookmarks ? index - n_builtins_before_ : 0;
  auto& bookmarks = BookmarkList::get_instance();
  if (drag_data_info_ == guint(PlacesSidebarTargetType::TEXT_URI_LIST)) {
    if (drag_list_.empty()) {
      HLOG_WARNING("dropped a null drag list");
      return true;
    }
    // Filled from the front, so the accepted folders a, b, c are handed over as c, b, a.
    std::vector<std::string> uris;
    for (const auto& file : drag_list_)
      if (can_accept_file_as_bookmark(file)) uris.insert(uris.begin(), file->get_uri());
    if (!uris.empty()) {
      // After bookmark 2 means position 3 and before it means 2. After a built-in place no 1 is
      // added, so the position stays 0.
      const size_t at = position_in_list + (position == Gtk::TREE_VIEW_DROP_AFTER && among_bookmarks ? 1 : 0);
      bookmarks.insert_uris(uris, at);
    }
    return true;
  }
  if (!drag_row_.is_valid()) return true;
  auto dragged = get_store()->get_iter(drag_row_.get_path());
  // The reference is used up here, so that it cannot move the same row a second time.
  drag_row_ = Gtk::TreeRowReference();
  move_bookmark(dragged, target, position);
  return true;
}

void PlacesSidebar::move_bookmark(const Gtk::TreeModel::iterator& dragged, const Gtk::TreeModel::iterator& target,
                                  Gtk::TreeViewDropPosition position) {
  const auto& c = cols();
  if (!dragged || !target || int((*dragged)[c.row_type]) != int(PlaceType::BOOKMARK)) return;
  // Only the personal places have room between them for a bookmark.
  if (get_store()->get_path(target)[0] != 0) return;
  const int type = (*target)[c.row_type];
  if (type != int(PlaceType::PLACE) && type != int(PlaceType::BOOKMARK)) return;
  const unsigned index = (*target)[c.index];
  const bool among_bookmarks = index >= n_builtins_before_;
  // Both values become int before the subtraction; as unsigned numbers, a result below zero would
  // wrap round to a huge one.
  const int old_position = int(unsigned((*dragged)[c.index])) - int(n_builtins_before_);
  int new_position = 0;
  if (among_bookmarks) {
    new_position = int(index - n_builtins_before_);
    // Taking the bookmark out shifts those behind it up by one. From 1 to before 4 the new
    // position is 3, and to after 4 it is 4. Moving up, from 4 to after 1 gives 2 and to before 1
    // gives 1.
    if (new_position > old_position && position == Gtk::TREE_VIEW_DROP_BEFORE) --new_position;
    if (new_position < old_position && position == Gtk::TREE_VIEW_DROP_AFTER) ++new_position;
  }
  // Also catches the near side of a neighbour: bookmark 1 dropped before bookmark 2 comes out as 1
  // again.
  if (new_position == old_position) {
    HLOG_WARNING("Dropping before or after self - ignore");
    return;
  }
  BookmarkList::get_instance().move_item(size_t(old_position), size_t(new_position));
}

// A bookmark dragged out of the sidebar and let go where nothing takes it is removed. True tells
// GTK that the failure is handled, which leaves out its animation of the icon flying back.
bool PlacesSidebar::on_drag_failed(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::DragResult) {
  if (!(internal_drag_started_ && dragged_out_of_window_)) return false;
  int x = 0, y = 0;
  context->get_device()->get_position(x, y);
  Quayne::PoofWindow::get_default().show_at(x, y);
  // The list may have been refilled during the drag, leaving the reference without a row.
  // remove_bookmark itself ignores rows that are no bookmarks.
  if (drag_row_.is_valid()) {
    auto it = get_store()->get_iter(drag_row_.get_path());
    if (it) remove_bookmark(it);
  }
  return true;
}

void PlacesSidebar::remove_bookmark(const Gtk::TreeModel::iterator& it) {
  if (!it || !(*it)[cols().is_bookmark]) return;
  const unsigned index = (*it)[cols().index];
  BookmarkList::get_instance().delete_item_at(index > n_builtins_before_ ? index - n_builtins_before_ : 0);
}

void PlacesSidebar::rename_selected_bookmark() {
  auto it = selected_row();
  if (!it || !(*it)[cols().is_bookmark]) return;
  // The name is editable just during a rename, and this has to be set before set_cursor, which
  // starts the editing. Meanwhile renaming_ makes the button handlers ignore clicks.
  name_renderer_.property_editable() = true;
  renaming_ = true;
  get_vadjustment()->set_value(adjustment_value_);
  tree_view_.set_cursor(get_store()->get_path(it), column_, name_renderer_, true);
}

void PlacesSidebar::on_editing_canceled() {
  name_renderer_.property_editable() = false;
  renaming_ = false;
}

void PlacesSidebar::on_name_edited(const Glib::ustring& path, const Glib::ustring& text) {
  // Editing is over whatever becomes of the new name, so its state is reset before the checks that
  // may return early.
  on_editing_canceled();
  auto it = get_store()->get_iter(path);
  if (!it) return;
  const unsigned index = (*it)[cols().index];
  // Built-in places have no entry in the bookmark list, and the unsigned subtraction below would
  // wrap round for them.
  if (index < n_builtins_before_) return;
  if (auto bookmark = BookmarkList::get_instance().item_at(index - n_builtins_before_)) {
    bookmark->set_label(text);
    update_places();
  }
}

}  // namespace Vindle
