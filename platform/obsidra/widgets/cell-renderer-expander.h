#pragma once
// The toolkit's expander cell: draws the open or closed arrow of the row it is in, for tree views
// that hide GTK's own expanders and show one only on their category rows.
#include <gtkmm/cellrenderer.h>

namespace Obsidra {

class CellRendererExpander : public Gtk::CellRenderer {
 public:
  CellRendererExpander();

  // Category rows draw their arrow in the category style.
  bool is_category_expander = false;

 protected:
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                    Gtk::CellRendererState flags) override;

 private:
  int arrow_size(Gtk::Widget& widget) const;
};

}  // namespace Obsidra
