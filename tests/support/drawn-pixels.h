#pragma once
// What a widget puts on the screen, as pixels to compare (header-only, so only GTK tests pull in the
// toolkit).
#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/widget.h>

#include <string>
#include <vector>

#include "tests/support/main-loop.h"

namespace Halcyra::Test {

// The pixels `widget` draws once it has been drawn on the screen.
inline std::string drawn_pixels(Gtk::Widget& widget) {
  bool painted = false;
  auto c = widget.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return !(painted = true); },
                                        false);
  widget.queue_draw();
  EXPECT_TRUE(run_until([&] { return painted; }, 10000));
  c.disconnect();
  auto surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(), widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  return std::string(reinterpret_cast<const char*>(surface->get_data()), surface->get_stride() * surface->get_height());
}

// The images at and below `widget` that show an icon by its name.
inline void named_icon_images(Gtk::Widget& widget, std::vector<Gtk::Image*>& found) {
  if (auto* image = dynamic_cast<Gtk::Image*>(&widget);
      image && image->get_storage_type() == Gtk::IMAGE_ICON_NAME)
    found.push_back(image);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    container->forall([&](Gtk::Widget& child) { named_icon_images(child, found); });
}

// Each image, once shown, draws its icon, not the missing-icon picture at the same size.
inline void expect_no_missing_icon(const std::vector<Gtk::Image*>& images) {
  for (Gtk::Image* image : images) {
    ASSERT_TRUE(run_until([&] { return image->get_mapped(); }, 10000));
    const Glib::ustring name = image->property_icon_name();
    SCOPED_TRACE(name);
    const auto size = Gtk::IconSize(image->property_icon_size().get_value());
    const std::string shown = drawn_pixels(*image);
    image->set_from_icon_name("image-missing", size);
    EXPECT_NE(shown, drawn_pixels(*image)) << name << " is drawn as the missing-icon picture";
    image->set_from_icon_name(name, size);
  }
}

}  // namespace Halcyra::Test
