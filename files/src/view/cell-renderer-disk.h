#pragma once
// The places sidebar's name cell: a text cell that also draws a thin usage bar along its bottom
// edge once it knows a device's free space and size.
#include <glibmm/property.h>
#include <gtkmm/cellrenderertext.h>

#include <cstdint>

namespace Vindle {

class CellRendererDisk : public Gtk::CellRendererText {
 public:
  CellRendererDisk();
  ~CellRendererDisk() override;

  int get_rpad() const { return rpad_.get_value(); }
  void set_rpad(int value) { rpad_.set_value(value); }
  guint64 get_free_space() const { return free_space_.get_value(); }
  void set_free_space(guint64 value) { free_space_.set_value(value); }
  guint64 get_disk_size() const { return disk_size_.get_value(); }
  void set_disk_size(guint64 value) { disk_size_.set_value(value); }

  Glib::PropertyProxy<int> property_rpad() { return rpad_.get_proxy(); }
  Glib::PropertyProxy<guint64> property_free_space() { return free_space_.get_proxy(); }
  Glib::PropertyProxy<guint64> property_disk_size() { return disk_size_.get_proxy(); }

  // The bar's fill: how many pixels of a cell `width` wide show the used space (≤ 0: nothing).
  static int fill_width(int width, int rpad, guint64 free_space, guint64 disk_size);

 protected:
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                    Gtk::CellRendererState flags) override;

 private:
  Glib::Property<int> rpad_;
  Glib::Property<guint64> free_space_;
  Glib::Property<guint64> disk_size_;
};

}  // namespace Vindle
