#include "files/src/view/cell-renderer-disk.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace Vindle {

namespace {

// Themes style the level bar widget's own nodes, not these classes on a tree view: without this the
// bar would take the view's background and not be seen.
void install_bar_style() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  auto css = Gtk::CssProvider::create();
  try {
    css->load_from_data(
        ".level-bar { background-color: alpha(currentColor, 0.15); background-image: none;"
        " border: 1px solid alpha(currentColor, 0.35); border-radius: 1px; }"
        ".level-bar.fill-block { background-color: @theme_selected_bg_color; }");
  } catch (const Glib::Error&) {
    return;
  }
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

CellRendererDisk::CellRendererDisk()
    : Glib::ObjectBase("VindleCellRendererDisk"),
      rpad_(*this, "rpad", 0),
      free_space_(*this, "free-space", 0),
      disk_size_(*this, "disk-size", 0) {
  install_bar_style();
}

CellRendererDisk::~CellRendererDisk() = default;

int CellRendererDisk::fill_width(int width, int rpad, guint64 free_space, guint64 disk_size) {
  const int bar = width - rpad;
  return bar - static_cast<int>(static_cast<double>(width - 2) * static_cast<double>(free_space) /
                                static_cast<double>(disk_size));
}

void CellRendererDisk::render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                                    Gtk::CellRendererState flags) {
  Gtk::CellRendererText::render_vfunc(cr, widget, background_area, cell_area, flags);
  const int x = cell_area.get_x() + 2, width = cell_area.get_width() - 2;
  const guint64 free_space = get_free_space(), disk_size = get_disk_size();
  // Without a size the share of free space means nothing: no bar rather than a made-up one.
  if (free_space == 0 || disk_size == 0) return;
  const int bar = width - get_rpad();
  if (bar <= 0) return;
  const int fill = fill_width(width, get_rpad(), free_space, disk_size);
  const int y = cell_area.get_y() + cell_area.get_height() - 3;
  auto context = widget.get_style_context();
  // Saved and restored so that the classes do not restyle the rest of the widget.
  context->context_save();
  context->add_class("level-bar");
  context->render_background(cr, x, y, bar, 4);
  if (fill > 0) {
    context->add_class("fill-block");
    context->render_background(cr, x, y, fill, 4);
    context->remove_class("fill-block");
  }
  context->render_frame(cr, x, y, bar, 4);
  context->context_restore();
}

}  // namespace Vindle
