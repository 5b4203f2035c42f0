/*
 * Paints a tree row's arrow through the style context of the widget it is in. The size requests
 * and the drawing share arrow_size, so the room asked for fits the arrow. A row that cannot expand
 * keeps the room but gets no arrow.
 */
#include "platform/obsidra/widgets/cell-renderer-expander.h"

#include <gtkmm/stylecontext.h>

namespace Obsidra {

CellRendererExpander::CellRendererExpander() : Glib::ObjectBase("ObsidraCellRendererExpander") {}

int CellRendererExpander::arrow_size(Gtk::Widget& widget) const {
  // Stays 12 if the widget has no such style property.
  int size = 12;
  gtk_widget_style_get(widget.gobj(), "expander-size", &size, nullptr);
  return size;
}

void CellRendererExpander::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  minimum = natural = arrow_size(widget) + 2 * property_xpad();
}

void CellRendererExpander::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  minimum = natural = arrow_size(widget) + 2 * property_ypad();
}

void CellRendererExpander::render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                        const Gdk::Rectangle&, const Gdk::Rectangle& cell_area,
                                        Gtk::CellRendererState flags) {
  if (!property_is_expander()) return;
  auto context = widget.get_style_context();
  // The context is the widget's own: without the save and restore, the classes and state would
  // leak into later drawing.
  context->context_save();
  context->add_class("expander");
  if (is_category_expander) context->add_class("category-expander");
  // The checked flag selects the open arrow, so it must come from this row alone.
  auto state = context->get_state() & ~Gtk::STATE_FLAG_CHECKED;
  if (flags & Gtk::CELL_RENDERER_EXPANDED) state |= Gtk::STATE_FLAG_CHECKED;
  context->set_state(state);
  const int size = arrow_size(widget);
  // A 12 pixel arrow in a 20 pixel cell starts 4 pixels in.
  const double x = cell_area.get_x() + (cell_area.get_width() - size) / 2.0;
  const double y = cell_area.get_y() + (cell_area.get_height() - size) / 2.0;
  context->render_expander(cr, x, y, size, size);
  context->context_restore();
}

}  // namespace Obsidra
