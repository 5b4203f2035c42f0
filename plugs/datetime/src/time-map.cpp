/*
 * Paints the world map with one zone band over it and turns a press into the nearest zone. Drawing
 * and hit testing both take their rectangle from map_geometry, so a pressed pixel means the place
 * drawn there. A press only emits the signal; the band changes when switch_to_tz is called.
 */
#include "time-map.h"

#include <gdkmm/general.h>
#include <glib.h>

#include <algorithm>
#include <cmath>

#include "common/log.h"

namespace DateTime {

TimeMap::TimeMap(std::shared_ptr<Parser> parser, std::string data_dir)
    : parser_(std::move(parser)), data_dir_(std::move(data_dir)) {
  get_style_context()->add_class("frame");
  add_events(Gdk::BUTTON_PRESS_MASK);
  set_visible_window(true);
  try {
    map_ = Gdk::Pixbuf::create_from_file(data_dir_ + "/images/bg.png");
  } catch (const Glib::Error& e) {
    // Without the background map_ stays null and drawing skips it, while presses still work
    // because they need only the parser.
    HLOG_CRITICAL("%s", e.what().c_str());
  }
}

void TimeMap::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 200;
  natural = MAP_WIDTH;
}

void TimeMap::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 136;
  natural = MAP_HEIGHT;
}

void TimeMap::switch_to_tz(float offset_hours) {
  // An offset of 5.5 loads "images/timezone_5.5.png"; offset_name keeps the point in every locale,
  // so the file name matches.
  std::string path = data_dir_ + "/images/timezone_" + offset_name(offset_hours) + ".png";
  try {
    zone_ = Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("%s", e.what().c_str());
  }
  // on_draw reuses a scaled copy whose size still fits, so without this reset the old band would
  // stay on screen.
  zone_drawn_.reset();
  queue_draw();
}

bool TimeMap::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A 400 × 409 widget gives a scale of 0.5 and a map of 400 × 204, with its top at (409 - 204) /
  // 2 = 102.
  auto g = map_geometry(get_allocated_width(), get_allocated_height());
  // The scaled copies are kept until the size or the highlight changes.
  auto fit = [&](const Glib::RefPtr<Gdk::Pixbuf>& loaded, Glib::RefPtr<Gdk::Pixbuf>& drawn) {
    if (!loaded) return;
    if (!g.scaled) {
      drawn = loaded;
    } else if (!drawn || drawn->get_width() != g.width || drawn->get_height() != g.height) {
      // In a very small widget a side can round down to 0, which scale_simple does not accept,
      // hence the minimum of 1.
      drawn = loaded->scale_simple(std::max(g.width, 1), std::max(g.height, 1), Gdk::INTERP_BILINEAR);
    }
  };
  fit(map_, map_drawn_);
  fit(zone_, zone_drawn_);
  cr->set_operator(Cairo::OPERATOR_OVER);
  for (auto* image : {&map_drawn_, &zone_drawn_}) {
    if (!*image) continue;
    Gdk::Cairo::set_source_pixbuf(cr, *image, std::max(g.left, 0), std::max(g.top, 0));
    cr->paint();
  }
  get_style_context()->render_frame(cr, g.left, g.top, g.width, g.height);
  return false;
}

bool TimeMap::on_button_press_event(GdkEventButton* event) {
  // A double click also delivers its own event type; only plain presses of the first button count.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return false;
  auto g = map_geometry(get_allocated_width(), get_allocated_height());
  if (event->x < g.left || event->x > g.left + g.width || event->y < g.top || event->y > g.top + g.height)
    return false;
  std::string best;
  // Distances stay squared, since only their order matters. On a tie the strict comparison below
  // keeps the zone found first.
  double best_distance = double(MAP_WIDTH) * MAP_WIDTH + double(MAP_HEIGHT) * MAP_HEIGHT;
  for (const auto& [coordinates, zone] : parser_->get_locations()) {
    auto point = parse_coordinates(coordinates);
    if (!point) continue;
    // The projection counts from the map's corner and the event from the widget's. On a full-size
    // map longitude 0 lies at x = 373.33, so with g.left = 100 a press at 473.33 gives dx = 0.
    double dx = longitude_to_x(point->longitude, g.width) - event->x + g.left;
    double dy = latitude_to_y(point->latitude, g.height) - event->y + g.top;
    double distance = dx * dx + dy * dy;
    if (distance < best_distance) {
      best_distance = distance;
      best = zone;
    }
  }
  if (!best.empty()) map_selected_.emit(best);
  return true;
}

}  // namespace DateTime
