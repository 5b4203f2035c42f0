// The user's half of the sidebar: selection and its veto, clicks, keys, renaming in place, drags.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

#include "common/gtk/dest-row.h"
#include "common/log.h"
#include "mail/client/sidebar/sidebar-grouping.h"
#include "mail/client/sidebar/sidebar-tree.h"

namespace Sidebar {

// Null when no row is selected, so callers test the result before they use its entry.
Tree::WrapperPtr Tree::get_selected_wrapper() {
  auto iter = get_selection()->get_selected();
  if (!iter) return nullptr;
  return (*iter)[columns().wrapper];
}

// Acts only when the selected row's wrapper differs from the last one recorded, so a repeated
// signal for the same row announces nothing. The base handler runs in either case.
void Tree::on_cursor_changed() {
  if (auto wrapper = get_selected_wrapper(); wrapper && wrapper.get() != cursor_wrapper_) {
    TreeEntryWrapper* previous = cursor_wrapper_;
    EntryPtr previous_entry = previous && entry_map_.count(previous->entry.get()) ? previous->entry : nullptr;
    // Recorded before accept_cursor_changed is asked. On a refusal place_cursor re-enters this
    // handler through set_cursor, finds the previous row to be a change again, and so restores
    // both this pointer and the label's editable state.
    cursor_wrapper_ = wrapper.get();
    if (editing_block_count_ == 0)
      if (auto* renameable = dynamic_cast<RenameableEntry*>(wrapper->entry.get()))
        label_renderer_.property_editable() = renameable->is_user_renameable();
    if (!suppress_entry_selected_)
      if (auto selectable = std::dynamic_pointer_cast<SelectableEntry>(wrapper->entry)) {
        if (accept_cursor_changed()) {
          entry_selected_.emit(selectable);
        } else if (previous_entry) {
          // The refusal itself announces nothing.
          place_cursor(previous_entry, true);
        }
      }
  }
  Gtk::TreeView::on_cursor_changed();
}

// Ancestors are expanded first, since GTK cannot put the cursor on a row inside a collapsed
// parent. False when the entry cannot be expanded to, has no wrapper or cannot be scrolled to.
bool Tree::place_cursor(const EntryPtr& entry, bool suppress) {
  if (!expand_to_entry(entry)) return false;
  auto wrapper = get_wrapper(entry);
  if (!wrapper) return false;
  get_selection()->select(wrapper->get_iter());
  // The flag covers just set_cursor, which runs on_cursor_changed before it returns; that handler
  // then still records the row but neither asks for acceptance nor emits entry_selected_.
  suppress_entry_selected_ = suppress;
  set_cursor(wrapper->get_path());
  suppress_entry_selected_ = false;
  return scroll_to_entry(entry);
}

bool Tree::on_button_press_event(GdkEventButton* event) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0, cell_y = 0;
    WrapperPtr wrapper;
    if (get_path_at_pos(int(event->x), int(event->y), path, column, cell_x, cell_y)) wrapper = get_wrapper_at_path(path);
    if (!wrapper) {
      // A click on empty space forgets the last row, so the next click on that same row counts as
      // a first one.
      last_clicked_row_ = {};
      return Gtk::TreeView::on_button_press_event(event);
    }
    Entry* entry = wrapper->entry.get();
    // Drop targets toggle as well as expandable entries, and expand_on_select is not consulted
    // here.
    if (dynamic_cast<ExpandableEntry*>(entry) || dynamic_cast<InternalDropTargetEntry*>(entry))
      toggle_branch_expansion(path, false);
    // GTK sends a double click as two plain presses before the double-press event. The first press
    // records the row and may make the label editable; the second finds the same row and turns
    // that off.
    if (last_clicked_row_.is_valid() && last_clicked_row_.get_path() == path) {
      // A repeated click on one row never starts an edit.
      label_renderer_.property_editable() = false;
    } else {
      if (auto* renameable = dynamic_cast<RenameableEntry*>(entry); renameable && renameable->is_user_renameable())
        label_renderer_.property_editable() = true;
      // A row reference follows its row when others are inserted or removed above it, and turns
      // invalid when the row goes; a stored path would then point at another row.
      last_clicked_row_ = Gtk::TreeRowReference(store_, path);
    }
    return Gtk::TreeView::on_button_press_event(event);
  }
  if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0, cell_y = 0;
    if (get_path_at_pos(int(event->x), int(event->y), path, column, cell_x, cell_y))
      popup_context_menu(path, event);
    else if (default_context_menu_)
      default_context_menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
  }
  return Gtk::TreeView::on_button_press_event(event);
}

// The keyboard's way to the context menu: it takes the selected row, scrolls it into view first,
// and passes a null event because no button was pressed.
bool Tree::on_popup_menu() {
  auto iter = get_selection()->get_selected();
  if (!iter) return false;
  auto path = store_->get_path(iter);
  scroll_to_row(path);
  return popup_context_menu(path, nullptr);
}

// Names the same keys that on_key_press_event handles itself; a key added to one belongs in the
// other too. An unknown key value has no name and is not interpreted.
bool Tree::is_keypress_interpreted(const GdkEventKey& event) {
  const char* name = gdk_keyval_name(event.keyval);
  if (!name) return false;
  const std::string key = name;
  return key == "F2" || key == "Delete" || key == "Return" || key == "KP_Enter";
}

bool Tree::on_key_press_event(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  const std::string key = name ? name : "";
  if (key == "Return" || key == "KP_Enter") {
    if (auto iter = get_selection()->get_selected()) toggle_branch_expansion(store_->get_path(iter), false);
    // Consumed even with nothing selected, so GTK's own row activation by these keys does not run.
    return true;
  }
  if (key == "F2") return rename_in_place();
  if (key == "Delete") {
    auto wrapper = get_selected_wrapper();
    auto* destroyable = wrapper ? dynamic_cast<DestroyableEntry*>(wrapper->entry.get()) : nullptr;
    if (!destroyable) return false;
    destroyable->destroy_source();
    return true;
  }
  return Gtk::TreeView::on_key_press_event(event);
}

bool Tree::rename_in_place() {
  Gtk::TreePath path;
  Gtk::TreeViewColumn* column = nullptr;
  get_cursor(path, column);
  if (path.empty()) {
    HLOG_CRITICAL("path != NULL");
    return false;
  }
  if (editing_block_count_ > 0) return false;
  auto wrapper = get_wrapper_at_path(path);
  // Groupings implement RenameableEntry for the program's use, so they have to be excluded by type
  // here.
  if (!wrapper || !dynamic_cast<RenameableEntry*>(wrapper->entry.get()) || dynamic_cast<Grouping*>(wrapper->entry.get()))
    return false;
  // The edited row must also be the selected one, because on_editing_done gives the typed text to
  // the selected entry.
  get_selection()->select(path);
  set_cursor(path, column ? *column : text_column_, true);
  return true;
}

bool Tree::rename_entry_in_place(const EntryPtr& entry) {
  // The cursor moves first because rename_in_place works on the cursor's row. Without suppression,
  // a newly selected entry is announced as on a click.
  if (!expand_to_entry(entry) || !place_cursor(entry, false)) return false;
  return rename_in_place();
}

// Blocks are counted, so callers may nest: two calls bring the count to 2, and only the first
// touches the label.
void Tree::disable_editing() {
  if (editing_block_count_++ == 0) label_renderer_.property_editable() = false;
}

void Tree::enable_editing() {
  auto wrapper = get_selected_wrapper();
  if (!get_selection()->get_selected()) return;
  // Only the step from 1 to 0 gives the label back what the selected entry answers; at 0 the first
  // test stops the count from going negative.
  if (editing_block_count_ > 0 && --editing_block_count_ == 0 && wrapper)
    if (auto* renameable = dynamic_cast<RenameableEntry*>(wrapper->entry.get()))
      label_renderer_.property_editable() = renameable->is_user_renameable();
}

void Tree::on_editing_started(Gtk::CellEditable* editable, const Glib::ustring&) {
  auto* field = dynamic_cast<Gtk::Entry*>(editable);
  if (!field) return;
  edit_field_ = field;
  // Connections to an earlier edit's field are dropped, so one finished edit cannot run
  // on_editing_done twice.
  edit_connections_.clear();
  edit_connections_ += field->signal_editing_done().connect(sigc::mem_fun(*this, &Tree::on_editing_done));
  edit_connections_ += field->signal_focus_out_event().connect([](GdkEventFocus*) { return false; });
  field->set_editable(true);
}

void Tree::on_editing_done() {
  if (!edit_field_) return;
  edit_field_->set_editable(false);
  const std::string text = edit_field_->get_text();
  edit_connections_.clear();
  if (auto wrapper = get_selected_wrapper())
    if (auto* renameable = dynamic_cast<RenameableEntry*>(wrapper->entry.get())) renameable->rename(text);
}

// GTK ends a cancelled edit with the editing-done signal too; dropping the connections keeps
// on_editing_done from renaming the entry to the abandoned text.
void Tree::on_editing_canceled() {
  if (edit_field_) edit_field_->set_editable(false);
  edit_connections_.clear();
}

void Tree::on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context) {
  internal_drag_active_ = true;
  Gtk::TreeView::on_drag_begin(context);
}

void Tree::on_drag_end(const Glib::RefPtr<Gdk::DragContext>& context) {
  internal_drag_active_ = false;
  drag_source_entry_.reset();
  Gtk::TreeView::on_drag_end(context);
}

bool Tree::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
  // A drag that starts on a row first moves over it: that records where it came from.
  Gtk::TreePath path;
  Gtk::TreeViewDropPosition position = Gtk::TREE_VIEW_DROP_BEFORE;
  const bool has_row = Halcyra::dest_row_at_pos(*this, x, y, path, position);
  // Only the first row met in a drag begun here is recorded; later motion finds drag_source_entry_
  // set, and on_drag_end clears it for the next drag.
  if (internal_drag_active_ && !drag_source_entry_ && has_row)
    if (auto iter = store_->get_iter(path))
      if (WrapperPtr wrapper = (*iter)[columns().wrapper]) drag_source_entry_ = wrapper->entry;

  Gtk::TreeView::on_drag_motion(context, x, y, time);
  // Drops land on rows, never between them.
  if (!has_row) {
    // These calls come after the base handler, which may mark a destination of its own; a position
    // before or after a row is turned into one that also accepts a drop into it.
    unset_drag_dest_row();
  } else if (position == Gtk::TREE_VIEW_DROP_BEFORE) {
    set_drag_dest_row(path, Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE);
  } else if (position == Gtk::TREE_VIEW_DROP_AFTER) {
    set_drag_dest_row(path, Gtk::TREE_VIEW_DROP_INTO_OR_AFTER);
  }
  context->drag_status(context->get_suggested_action(), time);
  return has_row;
}

void Tree::on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
  InternalDragSourceEntry* supplier = nullptr;
  // A row that is not selectable cannot be the selection, so its entry is taken from the recorded
  // drag source. Otherwise, or when that entry supplies no data, the selected entry is asked.
  if (drag_source_entry_ && !dynamic_cast<SelectableEntry*>(drag_source_entry_.get()))
    supplier = dynamic_cast<InternalDragSourceEntry*>(drag_source_entry_.get());
  if (!supplier)
    if (auto wrapper = get_selected_wrapper()) supplier = dynamic_cast<InternalDragSourceEntry*>(wrapper->entry.get());
  if (supplier) supplier->prepare_selection_data(data);
}

void Tree::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                 const Gtk::SelectionData& data, guint info, guint time) {
  if (!data.gobj()) {
    HLOG_CRITICAL("selection_data != NULL");
    return;
  }
  Gtk::TreePath path;
  Gtk::TreeViewDropPosition position = Gtk::TREE_VIEW_DROP_BEFORE;
  WrapperPtr wrapper;
  if (Halcyra::dest_row_at_pos(*this, x, y, path, position))
    if (auto iter = store_->get_iter(path)) wrapper = (*iter)[columns().wrapper];
  // GTK knows a source widget only for drags begun in this program. Drops from elsewhere go to
  // drop_handler_, with a null entry when no row was hit, and the handler is then the one to
  // finish the drag.
  if (!gtk_drag_get_source_widget(context->gobj())) {
    if (drop_handler_) drop_handler_(context->gobj(), wrapper ? wrapper->entry : nullptr, data, info, time);
    else context->drag_finish(false, false, time);
    return;
  }
  auto* target = wrapper ? dynamic_cast<InternalDropTargetEntry*>(wrapper->entry.get()) : nullptr;
  const bool success = target && target->internal_drop_received(context->gobj(), data);
  // A drop on no row, or on an entry that takes no drops, finishes as failed. The second argument
  // is false, so the source is not told to delete its data even after a success.
  context->drag_finish(success, false, time);
}

}  // namespace Sidebar
