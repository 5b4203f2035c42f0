#include "files/src/views/icon-view.h"

#include <glibmm/extraclassinit.h>
#include <gtkmm/adjustment.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>

#include "common/log.h"
#include "files/src/views/item-area.h"
#include "files/src/views/zoom-settings.h"

namespace FM {

namespace {

// The grid's accessible says that it manages its descendants, as a tree view's does: its items are
// made on demand, and the accessibility bridge would otherwise make one for every file of the folder
// as soon as the grid appears.
//
// GTK's icon view, as its cursor moves, asks its accessible for the item the cursor leaves, to say
// that item lost the focus, and never gives that reference back: every item the cursor ever left
// outlived the grid, with its state set. Around each move the grid names the item on its cursor (see
// CursorMove); asked for that item, the accessible says so itself, gives its own reference back and
// answers with none, which the toolkit takes as nothing to say.
struct GridAccessible {
  GtkIconViewAccessible parent;
  int leaving;  // the item a move of the cursor may leave, or -1
};
struct GridAccessibleClass {
  GtkIconViewAccessibleClass parent_class;
};

GType grid_accessible_get_type();
gpointer grid_accessible_parent_class = nullptr;

AtkStateSet* grid_accessible_ref_state_set(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(grid_accessible_parent_class)->ref_state_set(object);
  atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
  return states;
}

AtkObject* grid_accessible_ref_child(AtkObject* object, gint index) {
  auto* self = reinterpret_cast<GridAccessible*>(object);
  AtkObject* child = ATK_OBJECT_CLASS(grid_accessible_parent_class)->ref_child(object, index);
  if (index != self->leaving || !child) return child;
  self->leaving = -1;
  atk_object_notify_state_change(child, ATK_STATE_FOCUSED, FALSE);
  g_object_unref(child);
  return nullptr;
}

GType grid_accessible_get_type() {
  static const GType type = [] {
    const GTypeInfo info{sizeof(GridAccessibleClass),
                         nullptr,
                         nullptr,
                         [](gpointer klass, gpointer) {
                           grid_accessible_parent_class = g_type_class_peek_parent(klass);
                           ATK_OBJECT_CLASS(klass)->ref_state_set = grid_accessible_ref_state_set;
                           ATK_OBJECT_CLASS(klass)->ref_child = grid_accessible_ref_child;
                         },
                         nullptr,
                         nullptr,
                         sizeof(GridAccessible),
                         0,
                         [](GTypeInstance* instance, gpointer) { reinterpret_cast<GridAccessible*>(instance)->leaving = -1; },
                         nullptr};
    return g_type_register_static(GTK_TYPE_ICON_VIEW_ACCESSIBLE, "FMIconViewGridAccessible", &info,
                                  GTypeFlags(0));
  }();
  return type;
}

// Names the item on the grid's cursor, while it lives, as the one that a move of the cursor leaves.
class CursorMove {
 public:
  explicit CursorMove(GtkIconView* grid) {
    AtkObject* object = gtk_widget_get_accessible(GTK_WIDGET(grid));
    GtkTreePath* path = nullptr;
    if (!G_TYPE_CHECK_INSTANCE_TYPE(object, grid_accessible_get_type()) || !gtk_icon_view_get_cursor(grid, &path, nullptr) ||
        !path) {
      if (path) gtk_tree_path_free(path);
      return;
    }
    accessible_ = reinterpret_cast<GridAccessible*>(g_object_ref(object));
    accessible_->leaving = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
  }
  ~CursorMove() {
    if (!accessible_) return;
    accessible_->leaving = -1;
    g_object_unref(accessible_);
  }
  CursorMove(const CursorMove&) = delete;
  CursorMove& operator=(const CursorMove&) = delete;

 private:
  GridAccessible* accessible_ = nullptr;
};

gboolean (*grid_parent_move_cursor)(GtkIconView*, GtkMovementStep, gint) = nullptr;

class GridClassInit : public Glib::ExtraClassInit {
 public:
  GridClassInit()
      : Glib::ExtraClassInit([](void* klass, void*) {
          gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), grid_accessible_get_type());
          // The keys that move the cursor.
          grid_parent_move_cursor = GTK_ICON_VIEW_CLASS(g_type_class_peek_parent(klass))->move_cursor;
          GTK_ICON_VIEW_CLASS(klass)->move_cursor = [](GtkIconView* grid, GtkMovementStep step, gint count) -> gboolean {
            CursorMove move(grid);
            return grid_parent_move_cursor(grid, step, count);
          };
        }) {}
};

// The grid widget itself: a GtkIconView but for its accessible, its item area and its size request.
// The toolkit measures every item of the model for each size it is asked, and the scrolled window
// around asks several before each allocation, which lays the items out once more: on a large folder
// each of those passes holds the main loop. The grid's items have one width, so its width needs no
// item measured, and its height is the one the last layout found (or, before there is one, rows of the
// height that layout found per row, or a guess), which only decides whether the scrollbar shows.
class Grid : public GridClassInit, public Gtk::IconView {
 public:
  Grid(const Glib::RefPtr<Gtk::CellArea>& area, std::function<void()> before_layout, std::function<void()> after_layout)
      : Glib::ObjectBase("FMIconViewGrid"),
        GridClassInit(),
        Gtk::IconView(area),
        before_layout_(std::move(before_layout)),
        after_layout_(std::move(after_layout)) {}
  ~Grid() override { paint_source_.disconnect(); }
  // Every move of the cursor goes through here or move_cursor above.
  void set_cursor_at(const Gtk::TreeModel::Path& path, GtkCellRenderer* cell, bool start_editing) {
    CursorMove move(gobj());
    gtk_icon_view_set_cursor(gobj(), const_cast<GtkTreePath*>(path.gobj()), cell, start_editing);
  }

 protected:
  int get_item_width() const { return gtk_icon_view_get_item_width(const_cast<GtkIconView*>(gobj())); }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    const int width = get_item_width();
    if (width <= 0 || !const_cast<Grid*>(this)->get_model()) return Gtk::IconView::get_preferred_width_vfunc(minimum, natural);
    minimum = natural = width + 2 * get_margin();
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    get_preferred_height_for_width_vfunc(get_allocated_width(), minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    auto* self = const_cast<Grid*>(this);
    auto model = self->get_model();
    if (get_item_width() <= 0 || !model) return Gtk::IconView::get_preferred_height_for_width_vfunc(width, minimum, natural);
    const int items = model->children().size();
    const int step = get_item_width() + get_column_spacing();
    const int columns = std::max(1, (width - 2 * get_margin() + get_column_spacing()) / std::max(1, step));
    const int rows = (items + columns - 1) / columns;
    if (width == laid_out_width_ && items == laid_out_items_) {
      minimum = natural = laid_out_height_;
      return;
    }
    const int row = row_height_ > 0 ? row_height_ : get_item_width() / 2 + 40;
    minimum = natural = 2 * get_margin() + rows * row + std::max(0, rows - 1) * get_row_spacing();
  }
  // A long layout and the paint after it come in one turn of the main loop, which would hold it for
  // both: the paint is left to a later turn, once what came meanwhile (a key, a click) is answered.
  // Until then the grid shows its background, as it did before the layout.
  bool on_button_press_event(GdkEventButton* event) override {
    CursorMove move(gobj());
    return Gtk::IconView::on_button_press_event(event);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (paint_source_.connected()) return false;
    return Gtk::IconView::on_draw(cr);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    before_layout_();
    const gint64 start = g_get_monotonic_time();
    Gtk::IconView::on_size_allocate(allocation);
    if (g_get_monotonic_time() - start > FM::IconView::long_layout_us && !paint_source_.connected())
      paint_source_ = Glib::signal_idle().connect(
          [this] {
            queue_draw();
            return false;
          },
          Glib::PRIORITY_HIGH_IDLE);
    after_layout_();
    // What the layout found, for the next requests.
    auto model = get_model();
    auto adjustment = get_vadjustment();
    if (!model || !adjustment) return;
    laid_out_width_ = allocation.get_width();
    laid_out_items_ = model->children().size();
    laid_out_height_ = static_cast<int>(adjustment->get_upper());
    const int step = get_item_width() + get_column_spacing();
    const int columns = std::max(1, (laid_out_width_ - 2 * get_margin() + get_column_spacing()) / std::max(1, step));
    const int rows = (laid_out_items_ + columns - 1) / columns;
    if (rows > 0)
      row_height_ = std::max(1, (laid_out_height_ - 2 * get_margin() - (rows - 1) * get_row_spacing()) / rows);
  }

 private:
  std::function<void()> before_layout_, after_layout_;
  sigc::connection paint_source_;
  int laid_out_width_ = -1, laid_out_items_ = -1, laid_out_height_ = 0, row_height_ = 0;
};

// The names a layout had no time for are measured soon after, this long per turn, and the grid laid
// out again if one of them needs more room than was guessed.
constexpr gint64 kMeasureInIdleUs = 8000;

}  // namespace
IconView::IconView(ViewSlot& slot) : Glib::ObjectBase("FMIconView"), AbstractDirectoryView(slot) { construct(); }

IconView::~IconView() {
  measure_source_.disconnect();
  relayout_source_.disconnect();
}

int IconView::icon_width() const {
  int xpad = 0, ypad = 0;
  icon_renderer->get_padding(xpad, ypad);
  return icon_renderer->icon_size() + 2 * xpad;
}

int IconView::item_width() { return std::max(layout_ ? layout_->icon_width : icon_width(), widest_name_); }

int IconView::measure_name(const std::string& name, int width) {
  auto* renderer = GTK_CELL_RENDERER(name_renderer->gobj());
  g_object_set(renderer, "text", name.c_str(), nullptr);
  item_area_renderers_changed(item_area_);
  int min_width = 0, natural = 0, height = 0;
  gtk_cell_renderer_get_preferred_width(renderer, GTK_WIDGET(icon_view_->gobj()), &min_width, &natural);
  gtk_cell_renderer_get_preferred_height_for_width(renderer, GTK_WIDGET(icon_view_->gobj()), width, nullptr, &height);
  widen_to(min_width);
  return height;
}

void IconView::widen_to(int name_width) {
  if (name_width <= widest_name_) return;
  const int grid = icon_view_ ? gtk_icon_view_get_item_width(icon_view_->gobj()) : -1;
  const int before = std::max(item_width(), grid);
  widest_name_ = name_width;
  // A name narrower than the icon or than the grid's own item width leaves every item as wide as it
  // was: laying out the whole folder again for it would hold the window as long as the first layout.
  if (std::max(item_width(), grid) != before) relayout_soon();
}

int IconView::one_line(int width) {
  if (layout_ && layout_->one_line_width == width) return layout_->one_line_height;
  int min_width = 0, height = 0;
  if (!name_renderer->known_size(*icon_view_, "x", width, min_width, height)) height = measure_name("x", width);
  if (layout_) {
    layout_->one_line_width = width;
    layout_->one_line_height = height;
  }
  return height;
}

int IconView::item_height(GtkTreeIter* iter, int width) {
  // Asked for every item of every layout: the file is read without a reference.
  GOF::File* file = model->peek_file(iter);
  if (!file) return 0;
  measured_width_ = width;
  const int icon = icon_renderer->height_for(file);
  if (icon != (layout_ ? layout_->plain_icon_height : icon_renderer->height_for(nullptr)))
    laid_out_pictures_[file] = icon;
  const std::string& name = file->get_display_name();
  int min_width = 0, text = 0;
  if (name_renderer->known_size(*icon_view_, name, width, min_width, text)) {
    widen_to(min_width);
  } else if (g_get_monotonic_time() < measure_until_) {
    text = measure_name(name, width);
  } else {
    text = one_line(width);
    guessed_ = true;
  }
  return icon + text;
}

void IconView::item_applied(GtkTreeIter* iter) {
  // A picture that is not square is shorter than the icon a layout takes it for until it is drawn.
  auto file = model->file_for_iter(iter);
  if (!file) return;
  const int icon = icon_renderer->height_for(file.get());
  if (icon == icon_renderer->height_for(nullptr)) return;
  auto [laid_out, added] = laid_out_pictures_.try_emplace(file.get(), -1);
  if (laid_out->second == icon) return;
  laid_out->second = icon;
  relayout_soon();
}

void IconView::begin_layout() {
  measure_until_ = g_get_monotonic_time() + FM::IconView::measure_in_layout_us;
  layout_ = LayoutConstants{icon_width(), icon_renderer->height_for(nullptr)};
  guessed_ = false;
  next_unmeasured_ = 0;
  item_area_begin_layout(item_area_);
}

void IconView::end_layout() {
  item_area_end_layout(item_area_);
  measure_until_ = 0;
  layout_.reset();
  if (!guessed_ || measure_source_.connected()) return;
  measure_source_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &IconView::measure_unmeasured), Glib::PRIORITY_LOW);
}

// The rows are walked rather than listed by the layout: a list of the guessed files, each with a
// reference, cost the layout as much again on a large folder.
bool IconView::measure_unmeasured() {
  const gint64 until = g_get_monotonic_time() + kMeasureInIdleUs;
  const int guessed = one_line(measured_width_);
  GtkTreeModel* rows = model->gobj_model();
  GtkTreeIter iter;
  bool more = gtk_tree_model_iter_nth_child(rows, &iter, nullptr, next_unmeasured_);
  while (more && g_get_monotonic_time() < until) {
    ++next_unmeasured_;
    if (GOF::File* file = model->peek_file(&iter)) {
      const std::string& name = file->get_display_name();
      int min_width = 0, height = 0;
      if (!name_renderer->known_size(*icon_view_, name, measured_width_, min_width, height) &&
          measure_name(name, measured_width_) != guessed)
        relayout_soon();
    }
    more = gtk_tree_model_iter_next(rows, &iter);
  }
  if (more) return true;
  guessed_ = false;
  next_unmeasured_ = 0;
  return false;
}

void IconView::relayout_soon() {
  if (relayout_source_.connected() || !icon_view_) return;
  relayout_source_ = Glib::signal_idle().connect(
      [this] {
        icon_view_->queue_resize();
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void IconView::forget_measures() {
  widest_name_ = 0;
  layout_.reset();
  guessed_ = false;
  next_unmeasured_ = 0;
  laid_out_pictures_.clear();
  measure_source_.disconnect();
}

Gtk::Widget* IconView::create_view() {
  ItemMeasures measures{[this] { return item_width(); },
                        [this](GtkTreeModel*, GtkTreeIter* iter, int width) { return item_height(iter, width); },
                        [this](GtkTreeModel*, GtkTreeIter* iter) { item_applied(iter); }};
  item_area_ = item_area_new(std::move(measures));
  g_object_ref_sink(item_area_);
  auto area = Glib::wrap(item_area_, false);
  icon_view_ = Gtk::manage(new Grid(
      area, [this] { begin_layout(); }, [this] { end_layout(); }));
  icon_view_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  icon_view_->set_selection_mode(Gtk::SELECTION_MULTIPLE);
  icon_view_->set_columns(-1);
  icon_view_->set_reorderable(false);
  name_renderer = Gtk::manage(new Vindle::TextRenderer(0));
  set_up_name_renderer();
  icon_view_->pack_start(*icon_renderer, false);
  icon_view_->pack_end(*name_renderer, false);
  icon_view_->add_attribute(*name_renderer, "text", FM::ListModel::FILENAME);
  icon_view_->add_attribute(*name_renderer, "file", FM::ListModel::FILE_COLUMN);
  icon_view_->add_attribute(*name_renderer, "background", FM::ListModel::COLOR);
  icon_view_->add_attribute(*icon_renderer, "file", FM::ListModel::FILE_COLUMN);
  selection_handler_ = icon_view_->signal_selection_changed().connect(sigc::mem_fun(*this, &IconView::on_view_selection_changed));
  own(selection_handler_);
  own(icon_view_->signal_realize().connect([this] { icon_view_->grab_focus(); }));
  icon_renderer->property_follow_state() = true;
  return icon_view_;
}

void IconView::set_up_name_renderer() {
  AbstractDirectoryView::set_up_name_renderer();
  name_renderer->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
  name_renderer->property_xalign() = 0.5;
  name_renderer->property_yalign() = 0.0;
}

void IconView::change_zoom_level() {
  if (icon_view_) {
    const double s = get_icon_size();
    const double z = static_cast<int>(get_zoom_level());
    icon_view_->set_column_spacing(static_cast<int>((0.3 - 0.03 * z) * s));
    icon_view_->set_item_width(static_cast<int>((2.5 - 0.2 * z) * s));
    name_renderer->property_wrap_width() = gtk_icon_view_get_item_width(icon_view_->gobj());
    name_renderer->set_zoom_level(static_cast<int>(z));
    forget_measures();
  }
  AbstractDirectoryView::change_zoom_level();
}

Vindle::ZoomLevel IconView::get_set_up_zoom_level() {
  return set_up_zoom_from_settings(*this, window.get_services().icon_view_settings, Vindle::ZoomLevel::NORMAL);
}

Vindle::ZoomLevel IconView::get_normal_zoom_level() {
  return normal_zoom_from_settings(window.get_services().icon_view_settings, Vindle::ZoomLevel::NORMAL);
}

PathList IconView::get_selected_paths() {
  auto paths = icon_view_->get_selected_items();
  return PathList(paths.begin(), paths.end());
}

std::optional<Gtk::TreeModel::Path> IconView::get_path_at_pos(int x, int y) {
  auto path = icon_view_->get_path_at_pos(x, y);
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<Gtk::TreeModel::Path> IconView::get_path_at_cursor() {
  Gtk::TreeModel::Path path;
  Gtk::CellRenderer* cell = nullptr;
  if (!icon_view_->get_cursor(path, cell) || path.empty()) return std::nullopt;
  return path;
}

void IconView::select_all() { g_signal_emit_by_name(icon_view_->gobj(), "select-all"); }

void IconView::unselect_all() { g_signal_emit_by_name(icon_view_->gobj(), "unselect-all"); }

void IconView::select_path(const Gtk::TreeModel::Path& path) {
  static_cast<Grid*>(icon_view_)->set_cursor_at(path, nullptr, false);
  icon_view_->select_path(path);
}

void IconView::unselect_path(const Gtk::TreeModel::Path& path) { icon_view_->unselect_path(path); }

bool IconView::path_is_selected(const Gtk::TreeModel::Path& path) { return icon_view_->path_is_selected(path); }

bool IconView::get_visible_range(Gtk::TreeModel::Path& start, Gtk::TreeModel::Path& end) {
  return icon_view_->get_visible_range(start, end);
}

bool IconView::view_has_focus() { return icon_view_->has_focus(); }

void IconView::update_selected_files() {
  selected_files.clear();
  for (const auto& path : icon_view_->get_selected_items())
    if (auto file = model->file_for_path(path)) selected_files.push_back(file);
  // The widget reports its selection in reverse order of the rows.
  std::reverse(selected_files.begin(), selected_files.end());
}

ClickZone IconView::get_event_position_info(double& event_x, double& event_y, std::optional<Gtk::TreeModel::Path>& path,
                                            bool press) {
  const int x = static_cast<int>(event_x), y = static_cast<int>(event_y);
  GtkTreePath* item = nullptr;
  GtkCellRenderer* cell = nullptr;
  path.reset();
  if (!gtk_icon_view_get_item_at_pos(icon_view_->gobj(), x, y, &item, &cell) || !item) {
    if (item) gtk_tree_path_free(item);
    return ClickZone::BLANK_NO_PATH;
  }
  path = Gtk::TreeModel::Path(item, false);
  if (!cell) return ClickZone::BLANK_PATH;
  GdkRectangle rect, aligned;
  gtk_icon_view_get_cell_rect(icon_view_->gobj(), item, cell, &rect);
  gtk_cell_renderer_get_aligned_area(cell, GTK_WIDGET(icon_view_->gobj()), GTK_CELL_RENDERER_PRELIT, &rect, &aligned);
  const int scroll = static_cast<int>(get_vadjustment()->get_value());
  const int y_widget = y - scroll;
  if (cell == GTK_CELL_RENDERER(name_renderer->gobj())) {
    Glib::ustring name;
    if (auto row = model->get_iter(*path)) row->get_value(FM::ListModel::FILENAME, name);
    name_renderer->set_up_layout(name, aligned.width);
    if (rect.x <= x && x <= rect.x + rect.width && rect.y <= y_widget && y_widget <= rect.y + name_renderer->text_height)
      return ClickZone::NAME;
    if (!press) return ClickZone::BLANK_PATH;
    // Just below the item, where the widget's own press handling starts a rubber band.
    event_x = rect.x + rect.width / 2;
    event_y = scroll + rect.y + rect.height + 10;
    return ClickZone::BLANK_NO_PATH;
  }
  bool on_helper = false;
  const bool on_icon = is_on_icon(x, y_widget, aligned.x, aligned.y, on_helper);
  if (on_helper) return ClickZone::HELPER;
  if (on_icon) return ClickZone::ICON;
  if (!press) return ClickZone::BLANK_PATH;
  event_x = rect.x + rect.width / 2;
  event_y = rect.y + scroll - 10;
  return ClickZone::BLANK_NO_PATH;
}

void IconView::highlight_path(const std::optional<Gtk::TreeModel::Path>& path) {
  gtk_icon_view_set_drag_dest_item(icon_view_->gobj(), path ? const_cast<GtkTreePath*>(path->gobj()) : nullptr,
                                   GTK_ICON_VIEW_DROP_INTO);
}

int IconView::column_count() const {
  const int n = model->top_level_count();
  int count = 0;
  while (count < n) {
    Gtk::TreeModel::Path p(std::to_string(count));
    if (gtk_icon_view_get_item_row(icon_view_->gobj(), p.gobj()) != 0) break;
    ++count;
  }
  return count;
}

Gtk::TreeModel::Path IconView::up(const Gtk::TreeModel::Path& path) {
  if (path.empty()) return path;
  const int n = column_count();
  if (gtk_icon_view_get_item_row(icon_view_->gobj(), const_cast<GtkTreePath*>(path.gobj())) == 0) return path;
  const int index = path[0] - n;
  if (index >= 0 && index < model->top_level_count()) return Gtk::TreeModel::Path(std::to_string(index));
  return path;
}

Gtk::TreeModel::Path IconView::down(const Gtk::TreeModel::Path& path) {
  if (path.empty()) return path;
  const int index = path[0] + column_count();
  if (index < model->top_level_count()) return Gtk::TreeModel::Path(std::to_string(index));
  return path;
}

void IconView::linear_select_path(const Gtk::TreeModel::Path& path) {
  if (path.empty()) {
    HLOG_WARNING("fm_icon_view_linear_select_path: assertion 'path != NULL' failed");
    return;
  }
  const auto& q = previous_linear_selection_path;
  if (q && *q == path) return;
  auto sorted = [this] {
    std::vector<int> indices;
    for (const auto& p : get_selected_paths()) indices.push_back(p[0]);
    std::sort(indices.begin(), indices.end());
    return indices;
  };
  const auto selection = sorted();
  if (selection.empty()) return;
  const int p = path[0], first = selection.front(), last = selection.back();
  const int d = previous_linear_selection_direction;
  int anchor = 0;
  int step = 0;
  if (first < p && p < last) {
    anchor = first;
    step = -1;
  } else if (!linear_select_required && q) {
    anchor = (*q)[0];
    step = p <= first ? 1 : -1;
  } else if (p <= first) {
    anchor = d > 0 ? first : last;
    step = 1;
  } else {
    anchor = d < 0 ? last : first;
    step = -1;
  }
  unselect_all();
  for (int i = p;; i += step) {
    select_path(Gtk::TreeModel::Path(std::to_string(i)));
    if (i == anchor || (step > 0 && i >= anchor) || (step < 0 && (i <= anchor || i == 0))) break;
  }
  linear_select_required = true;
  const auto now = sorted();
  if (!now.empty() && now.back() == p)
    previous_linear_selection_direction = 1;
  else if (!now.empty() && now.front() == p)
    previous_linear_selection_direction = -1;
  else {
    HLOG_CRITICAL("Linear selection did not become end point - this should not happen!");
    previous_linear_selection_direction = 0;
  }
  previous_linear_selection_path = path;
  static_cast<Grid*>(icon_view_)->set_cursor_at(path, nullptr, false);
  scroll_to_cell(path, false);
}

void IconView::scroll_to_cell(const Gtk::TreeModel::Path& path, bool scroll_to_top) {
  auto dir = slot.get_view_directory();
  if (!icon_view_ || path.empty() || !dir || dir->get_permission_denied() || dir->is_empty()) return;
  if (scroll_to_top)
    icon_view_->scroll_to_path(path, true, 0.5, 0.5);
  else
    icon_view_->scroll_to_path(path, false, 0, 0);
}

void IconView::set_cursor_on_cell(const Gtk::TreeModel::Path& path, Gtk::CellRenderer& renderer, bool start_editing,
                                  bool scroll_to_top) {
  scroll_to_cell(path, scroll_to_top);
  if (start_editing) name_renderer->property_editable() = true;
  static_cast<Grid*>(icon_view_)->set_cursor_at(path, renderer.gobj(), start_editing);
}

void IconView::freeze_tree() {
  if (!icon_view_ || tree_frozen) return;
  tree_frozen = true;
  icon_view_->freeze_child_notify();
  icon_view_->unset_model();
  forget_measures();
}

void IconView::thaw_tree() {
  if (!icon_view_ || !tree_frozen) return;
  icon_view_->set_model(Glib::RefPtr<Gtk::TreeModel>::cast_dynamic(model));
  icon_view_->thaw_child_notify();
  tree_frozen = false;
}

void IconView::freeze_child_notify_view() { icon_view_->freeze_child_notify(); }

void IconView::thaw_child_notify_view() { icon_view_->thaw_child_notify(); }

}  // namespace FM
