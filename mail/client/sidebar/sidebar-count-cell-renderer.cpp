/*
 * Keeps one CountBadge per renderer, refilled from the counter property before it is measured or
 * drawn, and pairs the renderer with a GObject accessible type written in C style. The first
 * renderer built registers that type on its class, and GTK then makes the cells' accessibles from
 * it. A cache update reads the counter back from the renderer into a stored string; a name request
 * answers from that string alone.
 */
#include "mail/client/sidebar/sidebar-count-cell-renderer.h"

#include <gtk/gtk-a11y.h>

#include <string>

namespace Sidebar {

namespace {

// The cell's accessible: its name is the count the renderer was last given for the row, as a
// screen reader should read the badge; nothing for no count.
struct CountCellAccessible {
  // GObject needs the parent instance as the first member; the casts between the two types rest on
  // it.
  GtkRendererCellAccessible parent;
  char* name;
};
struct CountCellAccessibleClass {
  GtkRendererCellAccessibleClass parent_class;
};

G_DEFINE_TYPE(CountCellAccessible, count_cell_accessible, GTK_TYPE_RENDERER_CELL_ACCESSIBLE)

void count_cell_accessible_update_cache(GtkCellAccessible* cell, gboolean emit_signal) {
  auto* self = reinterpret_cast<CountCellAccessible*>(cell);
  GtkCellRenderer* renderer = nullptr;
  g_object_get(cell, "renderer", &renderer, nullptr);
  int count = 0;
  if (renderer) {
    g_object_get(renderer, "counter", &count, nullptr);
    g_object_unref(renderer);
  }
  // The struct owns its name. g_free accepts the null left by init or by a count below 1: 12
  // stores "12", while 0 and -1 store null.
  g_free(self->name);
  self->name = count > 0 ? g_strdup(std::to_string(count).c_str()) : nullptr;
  if (emit_signal) g_object_notify(G_OBJECT(cell), "accessible-name");
}

const char* count_cell_accessible_get_name(AtkObject* object) {
  auto* self = reinterpret_cast<CountCellAccessible*>(object);
  return self->name ? self->name : "";
}

void count_cell_accessible_finalize(GObject* object) {
  g_free(reinterpret_cast<CountCellAccessible*>(object)->name);
  G_OBJECT_CLASS(count_cell_accessible_parent_class)->finalize(object);
}

void count_cell_accessible_class_init(CountCellAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = count_cell_accessible_finalize;
  ATK_OBJECT_CLASS(klass)->get_name = count_cell_accessible_get_name;
  GTK_CELL_ACCESSIBLE_CLASS(klass)->update_cache = count_cell_accessible_update_cache;
}

void count_cell_accessible_init(CountCellAccessible* self) { self->name = nullptr; }

}  // namespace

CountCellRenderer::CountCellRenderer()
    : Glib::ObjectBase("SidebarCountCellRenderer"), Gtk::CellRenderer(), counter_(*this, "counter", 0) {
  // The accessible type is set per class, so a function-local static does it once. The type name
  // given to ObjectBase makes a separate class, which leaves other cell renderers as they are.
  static const bool registered = [this] {
    gtk_cell_renderer_class_set_accessible_type(GTK_CELL_RENDERER_GET_CLASS(gobj()), count_cell_accessible_get_type());
    return true;
  }();
  (void)registered;
}

void CountCellRenderer::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  badge_.set_count(get_counter());
  minimum = natural = badge_.get_width(widget) + 6;
}

void CountCellRenderer::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  Gtk::CellRenderer::get_preferred_height_vfunc(widget, minimum, natural);
}

void CountCellRenderer::render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                     const Gdk::Rectangle&, const Gdk::Rectangle& cell, Gtk::CellRendererState) {
  badge_.set_count(get_counter());
  // Four pixels stay free on the right: a 20-pixel badge in a cell at x 100, 50 wide, starts at
  // 126. The requested width is 26, so 2 pixels remain on the left.
  const int x = cell.get_x() + cell.get_width() - badge_.get_width(widget) - 4;
  const int y = cell.get_y() + (cell.get_height() - badge_.get_height(widget)) / 2;
  badge_.render(widget, cr, x, y);
}

}  // namespace Sidebar
