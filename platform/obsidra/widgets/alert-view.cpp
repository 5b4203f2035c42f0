/*
 * Lays out a two-column grid: the image spans both rows of column 0, with the title above the
 * description in column 1. The setters change these same widgets, so the grid is built once.
 */
#include "platform/obsidra/widgets/alert-view.h"

#include <gtkmm/stylecontext.h>

namespace Obsidra::Widgets {

AlertView::AlertView(const Glib::ustring& title, const Glib::ustring& description,
                     const Glib::ustring& icon_name)
    : image_(icon_name, Gtk::ICON_SIZE_DIALOG), title_(title), description_(description) {
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_column_spacing(12);
  set_row_spacing(6);
  // The pixel size wins over the dialog icon size named above.
  image_.set_pixel_size(128);
  image_.set_valign(Gtk::ALIGN_START);
  title_.get_style_context()->add_class("h2");
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  description_.set_xalign(0);
  description_.set_line_wrap(true);
  description_.set_max_width_chars(60);
  attach(image_, 0, 0, 1, 2);
  attach(title_, 1, 0);
  attach(description_, 1, 1);
  get_style_context()->add_class("dim-label");
}

}  // namespace Obsidra::Widgets
