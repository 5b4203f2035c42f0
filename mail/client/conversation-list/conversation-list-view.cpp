/*
 * Shows the store's rows as a one-column list and turns what the user does there into signals
 * about conversations. Row and selection changes are not acted on at once: each schedules an idle
 * step that compares the current set with the last one announced and emits only on a difference.
 * While the store clears itself or fills from empty, the view gives up its model and takes it back
 * when the matching finish signal comes. The conversation monitor's scan signals decide when more
 * may be loaded and when an empty selection after a change of folder may be announced.
 */
#include "mail/client/conversation-list/conversation-list-view.h"

#include <glibmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeselection.h>

#include <utility>

#include "common/log.h"
#include "mail/client/conversation-list/conversation-list-menu.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"

ConversationListView::ConversationListView(Glib::RefPtr<ConversationListStore> store,
                                           Glib::RefPtr<Gio::Settings> settings)
    : Glib::ObjectBase("ConversationListView"), store_(std::move(store)), settings_(std::move(settings)) {
  set_model(store_->get_model());
  set_show_expanders(false);
  set_headers_visible(false);

  // Without settings the preview counts as shown, the same default the button handler uses to
  // place the icons.
  ConversationListCellRenderer::set_display_preview(!settings_ || settings_->get_boolean("display-preview"));
  column_.set_title(ConversationListStore::column_to_string(ConversationListStore::Column::CONVERSATION_DATA));
  column_.pack_start(renderer_, true);
  // One renderer serves every row, so it is handed the row's data each time GTK is about to
  // measure or draw a cell.
  column_.set_cell_data_func(renderer_, [this](Gtk::CellRenderer*, const Gtk::TreeIter& iter) {
    renderer_.set_data((*iter)[ConversationListStore::columns().data]);
  });
  column_.set_resizable(true);
  // Every row has the one height of the layout: the view measures one row, not each as it arrives.
  column_.set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  column_.set_expand(true);
  append_column(column_);
  // GTK accepts this mode only when every column has fixed sizing, so it comes after the column is
  // set up and appended.
  set_fixed_height_mode(true);

  auto selection = get_selection();
  connections_ += selection->signal_changed().connect(sigc::mem_fun(*this, &ConversationListView::on_selection_changed));
  selection->set_mode(Gtk::SELECTION_MULTIPLE);

  // Connected in C: a change of the rows only schedules a look at what is shown, and the C++
  // signals would wrap each emission's path and row first, for each of the thousands of rows a fill
  // inserts.
  for (const char* signal : {"row-inserted", "rows-reordered", "row-changed", "row-deleted"})
    g_signal_connect_swapped(store_->get_model()->gobj(), signal, G_CALLBACK(&ConversationListView::on_rows_changed),
                             this);
  connections_ += store_->signal_conversations_added_began().connect(
      sigc::mem_fun(*this, &ConversationListView::on_conversations_added_began));
  connections_ += store_->signal_conversations_added_finished().connect(
      sigc::mem_fun(*this, &ConversationListView::on_conversations_added_finished));
  // The old folder's rows go while the view is away: one by one, each would be laid out again and
  // announced to the accessibility bus.
  connections_ += store_->signal_clear_began().connect([this] {
    // When a fill has already taken the model away there is nothing to detach. The flag then stays
    // false, so the clear's finish handler does not put the model back in the middle of the fill.
    if (filling_detached_ || clearing_detached_ || !get_model()) return;
    clearing_detached_ = true;
    unset_model();
  });
  connections_ += store_->signal_clear_finished().connect([this] {
    if (!clearing_detached_) return;
    clearing_detached_ = false;
    set_model(store_->get_model());
  });

  enable_model_drag_source({Gtk::TargetEntry(DRAG_TARGET, Gtk::TARGET_SAME_APP)}, Gdk::BUTTON1_MASK,
                           Gdk::ACTION_COPY | Gdk::ACTION_MOVE);

  if (settings_)
    connections_ += settings_->signal_changed("display-preview").connect([this](const Glib::ustring&) {
      on_display_preview_changed();
    });

  add_events(Gdk::POINTER_MOTION_MASK | Gdk::LEAVE_NOTIFY_MASK);

  // Control+N belongs to the program (a new message), in every tree view.
  GtkBindingSet* bindings = gtk_binding_set_by_class(g_type_class_peek(GTK_TYPE_TREE_VIEW));
  // The class is already loaded at this point, since this object is itself a tree view.
  if (!bindings) HLOG_FATAL("binding_set != null");
  gtk_binding_entry_remove(bindings, GDK_KEY_N, GDK_CONTROL_MASK);
}

// The row handlers were connected in C with a bare pointer to this view, so nothing drops them
// automatically. The model belongs to the store and can outlive the view; a later row change would
// then call into a destroyed object.
ConversationListView::~ConversationListView() {
  g_signal_handlers_disconnect_by_data(store_->get_model()->gobj(), this);
}

// The swapped connection passes the view as the first argument. The path and row that follow
// differ between the four signals and are ignored, which lets one function serve them all.
void ConversationListView::on_rows_changed(ConversationListView* self) {
  self->schedule_visible_conversations_changed();
}

void ConversationListView::set_actions(GtkActionGroup* actions) { actions_ = actions; }

std::vector<Gtk::TreePath> ConversationListView::get_all_selected_paths() const {
  return const_cast<ConversationListView*>(this)->get_selection()->get_selected_rows();
}

// Walks the paths from the first to the last row on screen, both included. The result is empty
// when GTK reports no visible range, as when the view has no model.
ConversationListView::ConversationSet ConversationListView::get_visible_conversations() const {
  ConversationSet visible;
  Gtk::TreePath start, end;
  if (!const_cast<ConversationListView*>(this)->get_visible_range(start, end)) return visible;
  for (auto path = start; path <= end; path.next()) {
    auto conversation = store_->get_conversation_at_path(path);
    if (!conversation) {
      // The range can reach past the store's rows: with 3 rows, path 3 names none and 3 >= 3 ends
      // the walk. A path within the count that yields no conversation is merely skipped.
      if (size_t(path.back()) >= store_->children().size()) break;
      continue;
    }
    visible.insert(conversation);
  }
  return visible;
}

ConversationListView::ConversationSet ConversationListView::get_selected_conversations() const {
  ConversationSet selected;
  for (const auto& path : get_all_selected_paths())
    if (auto conversation = store_->get_conversation_at_path(path)) selected.insert(conversation);
  return selected;
}

// Leaves an existing selection alone, and selects nothing while the optional callback reports
// inline composers.
void ConversationListView::select_first_conversation() {
  if (get_selection()->count_selected_rows() > 0) return;
  if (any_inline_composers_ && any_inline_composers_()) return;
  set_cursor(Gtk::TreePath("0"));
}

// Setting the cursor also replaces the selection, so this conversation ends up as the only one
// selected. One without a row changes nothing.
void ConversationListView::select_conversation(const ConversationPtr& conversation) {
  auto path = store_->get_path_for_conversation(conversation);
  if (!path.empty()) set_cursor(path);
}

// Adds to the current selection rather than replacing it; conversations without a row are passed
// over.
void ConversationListView::select_conversations(const ConversationSet& conversations) {
  auto selection = get_selection();
  for (const auto& conversation : conversations) {
    auto path = store_->get_path_for_conversation(conversation);
    if (!path.empty()) selection->select(path);
  }
}

// The hover state is shared by all cells, not kept per row, so the whole view is redrawn.
void ConversationListView::set_hover_selected(bool hover) {
  ConversationListCellRenderer::set_hover_selected(hover);
  queue_draw();
}

Glib::RefPtr<Gtk::Adjustment> ConversationListView::get_adjustment() {
  auto* parent = dynamic_cast<Gtk::ScrolledWindow*>(get_parent());
  if (!parent) {
    HLOG_DEBUG("Parent was not scrolled window");
    return {};
  }
  return parent->get_vadjustment();
}

void ConversationListView::schedule_visible_conversations_changed() {
  // One pending look is enough for a whole burst of row signals, as it reads the rows only when it
  // runs.
  if (visible_source_.connected()) return;
  visible_source_ = Glib::signal_idle().connect(
      [this] {
        update_visible_conversations();
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void ConversationListView::update_visible_conversations() {
  auto visible = get_visible_conversations();
  // Before the first announcement there is nothing to compare with, so even an empty set is
  // emitted once.
  if (visible_ && *visible_ == visible) return;
  visible_ = std::move(visible);
  visible_conversations_changed_.emit(*visible_);
}

void ConversationListView::on_selection_changed() {
  // Once the changes of one event are in, but before the list redraws them: the reading pane's fetch
  // of the conversation then runs on the store's thread while the list draws the selection.
  selection_source_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &ConversationListView::do_selection_changed),
                                                  Glib::PRIORITY_HIGH_IDLE);
}

// Runs the waiting step now for a caller that cannot wait for the idle; with none waiting it does
// nothing.
void ConversationListView::announce_pending_selection() {
  if (selection_source_.connected()) do_selection_changed();
}

bool ConversationListView::do_selection_changed() {
  // This can also be called directly by announce_pending_selection(), and the idle step would
  // otherwise still run afterwards.
  selection_source_.disconnect();
  // During a clear the selection counts as empty, whatever GTK still reports.
  if (store_->get_is_clearing() || get_selection()->count_selected_rows() == 0) {
    // An empty selection is announced only if the last announced one was not empty and no hold is
    // on. Say A and B were selected when the folder changes: their rows go, but selected_ keeps
    // them and nothing is emitted. If C is then selected, listeners go straight from A and B to C.
    if (!selected_.empty() && !holding_empty_selection_) {
      selected_.clear();
      conversations_selected_.emit(selected_);
    }
    return false;
  }
  auto selected = get_selected_conversations();
  if (selected != selected_) {
    selected_ = std::move(selected);
    conversations_selected_.emit(selected_);
  }
  return false;
}

// Old connections go first so that the previous monitor's scans no longer affect this view. With a
// new monitor, an empty selection is held back until its scan ends; with none, no scan will come,
// so the selection is looked at without a hold.
void ConversationListView::set_conversation_monitor(std::shared_ptr<Mirel::App::ConversationMonitor> monitor) {
  monitor_connections_.clear();
  monitor_ = std::move(monitor);
  holding_empty_selection_ = bool(monitor_);
  if (!monitor_) {
    on_selection_changed();
    return;
  }
  monitor_connections_ += monitor_->signal_scan_started().connect([this] { enable_load_more_ = false; });
  monitor_connections_ += monitor_->signal_scan_completed().connect([this] {
    enable_load_more_ = true;
    // Selecting comes before the release, so when the idle step runs the first row is already
    // selected and no empty selection is announced in between.
    if (settings_ && settings_->get_boolean("autoselect")) select_first_conversation();
    release_empty_selection();
  });
  // A failed scan must end the hold too, or the emptied selection would stay unannounced.
  monitor_connections_ += monitor_->signal_scan_error().connect([this](const Glib::Error&) { release_empty_selection(); });
  monitor_connections_ += monitor_->signal_conversation_removed().connect([this](const ConversationPtr&) {
    if (!settings_ || !settings_->get_boolean("autoselect")) get_selection()->unselect_all();
  });
}

void ConversationListView::release_empty_selection() {
  // Only the first call after a monitor is set does anything; later scans find the hold already
  // cleared.
  if (!std::exchange(holding_empty_selection_, false)) return;
  // What is selected now, or nothing, is announced as usual.
  on_selection_changed();
}

void ConversationListView::on_show() {
  Gtk::TreeView::on_show();
  // The parent is looked up here because the view has none yet while it is being constructed.
  if (auto* parent = dynamic_cast<Gtk::ScrolledWindow*>(get_parent()))
    edge_connection_ =
        parent->signal_edge_reached().connect(sigc::mem_fun(*this, &ConversationListView::on_edge_reached));
}

void ConversationListView::on_edge_reached(Gtk::PositionType position) {
  // Loading is switched off right after the request, so reaching the bottom again asks for nothing
  // more until a scan completes.
  if (enable_load_more_ && position == Gtk::POS_BOTTOM) {
    load_more_.emit();
    on_load_more();
  }
  schedule_visible_conversations_changed();
}

void ConversationListView::on_load_more() { enable_load_more_ = false; }

void ConversationListView::on_conversations_added_began() {
  auto adjustment = get_adjustment();
  // Only a list resting at its very top is scrolled back there afterwards; a reader further down
  // keeps their place.
  reset_adjustment_ = adjustment && adjustment->get_value() == 0;
  // An empty list has no selection, cursor or scrolled place to keep: its rows go in while the view
  // is away and are taken in one pass when it comes back, not laid out, announced and moved by their
  // sorting one at a time.
  if (store_->children().empty()) {
    filling_detached_ = true;
    unset_model();
  }
}

void ConversationListView::on_conversations_added_finished() {
  if (filling_detached_) {
    filling_detached_ = false;
    // The model has to be back before the scroll below, which needs a row to go to.
    set_model(store_->get_model());
  }
  if (!reset_adjustment_ || !get_adjustment() || store_->children().empty()) return;
  // The tree view keeps the row that was at its top in place, scrolling the new rows above it out of
  // view while the position still reads 0: it is told to show the first row at its top instead, which
  // it does once it has laid the new rows out.
  scroll_to_row(Gtk::TreePath("0"), 0.0);
}

void ConversationListView::on_display_preview_changed() {
  // Settings exist here, as this handler is connected only when they do.
  ConversationListCellRenderer::set_display_preview(settings_->get_boolean("display-preview"));
  ConversationListCellRenderer::style_changed(*this);
  // The rows' one height is measured again.
  set_fixed_height_mode(false);
  // Switching the mode off and on makes GTK discard the old row height.
  set_fixed_height_mode(true);
  const auto& model = store_->get_model();
  // Each row is announced as changed so that it is drawn in the new layout. The signals also reach
  // on_rows_changed(), where they collapse into one scheduled look.
  for (auto& row : model->children()) model->row_changed(model->get_path(row), row);
  schedule_visible_conversations_changed();
}

void ConversationListView::on_style_updated() {
  Gtk::TreeView::on_style_updated();
  // Cached icons were drawn for the old style, so they are dropped before the cells are set up
  // again.
  FormattedConversationData::drop_icon_cache();
  ConversationListCellRenderer::style_changed(*this);
  schedule_visible_conversations_changed();
}

void ConversationListView::on_row_activated(const Gtk::TreePath& path, Gtk::TreeViewColumn* column) {
  Gtk::TreeView::on_row_activated(path, column);
  if (auto conversation = store_->get_conversation_at_path(path)) conversation_activated_.emit(conversation);
}

bool ConversationListView::on_motion_notify_event(GdkEventMotion* event) {
  if (get_selection()->count_selected_rows() > 0) {
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0, cell_y = 0;
    // Hover counts only over a selected row; over an unselected row or empty space it is turned
    // off.
    bool hover = get_path_at_pos(int(event->x), int(event->y), path, column, cell_x, cell_y) &&
                 get_selection()->is_selected(path);
    set_hover_selected(hover);
  }
  return Gtk::TreeView::on_motion_notify_event(event);
}

bool ConversationListView::on_leave_notify_event(GdkEventCrossing* event) {
  if (get_selection()->count_selected_rows() > 0) set_hover_selected(false);
  return Gtk::TreeView::on_leave_notify_event(event);
}

// Says which icon a point in a cell falls on, with all bounds inclusive. The icons sit at the left
// edge, or at the right in right-to-left layouts: at width 300 that strip starts at 276 with
// previews and 273 without. Height depends on the layout too: at y 35 a click hits the star
// without previews but falls between the icons with them. These numbers must follow the renderer's
// layout.
ConversationListView::IconZone ConversationListView::icon_zone(int cell_x, int cell_y, int view_width,
                                                               bool display_preview, bool rtl) {
  const bool in_column = rtl ? cell_x >= view_width - (display_preview ? 24 : 27) : cell_x <= 27;
  if (!in_column) return IconZone::NONE;
  if (display_preview) {
    if (cell_y >= 14 && cell_y <= 30) return IconZone::UNREAD;
    if (cell_y >= 40 && cell_y <= 62) return IconZone::STAR;
  } else {
    if (cell_y >= 8 && cell_y <= 22) return IconZone::UNREAD;
    if (cell_y >= 28 && cell_y <= 43) return IconZone::STAR;
  }
  return IconZone::NONE;
}

// Tries three things in order: a click on an icon, which marks without selecting; the check
// whether the selection may change; and the context menu. What remains goes to GTK's own handling.
bool ConversationListView::on_button_press_event(GdkEventButton* event) {
  Gtk::TreePath path;
  Gtk::TreeViewColumn* column = nullptr;
  int cell_x = 0, cell_y = 0;
  if (!get_path_at_pos(int(event->x), int(event->y), path, column, cell_x, cell_y))
    return Gtk::TreeView::on_button_press_event(event);
  auto conversation = store_->get_conversation_at_path(path);

  // Clicks with Shift or Control are left to extend the selection, and the second press of a
  // double click, which GTK reports as another type, does not toggle again.
  if (!(event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) && event->type == GDK_BUTTON_PRESS && conversation) {
    const bool preview = !settings_ || settings_->get_boolean("display-preview");
    auto zone = icon_zone(cell_x, cell_y, get_allocated_width(), preview, get_direction() == Gtk::TEXT_DIR_RTL);
    if (zone != IconZone::NONE) {
      ConversationList targets;
      // An icon click inside the announced selection acts on all of it, elsewhere on that row
      // alone: with A and B selected, a click on B's star marks both, one on C's only C.
      if (selected_.count(conversation))
        targets.assign(selected_.begin(), selected_.end());
      else
        targets.push_back(conversation);
      const bool unread_zone = zone == IconZone::UNREAD;
      auto flags = Mirel::EmailFlags::create_with(unread_zone ? Mirel::EmailFlags::get_UNREAD()
                                                              : Mirel::EmailFlags::get_FLAGGED());
      // The clicked conversation decides for every target. If A is flagged, B is not and B's star
      // is clicked, the flag goes in the second argument for both; had B been flagged, it would go
      // in the third.
      const bool has = unread_zone ? conversation->is_unread() : conversation->is_flagged();
      if (has)
        mark_conversations_.emit(targets, nullptr, flags, false);
      else
        mark_conversations_.emit(targets, flags, nullptr, true);
      // Swallowing the press keeps the icon click from changing the selection.
      return true;
    }
  }

  const bool selected = get_selection()->is_selected(path);
  // A press on an unselected row would change the selection, so the optional callback may refuse
  // it; the press then ends here and everything stays as it was.
  if (!selected && can_switch_ && !can_switch_()) return true;

  if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
    if (conversation) show_context_menu(event, conversation);
    // GTK's handler would reduce a multiple selection to the clicked row, so a right click on a
    // selected row stops here. On an unselected row it goes on and selects that row.
    if (selected) return true;
  }
  return Gtk::TreeView::on_button_press_event(event);
}

void ConversationListView::show_context_menu(GdkEventButton* event, const ConversationPtr& conversation) {
  if (!actions_) return;
  // The menu is kept in a member because it must outlive this call while it is open. Its state
  // comes from the clicked conversation alone, even when several are selected.
  context_menu_ = ConversationListMenu::create(actions_, conversation->is_unread(),
                                               conversation->has_any_read_message(), conversation->is_flagged());
  context_menu_->show_all();
  context_menu_->popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
}
