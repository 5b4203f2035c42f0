#include "mail/client/conversation-list/conversation-list-cell-renderer.h"

#include <gtk/gtk-a11y.h>

#include <string>

namespace {

bool hover_selected = false;
bool display_preview = true;
std::shared_ptr<FormattedConversationData> example;

// The cell's accessible: the tree view's accessible fills the renderer with a row's data and then
// asks the cell to update, which takes the row's spoken name from it.
struct RowAccessible {
  GtkRendererCellAccessible parent;
  std::string* name;
};
struct RowAccessibleClass {
  GtkRendererCellAccessibleClass parent_class;
};
gpointer row_accessible_parent_class = nullptr;

RowAccessible* row_accessible(gpointer object) { return reinterpret_cast<RowAccessible*>(object); }

void row_accessible_update_cache(GtkCellAccessible* cell, gboolean emit_signal) {
  GtkCellRenderer* renderer = nullptr;
  g_object_get(cell, "renderer", &renderer, nullptr);
  if (!renderer) return;
  std::string name;
  auto* ours = dynamic_cast<ConversationListCellRenderer*>(Glib::wrap(renderer, false));
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(cell));
  if (ours && ours->get_data())
    name = ours->get_data()->get_accessible_name(
        widget ? Gtk::TextDirection(gtk_widget_get_direction(widget)) : Gtk::TEXT_DIR_LTR);
  g_object_unref(renderer);
  auto* self = row_accessible(cell);
  if (*self->name == name) return;
  *self->name = std::move(name);
  if (emit_signal) g_object_notify(G_OBJECT(cell), "accessible-name");
}

const gchar* row_accessible_get_name(AtkObject* object) {
  auto* self = row_accessible(object);
  if (!self->name->empty()) return self->name->c_str();
  return ATK_OBJECT_CLASS(row_accessible_parent_class)->get_name(object);
}

void row_accessible_finalize(GObject* object) {
  delete row_accessible(object)->name;
  G_OBJECT_CLASS(row_accessible_parent_class)->finalize(object);
}

void row_accessible_class_init(gpointer klass, gpointer) {
  row_accessible_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = row_accessible_finalize;
  ATK_OBJECT_CLASS(klass)->get_name = row_accessible_get_name;
  GTK_CELL_ACCESSIBLE_CLASS(klass)->update_cache = row_accessible_update_cache;
}

void row_accessible_init(GTypeInstance* instance, gpointer) { row_accessible(instance)->name = new std::string; }

GType row_accessible_get_type() {
  static GType type = g_type_register_static_simple(
      GTK_TYPE_RENDERER_CELL_ACCESSIBLE, "ConversationListRowAccessible", sizeof(RowAccessibleClass),
      row_accessible_class_init, sizeof(RowAccessible), row_accessible_init, GTypeFlags(0));
  return type;
}

}  // namespace

ConversationListCellRenderer::ConversationListCellRenderer()
    : Glib::ObjectBase("ConversationListCellRenderer"), Gtk::CellRenderer() {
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
  if (!data_) return;
  data_->render(cr, widget, background_area, cell_area, flags, hover_selected, display_preview);
}
