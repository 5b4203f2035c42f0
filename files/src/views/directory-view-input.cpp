// Presses, releases, pointer motion and keys of the folder views, and the selection operations the
// shell calls.
#include <gdk/gdkkeysyms.h>
#include <gio/gio.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <gtkmm/treerowreference.h>

#include "common/log.h"
#include "files/src/views/abstract-directory-view.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace FM {
namespace {

// Larger than GLib's default idle priority of 200, so the first row is selected only after
// ordinary idle work has run.
constexpr int SELECT_PRIORITY = 300;

enum class Modifiers { NONE, SHIFT_ONLY, CONTROL, ALT_ONLY, OTHER };

// The mask first removes lock keys such as Caps Lock, which would otherwise make every press look
// modified. Ctrl with Shift still counts as CONTROL, so callers that care must look at the raw
// state; Ctrl with Alt is OTHER.
Modifiers classify(guint state) {
  state &= gtk_accelerator_get_default_mod_mask();
  if (state == 0) return Modifiers::NONE;
  if (state == GDK_SHIFT_MASK) return Modifiers::SHIFT_ONLY;
  if ((state & GDK_CONTROL_MASK) && !(state & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK))) return Modifiers::CONTROL;
  if (state == GDK_MOD1_MASK) return Modifiers::ALT_ONLY;
  return Modifiers::OTHER;
}

Gtk::TreeModel::Path first_path_of(const Glib::RefPtr<FM::ListModel>& model, const Glib::RefPtr<GOF::File>& file,
                                   bool& found) {
  GtkTreeIter iter;
  // A null file or one that is not in the model is reported through found, and the returned path
  // is then empty and not to be used.
  found = file && model->get_first_iter_for_file(file, &iter);
  if (!found) return {};
  // GTK returns a newly allocated path. Passing false hands it to the wrapper without another
  // copy, and the wrapper frees it.
  return Gtk::TreeModel::Path(gtk_tree_model_get_path(model->gobj_model(), &iter), false);
}

}  // namespace

// ---- Selection operations -------------------------------------------------------------------------

void AbstractDirectoryView::select_and_scroll_to_gof_file(const Glib::RefPtr<GOF::File>& file) {
  bool found = false;
  auto path = first_path_of(model, file, found);
  if (found) set_cursor(path, false, true, true);
}

// An empty path or a missing name renderer makes this a no-op, as the cursor is placed on the name
// cell. When selecting, the selection handler stays active so that it sees the change.
void AbstractDirectoryView::set_cursor(const Gtk::TreeModel::Path& path, bool start_editing, bool select,
                                       bool scroll_to_top) {
  if (path.empty() || !name_renderer) return;
  if (select) {
    select_path(path);
    set_cursor_on_cell(path, *name_renderer, start_editing, scroll_to_top);
    return;
  }
  // Placing the cursor alone is no change of the selection.
  selection_handler_.block();
  set_cursor_on_cell(path, *name_renderer, start_editing, scroll_to_top);
  selection_handler_.unblock();
}

void AbstractDirectoryView::add_gof_file_to_selection(const Glib::RefPtr<GOF::File>& file) {
  bool found = false;
  auto path = first_path_of(model, file, found);
  if (found) select_path(path);
}

void AbstractDirectoryView::select_first_for_empty_selection() {
  if (!selected_files.empty()) return;
  // A pending request is replaced, so repeated calls leave one idle source. While the tree is
  // frozen the callback returns true and is tried again later; an empty model simply ends it.
  select_source_.disconnect();
  select_source_ = Glib::signal_idle().connect(
      [this] {
        if (tree_frozen) return true;
        if (model->top_level_count() > 0) set_cursor(Gtk::TreeModel::Path("0"), false, true, true);
        return false;
      },
      SELECT_PRIORITY);
}

// With rows 1 and 3 of five selected, everything is selected and those two are taken out again,
// leaving 0, 2 and 4. Row references are used because they follow their rows if the model changes
// meanwhile, and a row that has gone is skipped.
void AbstractDirectoryView::invert_selection() {
  if (get_selected_paths().empty()) {
    select_all();
    return;
  }
  std::vector<Gtk::TreeRowReference> rows;
  for (const auto& path : get_selected_paths())
    rows.emplace_back(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model), path);
  select_all();
  for (const auto& row : rows)
    if (row.is_valid()) unselect_path(row.get_path());
}

// Compares the physical key with every key that can produce the given symbol in any group of the
// keymap. With a Cyrillic layout active, the key marked C still matches when a Latin layout is
// also configured, although the event's own symbol is different.
bool AbstractDirectoryView::match_keycode(guint keyval, guint16 keycode) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  bool found = false;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n))
    for (gint i = 0; i < n && !found; ++i) found = keys[i].keycode == keycode;
  g_free(keys);
  return found;
}

// With an icon at (100, 50), a size of 48 and a helper size of 16, the icon covers x from 100 to
// 148 and the helper x up to 118 and y up to 68. The helper counts only while helpers are shown,
// and never outside the icon.
bool AbstractDirectoryView::is_on_icon(int x, int y, int icon_x, int icon_y, bool& on_helper) const {
  const int size = get_icon_size();
  const bool on_icon = icon_x <= x && x <= icon_x + size && icon_y <= y && y <= icon_y + size;
  const int helper = icon_renderer->get_helper_size();
  on_helper = on_icon && helpers_shown && x - icon_x <= helper + 2 && y - icon_y <= helper + 2;
  return on_icon;
}

// The path is changed for the caller too: when the row 3:0 has no file, it becomes 3 and the
// folder there is returned. Drop highlighting thus marks the folder, not its placeholder. A
// top-level row without a file gives null.
Glib::RefPtr<GOF::File> AbstractDirectoryView::file_at(Gtk::TreeModel::Path& path) const {
  if (auto file = model->file_for_path(path)) return file;
  // A placeholder row under an expanded folder stands for that folder.
  if (path.size() > 1) {
    path.up();
    return model->file_for_path(path);
  }
  return {};
}

// ---- Default operations of the subclasses ---------------------------------------------------------

bool AbstractDirectoryView::handle_primary_button_click(GdkEventButton*, const std::optional<Gtk::TreeModel::Path>&) {
  return true;
}

bool AbstractDirectoryView::expand_collapse(const Gtk::TreeModel::Path&) {
  item_hovered_.emit({});
  return true;
}

void AbstractDirectoryView::highlight_path(const std::optional<Gtk::TreeModel::Path>&) {}

void AbstractDirectoryView::linear_select_path(const Gtk::TreeModel::Path&) {}

// In terms of the tree, up is the parent and down the first child: from 2:1 they give 2 and 2:1:0.
// The Shift+arrow handling relies on these two for the vertical keys.
Gtk::TreeModel::Path AbstractDirectoryView::up(const Gtk::TreeModel::Path& path) {
  Gtk::TreeModel::Path p = path;
  p.up();
  return p;
}

Gtk::TreeModel::Path AbstractDirectoryView::down(const Gtk::TreeModel::Path& path) {
  Gtk::TreeModel::Path p = path;
  p.down();
  return p;
}

// ---- Presses and releases -------------------------------------------------------------------------

void AbstractDirectoryView::cancel_hover() {
  item_hovered_.emit({});
  hover_path_.reset();
}

bool AbstractDirectoryView::on_view_button_press_event(GdkEventButton* event) {
  if (view_) view_->grab_focus();
  cancel_hover();
  // A press while another one is still held down.
  if (dnd_disabled && event->type == GDK_BUTTON_PRESS) return true;
  drag_x_ = static_cast<int>(event->x);
  drag_y_ = static_cast<int>(event->y);
  std::optional<Gtk::TreeModel::Path> path;
  click_zone = get_event_position_info(event->x, event->y, path, true);
  // The position lies on a row but counts as empty space, so that row is unselected and the rest
  // of the method behaves as if there were none.
  if (click_zone == ClickZone::BLANK_NO_PATH && path) {
    unselect_path(*path);
    path.reset();
  }
  // Kept for the release handler, which has to unselect the item that was pressed and not the one
  // under the pointer by then.
  click_path = path;
  // Where names do not start renaming, a click on one is treated like a click on the rest of its
  // row.
  if (!name_click_renames && click_zone == ClickZone::NAME) click_zone = ClickZone::BLANK_PATH;
  const ClickZone zone = click_zone;
  const bool on_blank = zone == ClickZone::BLANK_PATH || zone == ClickZone::BLANK_NO_PATH;
  // Taken before the selection changes below. Later branches use it to tell a press on an item
  // that was already selected from one that has just been selected.
  bool selected = path && path_is_selected(*path);
  block_drag_and_drop();

  const Modifiers mods = classify(event->state);
  bool linear = false;
  switch (mods) {
    case Modifiers::NONE:
      linear_select_required = false;
      // Pressing an item that is already selected keeps the whole selection, so that several items
      // can be dragged or opened together. The helper is left out because it toggles its own item
      // and must not clear the others.
      if (!selected && zone != ClickZone::HELPER) {
        unselect_all();
        if (!on_blank && path) select_path(*path);
        selected = false;
      }
      break;
    case Modifiers::CONTROL: linear_select_required = false; break;
    default:
      // Shift extends a range only in views that support it. Every other combination is passed to
      // the window's press signal and its answer returned.
      if (mods == Modifiers::SHIFT_ONLY && has_linear_selection()) {
        linear = true;
        break;
      }
      linear_select_required = false;
      return window.signal_button_press_event().emit(event);
  }
  activate_on_release = false;
  should_scroll = true;
  const bool control = mods == Modifiers::CONTROL;
  const bool have_selection = !get_selected_paths().empty();

  bool result = false;
  switch (event->button) {
    case 2:
      if (selected) activate_selected(OPEN_NEW_TAB);
      result = true;
      break;
    case 3:
      // The item is selected before the menu is asked for, so the menu applies to what was
      // pressed. Drag and drop is unblocked first because a secondary press may also become a
      // drag.
      if (path && (zone == ClickZone::NAME || (!name_click_renames && zone == ClickZone::BLANK_PATH))) select_path(*path);
      unblock_drag_and_drop();
      result = handle_secondary_button_click(event);
      break;
    case 1:
      // Unselecting with Ctrl waits for the release. If the pointer has moved beyond the drag
      // threshold by then, the item stays selected.
      unselect_on_release = control && selected;
      switch (zone) {
        case ClickZone::EXPANDER: result = path ? expand_collapse(*path) : true; break;
        case ClickZone::HELPER:
          // With Shift and an existing selection the range is extended to this item; otherwise the
          // press toggles this one item alone.
          if (linear && have_selection && path) {
            linear_select_path(*path);
          } else {
            linear_select_required = false;
            previous_linear_selection_path.reset();
            if (path) {
              if (selected)
                unselect_path(*path);
              else
                select_path(*path);
            }
          }
          result = true;
          break;
        case ClickZone::ICON:
        case ClickZone::BLANK_PATH:
          if (mods == Modifiers::NONE && (zone == ClickZone::ICON || (blank_row_activates && selected))) {
            // In single-click mode any press arms the activation. Otherwise the first press stores
            // false, its release opens nothing, and only the double press arms it, so the item
            // opens on the second release.
            activate_on_release = get_single_click_mode() ? true : event->type == GDK_2BUTTON_PRESS;
            unblock_drag_and_drop();
            result = handle_primary_button_click(event, path);
          } else if (linear && have_selection && path) {
            linear_select_path(*path);
            result = true;
          } else {
            // Returning false lets the widget's own handler deal with the press.
            linear_select_required = false;
            result = false;
          }
          break;
        // Reached only when name_click_renames is set, since otherwise the zone was changed to
        // BLANK_PATH above.
        case ClickZone::NAME:
          rename_selected_file();
          result = true;
          break;
        case ClickZone::BLANK_NO_PATH: result = false; break;
        case ClickZone::INVALID: result = true; break;
      }
      break;
    default: result = handle_default_button_click(event); break;
  }
  // Set last, so it replaces whatever the branches left there, including the reset in the helper
  // branch.
  previous_linear_selection_path = path;
  return result;
}

bool AbstractDirectoryView::on_view_button_release_event(GdkEventButton* event) {
  if (dnd_disabled) unblock_drag_and_drop();
  if (renaming_ || !view_has_focus()) return true;
  slot.signal_view_active().emit(should_scroll, true);
  // A pointer that has moved too far means a drag or a rubber band rather than a click, so nothing
  // is opened or unselected. Activation takes precedence over a pending unselect.
  if (!view_ || !gtk_drag_check_threshold(view_->gobj(), drag_x_, drag_y_, static_cast<int>(event->x),
                                          static_cast<int>(event->y))) {
    if (activate_on_release)
      activate_selected(OPEN_DEFAULT);
    else if (unselect_on_release && click_path)
      unselect_path(*click_path);
  }
  activate_on_release = false;
  unselect_on_release = false;
  click_path.reset();
  return false;
}

// ---- Pointer motion -------------------------------------------------------------------------------

void AbstractDirectoryView::set_cursor_for_zone(ClickZone zone) {
  if (!view_ || !view_->get_realized()) return;
  const char* name = "default";
  if (zone == ClickZone::ICON) name = "pointer";
  // Names never start renaming by a click, so they show the blank cursor.
  if (zone == ClickZone::NAME && name_click_renames && is_writable) name = "text";
  GdkWindow* window_of_view = gtk_widget_get_window(view_->gobj());
  // A tree view draws its rows in a separate inner window that lies over the outer one, so a
  // cursor set on the outer window would not show over the rows.
  if (GTK_IS_TREE_VIEW(view_->gobj())) window_of_view = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view_->gobj()));
  if (!window_of_view) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window_of_view), name);
  gdk_window_set_cursor(window_of_view, cursor);
  // The window keeps its own reference, so ours is released. An unknown cursor name gives null,
  // and the window then uses its parent's cursor.
  if (cursor) g_object_unref(cursor);
}

bool AbstractDirectoryView::on_motion_notify(GdkEventMotion* event) {
  if (renaming_) return true;
  std::optional<Gtk::TreeModel::Path> path;
  double x = event->x, y = event->y;
  click_zone = get_event_position_info(x, y, path, false);
  Glib::RefPtr<GOF::File> file;
  if (path) file = model->file_for_path(*path);
  if (click_zone != previous_click_zone) {
    // The cursor changes only when the zone does. A name zone on a row without a file, such as a
    // placeholder, is shown as blank because there is nothing to rename.
    set_cursor_for_zone(file || click_zone != ClickZone::NAME ? click_zone : ClickZone::BLANK_PATH);
    previous_click_zone = click_zone;
  }
  // True when the pointer enters an item, leaves one, or moves from one to another; moving within
  // the same item announces nothing.
  const bool differs = path.has_value() != hover_path_.has_value() || (path && *path != *hover_path_);
  auto dir = directory();
  if (!updates_frozen_ && differs && dir &&
      // The default monitor is borrowed: the binding's wrapper of it holds no reference of its own,
      // and letting that wrapper go would free the monitor under GIO.
      (dir->get_is_local() || g_network_monitor_get_network_available(g_network_monitor_get_default()))) {
    if (file && in_recent_) {
      auto target = GOF::File::get(Gio::File::create_for_uri(file->get_display_target_uri()));
      if (target) target->ensure_query_info();
      item_hovered_.emit(target);
    } else {
      item_hovered_.emit(file);
    }
    // Stored only when the change was announced. If updates were frozen or the network was away,
    // the next motion still sees a difference and announces the item then.
    hover_path_ = path;
  }
  return false;
}

// ---- Keys -----------------------------------------------------------------------------------------

bool AbstractDirectoryView::on_view_key_press_event(GdkEventKey* event) {
  // The key handed to the window came back: it is the widget's now.
  if (updates_frozen_ || event->is_modifier || reemitting_key_) return false;
  cancel_hover();
  bool handled = false;
  // The table comes first, so keys such as Space and Delete get their own meaning before shortcuts
  // and typing are considered.
  if (handle_key_table(event, handled)) return handled;

  const Modifiers mods = classify(event->state);
  if (mods == Modifiers::CONTROL) {
    const guint16 code = event->hardware_keycode;
    if (match_keycode(GDK_KEY_c, code)) {
      // Files in the trash are not copied from there: the user is warned and the selection is cut
      // instead.
      if (in_trash_) {
        Eel::show_warning_dialog(_("Cannot copy files that are in the trash"), _("Cutting the selection instead"),
                                 window.get_toplevel());
        selection_actions_->activate_action("cut");
      } else {
        common_actions_->activate_action("copy");
      }
      return true;
    }
    if (match_keycode(GDK_KEY_v, code)) {
      if (!in_recent_) {
        // A disabled action ignores activation, so it is enabled first. Clearing the selection
        // makes the shown folder, not a selected one, the place to paste. In the recent view the
        // key is consumed without pasting.
        set_action_enabled(common_actions_, "paste_into", true);
        unselect_all();
        common_actions_->activate_action("paste_into");
      }
      return true;
    }
    if (match_keycode(GDK_KEY_x, code)) {
      selection_actions_->activate_action("cut");
      return true;
    }
    return false;
  }
  if (mods == Modifiers::NONE || mods == Modifiers::SHIFT_ONLY) {
    // Keys that stand for no character, such as the function keys, give 0 and are left to other
    // handlers.
    const gunichar c = gdk_keyval_to_unicode(event->keyval);
    if (c != 0 && g_unichar_isprint(c)) {
      // Typing searches the folder: the window's search takes the key as its first character.
      if (auto* map = window.get_action_group())
        if (auto action = map->lookup_action("find"))
          action->activate(Glib::Variant<Glib::ustring>::create("CURRENT_DIRECTORY_ONLY"));
      if (auto* top = window.get_toplevel()) {
        // The window passes keys on to the focused widget, which may be this view. The flag makes
        // the nested call return at once instead of starting the search again without end.
        reemitting_key_ = true;
        GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        gboolean ignored = FALSE;
        g_signal_emit_by_name(top->gobj(), "key-press-event", copy, &ignored);
        gdk_event_free(copy);
        reemitting_key_ = false;
      }
      return true;
    }
  }
  return false;
}

// The keys the table settles; false for those that go on to the shortcuts and typing.
bool AbstractDirectoryView::handle_key_table(GdkEventKey* event, bool& handled) {
  const Modifiers mods = classify(event->state);
  const bool focus = view_has_focus();
  handled = true;
  switch (event->keyval) {
    case GDK_KEY_space:
      // Without focus in the view, Space falls through and is treated as typed text.
      if (!focus) return false;
      if (mods == Modifiers::SHIFT_ONLY && !in_trash_)
        activate_selected(OPEN_NEW_TAB);
      else if (mods == Modifiers::NONE)
        preview_selected_items();
      else
        handled = false;
      return true;
    case GDK_KEY_minus:
      if (mods != Modifiers::ALT_ONLY) return false;
      if (auto path = get_path_at_cursor(); path && path_is_selected(*path)) unselect_path(*path);
      return true;
    case GDK_KEY_A:
    case GDK_KEY_N:
      // The Shift state is read from the event because classify reports Ctrl with and without
      // Shift alike, and Caps Lock can also produce the capital letter.
      if (mods == Modifiers::CONTROL && (event->state & GDK_SHIFT_MASK)) {
        if (event->keyval == GDK_KEY_A)
          invert_selection();
        else
          background_actions_->activate_action("new", Glib::Variant<Glib::ustring>::create("FOLDER"));
      }
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (in_trash_) {
        handled = false;
      } else if (!in_recent_ && mods == Modifiers::SHIFT_ONLY) {
        activate_selected(OPEN_NEW_TAB);
      } else if (!in_recent_ && mods == Modifiers::ALT_ONLY) {
        common_actions_->activate_action("properties");
      } else if (!in_recent_ && mods != Modifiers::NONE) {
        handled = false;
      } else {
        // Reached by a plain Return, and in the recent view by Return with any modifier, as the
        // branches for tabs and properties do not apply there.
        activate_selected(OPEN_DEFAULT);
      }
      return true;
    case GDK_KEY_Escape:
      if (mods != Modifiers::NONE) return false;
      unselect_all();
      handled = false;
      return true;
    case GDK_KEY_F2: {
      if (mods != Modifiers::NONE) return false;
      // Renaming follows the state of the menu action, so the key works only when the menu entry
      // would.
      auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(selection_actions_->lookup_action("rename"));
      if (action && action->get_enabled())
        rename_selected_file();
      else
        handled = false;
      return true;
    }
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down: {
      if (event->keyval == GDK_KEY_Down && mods == Modifiers::ALT_ONLY) {
        // Alt+Down enters the selected folder, and only if it is the sole selected item; otherwise
        // the key is passed on.
        if (selected_files.size() == 1 && selected_files.front()->is_folder()) {
          path_change_request_.emit(selected_files.front()->get_location(), OPEN_DEFAULT, false);
          return true;
        }
        handled = false;
        return true;
      }
      if (mods == Modifiers::SHIFT_ONLY && has_linear_selection() && !get_selected_paths().empty()) {
        auto cursor = get_path_at_cursor();
        if (!cursor) return true;
        Gtk::TreeModel::Path next = *cursor;
        switch (event->keyval) {
          case GDK_KEY_Right: next.next(); break;
          case GDK_KEY_Left: next.prev(); break;
          case GDK_KEY_Up: next = up(*cursor); break;
          default: next = down(*cursor); break;
        }
        // Stepping beyond the last row gives a path without a file; the range then stays as it is,
        // but the key is still consumed so the widget does not move the cursor.
        if (model->file_for_path(next)) linear_select_path(next);
        return true;
      }
      // A plain arrow key ends the range, and returning false leaves moving the cursor to the
      // widget.
      linear_select_required = false;
      previous_linear_selection_path.reset();
      return false;
    }
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      if (mods == Modifiers::NONE)
        trash_or_delete_selected(in_trash_);
      else if (mods == Modifiers::SHIFT_ONLY)
        trash_or_delete_selected(true);
      else
        return false;
      return true;
    case GDK_KEY_Menu:
    case GDK_KEY_MenuKB:
      // The null argument says that no button press is behind the request, so there is no pointer
      // position to go by.
      if (mods == Modifiers::NONE) show_or_queue_context_menu(nullptr);
      return true;
    case GDK_KEY_F10:
      if (mods != Modifiers::CONTROL) return false;
      show_or_queue_context_menu(nullptr);
      return true;
    default: return false;
  }
}

}  // namespace FM
