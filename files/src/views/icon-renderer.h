#pragma once
// The icon part of every item in the directory views: the file's icon or thumbnail, dimmed when cut
// or dimmed by the core, tinted when selected and brightened under the pointer (when following the
// cell state), a soft shadow and frame around opaque thumbnails, the selection helper at the icon's
// corner and up to a zoom-dependent number of emblems climbing up from its bottom-right corner.
#include <glibmm/property.h>
#include <gtkmm/cellrenderer.h>

#include "files/src/views/clipboard-manager.h"
#include "platform/files-core/core/gof-file.h"

namespace Vindle {

class IconRenderer : public Gtk::CellRenderer {
 public:
  IconRenderer();
  ~IconRenderer() override;

  // Size of the selection-helper icons: 16 up to the NORMAL zoom level, 24 above; 0 until a zoom
  // level is set. The views' hit test tells a press on the helper by it.
  int get_helper_size() const { return helper_size_; }
  // The height this renderer takes for `file` with the picture the file holds now, or for an icon of
  // the renderer's size when it holds none of that size (or `file` is null); without setting it.
  int height_for(const GOF::File* file) const;

  Glib::PropertyProxy<Glib::RefPtr<GOF::File>> property_file() { return file_.get_proxy(); }
  Glib::PropertyProxy<Glib::RefPtr<GOF::File>> property_drop_file() { return drop_file_.get_proxy(); }
  Glib::PropertyProxy<int> property_size() { return size_.get_proxy(); }
  // The same, read without the property machinery: a layout asks it for every item.
  int icon_size() const { return size_.get_value(); }
  Glib::PropertyProxy<int> property_zoom_level() { return zoom_level_.get_proxy(); }
  Glib::PropertyProxy<bool> property_emblems() { return emblems_.get_proxy(); }
  Glib::PropertyProxy<bool> property_follow_state() { return follow_state_.get_proxy(); }
  Glib::PropertyProxy<bool> property_selection_helpers() { return selection_helpers_.get_proxy(); }

  // The icon's offsets in `cell_area` (when given) and its size; -1 for both sizes without a picture.
  void get_size(Gtk::Widget& widget, const Gdk::Rectangle* cell_area, int* x_offset, int* y_offset, int* width,
                int* height) const;

 protected:
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                    const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                    Gtk::CellRendererState flags) override;

 private:
  void on_file_changed();
  void on_zoom_level_changed();

  Glib::Property<Glib::RefPtr<GOF::File>> drop_file_;
  Glib::Property<Glib::RefPtr<GOF::File>> file_;
  Glib::Property<int> size_;
  Glib::Property<int> zoom_level_;
  Glib::Property<bool> emblems_;
  Glib::Property<bool> follow_state_;
  Glib::Property<bool> selection_helpers_;
  // Borrowed from the file, which keeps it while it is the cell's file.
  GdkPixbuf* pixbuf_ = nullptr;
  int helper_size_ = 0;
  Glib::RefPtr<ClipboardManager> clipboard_;
};

}  // namespace Vindle
