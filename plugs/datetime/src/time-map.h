#pragma once
// The world map: the current zone's band highlighted over an 800 × 409 Miller-projected map whose
// left edge lies at 168° W; a press picks the zone whose location lies nearest.
#include <gdkmm/pixbuf.h>
#include <gtkmm/eventbox.h>

#include <memory>
#include <string>

#include "map-projection.h"
#include "parser.h"

namespace DateTime {

class TimeMap : public Gtk::EventBox {
 public:
  // Images come from `data_dir` ("images/bg.png", "images/timezone_<offset>.png").
  explicit TimeMap(std::shared_ptr<Parser> parser, std::string data_dir);
  void switch_to_tz(float offset_hours);
  sigc::signal<void(const std::string&)>& signal_map_selected() { return map_selected_; }
  bool has_highlight() const { return static_cast<bool>(zone_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  std::shared_ptr<Parser> parser_;
  std::string data_dir_;
  Glib::RefPtr<Gdk::Pixbuf> map_, map_drawn_, zone_, zone_drawn_;
  sigc::signal<void(const std::string&)> map_selected_;
};

}  // namespace DateTime
