#pragma once
// Draws the camera's frames on black, scaled to fit with their aspect ratio kept.
#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

#include "apps/photobooth/src/camera-player.h"

namespace Flarn::Widgets {

class CameraDisplay : public Gtk::DrawingArea {
 public:
  CameraDisplay();
  // The player whose frames are drawn; it must outlive this display or be replaced first.
  void set_player(CameraPlayer* player);
  Glib::RefPtr<Gdk::Pixbuf> get_frame() const { return frame_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void on_frame(GstSample* sample);
  Glib::RefPtr<Gdk::Pixbuf> frame_;
  sigc::connection frame_connection_;
};

}  // namespace Flarn::Widgets
