#pragma once
// The camera page: a clutter-gtk embed whose black stage carries an actor bound to the stage's size,
// and on it a clutter-gst aspect-ratio content that draws the player's frames, their shape kept.
#include <clutter-gst/clutter-gst.h>
#include <gtkmm/widget.h>

#include "apps/photobooth/src/camera-player.h"
#include "common/connections.h"

namespace Flarn::Widgets {

class CameraDisplay {
 public:
  CameraDisplay();
  ~CameraDisplay();
  CameraDisplay(const CameraDisplay&) = delete;
  CameraDisplay& operator=(const CameraDisplay&) = delete;

  // The embed, for a container to hold.
  Gtk::Widget& get_widget() { return *widget_; }
  ClutterStage* get_stage() const { return stage_; }
  // The player whose frames are drawn (and the one that replaces it); it must outlive this display or
  // be replaced first.
  void set_player(CameraPlayer* player);
  // The player whose frames the content draws.
  ClutterGstPlayer* get_drawn_player() const;
  // Whether a frame of the player has arrived.
  bool has_frame() const;

 private:
  GtkWidget* embed_ = nullptr;
  Gtk::Widget* widget_ = nullptr;
  ClutterStage* stage_ = nullptr;
  ClutterContent* content_ = nullptr;
  ClutterActor* actor_ = nullptr;
  Halcyra::ScopedConnection replaced_;
};

}  // namespace Flarn::Widgets
