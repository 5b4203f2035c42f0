#pragma once
// The cell that draws a row's count as a badge at the end of the row; counts below 1 draw nothing
// and take only the margin. Screen readers read the count as the cell's name.
#include <glibmm/property.h>
#include <gtkmm/cellrenderer.h>

#include "mail/client/components/count-badge.h"

namespace Sidebar {

class CountCellRenderer : public Gtk::CellRenderer {
 public:
  CountCellRenderer();

  int get_counter() const { return counter_.get_value(); }
  void set_counter(int counter) { counter_.set_value(counter); }
  Glib::PropertyProxy<int> property_counter() { return counter_.get_proxy(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_WIDTH_FOR_HEIGHT; }
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Gdk::Rectangle& background,
                    const Gdk::Rectangle& cell, Gtk::CellRendererState flags) override;

 private:
  Glib::Property<int> counter_;
  mutable CountBadge badge_{1};
};

}  // namespace Sidebar
