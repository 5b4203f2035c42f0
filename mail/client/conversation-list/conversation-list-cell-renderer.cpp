/*
 * Sizes and draws the rows of a tree view and gives each row's cell its accessible object. Sizes
 * come from one shared example, measured through static functions of FormattedConversationData,
 * while drawing is passed on to the data set on the renderer. The hover and preview flags are
 * file-wide, so one setting applies to all renderers in the process. The accessible is a GObject
 * type registered by hand: its update hook caches the row's name, its name hook returns that
 * cache, and its state and extents hooks both locate the row through row_place.
 */
#include "mail/client/conversation-list/conversation-list-cell-renderer.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <string>

namespace {

bool hover_selected = false;
bool display_preview = true;
// Null until style_changed first runs, which is how size() knows that nothing has been measured
// yet.
std::shared_ptr<FormattedConversationData> example;

// The cell's accessible: the tree view's accessible fills the renderer with a row's data and then
// asks the cell to update, which takes the row's spoken name from it.
struct RowAccessible {
  GtkRendererCellAccessible parent;
  // A pointer because GObject allocates instances as raw memory and runs no C++ constructors:
  // row_accessible_init makes the string and row_accessible_finalize deletes it.
  std::string* name;
};
struct RowAccessibleClass {
  GtkRendererCellAccessibleClass parent_class;
};
gpointer row_accessible_parent_class = nullptr;

RowAccessible* row_accessible(gpointer object) { return reinterpret_cast<RowAccessible*>(object); }

void row_accessible_update_cache(GtkCellAccessible* cell, gboolean emit_signal) {
  GtkCellRenderer* renderer = nullptr;
  // Reading the property adds a reference to the renderer, dropped below once the name is built.
  g_object_get(cell, "renderer", &renderer, nullptr);
  if (!renderer) return;
  std::string name;
  // The cast gives null for another kind of renderer, and the name then stays empty.
  auto* ours = dynamic_cast<ConversationListCellRenderer*>(Glib::wrap(renderer, false));
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(cell));
  if (ours && ours->get_data())
    name = ours->get_data()->get_accessible_name(
        widget ? Gtk::TextDirection(gtk_widget_get_direction(widget)) : Gtk::TEXT_DIR_LTR);
  g_object_unref(renderer);
  auto* self = row_accessible(cell);
  // Listeners hear only of a real change, and only after the new name is stored, so one that asks
  // for it at once gets the new text.
  if (*self->name == name) return;
  *self->name = std::move(name);
  if (emit_signal) g_object_notify(G_OBJECT(cell), "accessible-name");
}

const gchar* row_accessible_get_name(AtkObject* object) {
  auto* self = row_accessible(object);
  // The pointer belongs to the cached string and lasts until the next update changes it. An empty
  // cache falls back to the parent type's name.
  if (!self->name->empty()) return self->name->c_str();
  return ATK_OBJECT_CLASS(row_accessible_parent_class)->get_name(object);
}

// Where the cell's row is drawn, in the coordinates of the tree view's row window, and the height of
// that window's view; false when the row cannot be placed (no longer in the list, or not laid out).
bool row_place(GtkCellAccessible* cell, GdkRectangle& area, int& view_height) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(cell));
  AtkObject* parent = atk_object_get_parent(ATK_OBJECT(cell));
  // The bin window used further down exists only once the tree view is realized.
  if (!GTK_IS_TREE_VIEW(widget) || !GTK_IS_CELL_ACCESSIBLE_PARENT(parent) || !gtk_widget_get_realized(widget))
    return false;
  int row = -1, column = -1;
  gtk_cell_accessible_parent_get_cell_position(GTK_CELL_ACCESSIBLE_PARENT(parent), cell, &row, &column);
  auto* view = GTK_TREE_VIEW(widget);
  GtkTreeModel* model = gtk_tree_view_get_model(view);
  // The accessible may outlive its row: a cell still at row 5 of a list that now has 5 rows is
  // turned away here.
  if (row < 0 || !model || row >= gtk_tree_model_iter_n_children(model, nullptr)) return false;
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_get_background_area(view, path, gtk_tree_view_get_column(view, 0), &area);
  gtk_tree_path_free(path);
  view_height = gdk_window_get_height(gtk_tree_view_get_bin_window(view));
  // A row without a laid-out area comes back with no height.
  return area.height > 0;
}

// A row is on the screen only where the list's view shows it: a row scrolled away is not showing, and a
// row the view cuts is placed where it is seen.
AtkStateSet* row_accessible_ref_state_set(AtkObject* object) {
  AtkStateSet* states = ATK_OBJECT_CLASS(row_accessible_parent_class)->ref_state_set(object);
  GdkRectangle area;
  int view_height = 0;
  // With a view 400 high, a row at -60 that is 60 high ends at 0 and is not showing; at -59 one
  // pixel is left and it keeps the state.
  if (row_place(GTK_CELL_ACCESSIBLE(object), area, view_height) &&
      (area.y + area.height <= 0 || area.y >= view_height))
    atk_state_set_remove_state(states, ATK_STATE_SHOWING);
  return states;
}

AtkComponentIface* parent_component = nullptr;

void row_accessible_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                AtkCoordType coords) {
  GdkRectangle area;
  int view_height = 0;
  auto* cell = GTK_CELL_ACCESSIBLE(component);
  if (!row_place(cell, area, view_height)) {
    parent_component->get_extents(component, x, y, width, height, coords);
    return;
  }
  // A row at -20 that is 60 high is reported at 0 with height 40. A row wholly outside the view is
  // left uncut, since cutting it would give a negative height.
  if (area.y < view_height && area.y + area.height > 0) {
    const int top = std::max(area.y, 0), bottom = std::min(area.y + area.height, view_height);
    area.y = top;
    area.height = bottom - top;
  }
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(cell));
  GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(widget));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(bin, &origin_x, &origin_y);
  // The origin is in screen coordinates, so a place relative to the window needs the top-level
  // window's own origin taken off.
  if (coords == ATK_XY_WINDOW) {
    int top_x = 0, top_y = 0;
    gdk_window_get_origin(gdk_window_get_toplevel(bin), &top_x, &top_y);
    origin_x -= top_x;
    origin_y -= top_y;
  }
  *x = origin_x + area.x;
  *y = origin_y + area.y;
  *width = area.width;
  *height = area.height;
}

void row_accessible_component_init(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  // Kept before the slot is replaced, so that get_extents can hand over to the parent type when
  // row_place fails.
  parent_component = static_cast<AtkComponentIface*>(g_type_interface_peek_parent(iface));
  component->get_extents = row_accessible_get_extents;
}

void row_accessible_finalize(GObject* object) {
  delete row_accessible(object)->name;
  G_OBJECT_CLASS(row_accessible_parent_class)->finalize(object);
}

void row_accessible_class_init(gpointer klass, gpointer) {
  row_accessible_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = row_accessible_finalize;
  ATK_OBJECT_CLASS(klass)->get_name = row_accessible_get_name;
  ATK_OBJECT_CLASS(klass)->ref_state_set = row_accessible_ref_state_set;
  GTK_CELL_ACCESSIBLE_CLASS(klass)->update_cache = row_accessible_update_cache;
}

void row_accessible_init(GTypeInstance* instance, gpointer) { row_accessible(instance)->name = new std::string; }

GType row_accessible_get_type() {
  // A type name can be registered once per process, hence the static locals.
  static GType type = g_type_register_static_simple(
      GTK_TYPE_RENDERER_CELL_ACCESSIBLE, "ConversationListRowAccessible", sizeof(RowAccessibleClass),
      row_accessible_class_init, sizeof(RowAccessible), row_accessible_init, GTypeFlags(0));
  // Before the class is made: the cell's own place replaces the one its parent type gives.
  static const GInterfaceInfo component = {row_accessible_component_init, nullptr, nullptr};
  static const bool added = (g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component), true);
  (void)added;
  return type;
}

}  // namespace

ConversationListCellRenderer::ConversationListCellRenderer()
    : Glib::ObjectBase("ConversationListCellRenderer"), Gtk::CellRenderer() {
  // The accessible type is a property of the C class, so setting it with the first instance serves
  // the later ones too.
  static bool accessible_set = [this] {
    gtk_cell_renderer_class_set_accessible_type(GTK_CELL_RENDERER_GET_CLASS(gobj()), row_accessible_get_type());
    return true;
  }();
  (void)accessible_set;
}

void ConversationListCellRenderer::style_changed(Gtk::Widget& widget) {
  if (!example) example = FormattedConversationData::create_example();
  FormattedConversationData::calculate_sizes(widget, display_preview);
}

void ConversationListCellRenderer::set_hover_selected(bool value) { hover_selected = value; }
bool ConversationListCellRenderer::get_hover_selected() { return hover_selected; }
void ConversationListCellRenderer::set_display_preview(bool value) { display_preview = value; }
bool ConversationListCellRenderer::get_display_preview() { return display_preview; }

void ConversationListCellRenderer::size(Gtk::Widget& widget, int& width, int& height) const {
  if (!example) style_changed(widget);
  // The example's offsets are required by the call but play no part in the size.
  int x = 0, y = 0;
  FormattedConversationData::get_size(x, y, width, height);
}

void ConversationListCellRenderer::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum,
                                                             int& natural) const {
  int height = 0;
  size(widget, minimum, height);
  natural = minimum;
}

void ConversationListCellRenderer::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum,
                                                              int& natural) const {
  int width = 0;
  size(widget, width, minimum);
  natural = minimum;
}

void ConversationListCellRenderer::get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int, int& minimum,
                                                                        int& natural) const {
  get_preferred_height_vfunc(widget, minimum, natural);
}

void ConversationListCellRenderer::render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                                const Gdk::Rectangle& background_area,
                                                const Gdk::Rectangle& cell_area, Gtk::CellRendererState flags) {
  // A renderer without data leaves the row blank.
  if (!data_) return;
  data_->render(cr, widget, background_area, cell_area, flags, hover_selected, display_preview);
}
