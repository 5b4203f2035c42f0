#pragma once
// What a widget puts on the screen, as pixels to compare (header-only, so only GTK tests pull in the
// toolkit).
#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <string>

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

}  // namespace Halcyra::Test
