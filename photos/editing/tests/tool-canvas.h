#pragma once
// A main window with one drawing area and a canvas over an image surface of a given size, with the
// photo's shown picture at a given place: what a photo page lends a tool, without the page.
#include <gtkmm/drawingarea.h>

#include <memory>
#include <string>

#include "photos/editing/photo-canvas.h"
#include "photos/windows/app-window.h"

namespace EditingToolsTest {

class MainWindow : public AppWindow {
 public:
  MainWindow() : AppWindow(Mode::LIBRARY) {
    construct_common();
    add(area);
    set_default_size(400, 300);
  }
  void on_fullscreen() override {}
  std::string get_app_role() override { return "Test"; }
  void on_quit() override {}
  Gtk::DrawingArea area;
};

class Canvas : public EditingTools::PhotoCanvas {
 public:
  Canvas(MainWindow& window, std::shared_ptr<Photo> photo, Cairo::RefPtr<Cairo::ImageSurface> surface, PixbufPtr scaled,
         GdkRectangle position)
      : PhotoCanvas(window, window.area.get_window(), std::move(photo), Cairo::Context::create(surface),
                    Dimensions(surface->get_width(), surface->get_height()), std::move(scaled), position),
        window_(window) {}
  void repaint() override { ++repaints; }
  Glib::RefPtr<Gtk::StyleContext> get_style_context() override { return window_.area.get_style_context(); }
  int repaints = 0;

 private:
  MainWindow& window_;
};

}  // namespace EditingToolsTest
