/*
 * Joins the C++ grid to ATK through two GObject types. The layout's type passes questions about
 * children on to the CheckerboardLayout behind its widget. A tile's object holds only a weak
 * pointer to its CheckerboardItem and reads name, state and place from it when asked, so nothing
 * has to be kept in step. An ATK client may hold such an object longer than the tile lives; it
 * then says it is defunct, keeps the last name it gave and has an empty place.
 */
#include "photos/pages/checkerboard/checkerboard-accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <string>

#include "photos/pages/checkerboard/checkerboard-item.h"
#include "photos/pages/checkerboard/checkerboard-layout.h"

namespace {

// The AtkObject has to come first, since GObject casts between the two. GObject allocates this
// memory without running C++ constructors, so the C++ members are pointers made in init and
// deleted in finalize.
struct TileAccessible {
  AtkObject parent;
  std::weak_ptr<CheckerboardItem>* item;
  std::string* name;
};
struct TileAccessibleClass {
  AtkObjectClass parent_class;
};

void tile_component_init(AtkComponentIface* iface);

G_DEFINE_TYPE_WITH_CODE(TileAccessible, tile_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, tile_component_init))

void tile_accessible_init(TileAccessible* self) {
  self->item = new std::weak_ptr<CheckerboardItem>();
  self->name = new std::string();
}

void tile_accessible_finalize(GObject* object) {
  auto* self = reinterpret_cast<TileAccessible*>(object);
  delete self->item;
  delete self->name;
  // Last, because the parent's finalize ends the object and `self` must not be used after it.
  G_OBJECT_CLASS(tile_accessible_parent_class)->finalize(object);
}

// ATK does not free the returned text, so it has to live in the object: the pointer holds until
// the name is next read.
const gchar* tile_accessible_get_name(AtkObject* object) {
  auto* self = reinterpret_cast<TileAccessible*>(object);
  if (auto item = self->item->lock()) *self->name = item->get_accessible_name();
  return self->name->c_str();
}

AtkStateSet* tile_accessible_ref_state_set(AtkObject* object) {
  // The parent class makes the set, and the reference to it passes to the caller.
  AtkStateSet* states = ATK_OBJECT_CLASS(tile_accessible_parent_class)->ref_state_set(object);
  auto item = reinterpret_cast<TileAccessible*>(object)->item->lock();
  if (!item) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
  // SHOWING depends on the tile being exposed, while VISIBLE is set for each living tile.
  if (item->is_exposed()) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  if (item->is_selected()) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  return states;
}

// Where the tile is drawn, so that a screen reader (or a test) can point at it: its place in the
// layout, from the layout's window on the screen or in its toplevel.
void tile_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  auto item = reinterpret_cast<TileAccessible*>(component)->item->lock();
  AtkObject* parent = atk_object_get_parent(ATK_OBJECT(component));
  GtkWidget* layout = parent && GTK_IS_ACCESSIBLE(parent) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(parent)) : nullptr;
  GdkWindow* window = layout ? gtk_widget_get_window(layout) : nullptr;
  // The zeros written above stay as the answer when the tile is gone or the layout is not mapped.
  if (!item || !window || !gtk_widget_get_mapped(layout)) return;
  gint origin_x = 0, origin_y = 0;
  // Any other coordinate type leaves the origin at 0, 0. With the window at 100, 50 on the screen,
  // a tile at 20, 30 is reported at 120, 80.
  if (coords == ATK_XY_SCREEN) {
    gdk_window_get_origin(window, &origin_x, &origin_y);
  } else if (coords == ATK_XY_WINDOW) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(layout);
    gtk_widget_translate_coordinates(layout, toplevel, 0, 0, &origin_x, &origin_y);
  }
  *x = origin_x + item->allocation.x;
  *y = origin_y + item->allocation.y;
  *width = item->allocation.width;
  *height = item->allocation.height;
}

void tile_component_init(AtkComponentIface* iface) { iface->get_extents = tile_get_extents; }

void tile_accessible_class_init(TileAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tile_accessible_finalize;
  ATK_OBJECT_CLASS(klass)->get_name = tile_accessible_get_name;
  ATK_OBJECT_CLASS(klass)->ref_state_set = tile_accessible_ref_state_set;
}

// Null once the widget is gone, or if it is not a CheckerboardLayout; callers then answer as for
// an empty grid.
CheckerboardLayout* layout_of(AtkObject* object) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (!widget) return nullptr;
  return dynamic_cast<CheckerboardLayout*>(Glib::wrap(widget));
}

// Adds no fields: the type exists so that its class can carry its own handlers.
struct LayoutAccessible {
  GtkWidgetAccessible parent;
};
struct LayoutAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

G_DEFINE_TYPE(LayoutAccessible, layout_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

void layout_accessible_init(LayoutAccessible*) {}

void layout_accessible_initialize(AtkObject* object, gpointer data) {
  ATK_OBJECT_CLASS(layout_accessible_parent_class)->initialize(object, data);
  // Set after the parent's initialize, so that nothing done there can replace the role.
  object->role = ATK_ROLE_LAYERED_PANE;
}

gint layout_accessible_get_n_children(AtkObject* object) {
  CheckerboardLayout* layout = layout_of(object);
  return layout ? layout->get_accessible_child_count() : 0;
}

// ATK expects a new reference here, which the caller releases.
AtkObject* layout_accessible_ref_child(AtkObject* object, gint index) {
  CheckerboardLayout* layout = layout_of(object);
  return layout ? layout->ref_accessible_child(index) : nullptr;
}

void layout_accessible_class_init(LayoutAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->initialize = layout_accessible_initialize;
  ATK_OBJECT_CLASS(klass)->get_n_children = layout_accessible_get_n_children;
  ATK_OBJECT_CLASS(klass)->ref_child = layout_accessible_ref_child;
}

}  // namespace

namespace CheckerboardAccessible {

GType layout_type() { return layout_accessible_get_type(); }

AtkObject* create_tile(const std::shared_ptr<CheckerboardItem>& item, AtkObject* parent) {
  // The one reference from g_object_new() goes to the caller.
  auto* tile = static_cast<TileAccessible*>(g_object_new(tile_accessible_get_type(), nullptr));
  *tile->item = item;
  AtkObject* object = ATK_OBJECT(tile);
  object->role = ATK_ROLE_ICON;
  // tile_get_extents() finds the layout's widget through this parent; without it each place would
  // be empty.
  atk_object_set_parent(object, parent);
  return object;
}

}  // namespace CheckerboardAccessible
