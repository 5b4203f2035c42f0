#include "apps/photobooth/src/camera-display.h"

#include <gdkmm/general.h>
#include <gst/video/video.h>

#include <algorithm>

namespace Flarn::Widgets {

CameraDisplay::CameraDisplay() { set_hexpand(true), set_vexpand(true); }

void CameraDisplay::set_player(CameraPlayer* player) {
  frame_connection_.disconnect();
  if (player)
    frame_connection_ = player->signal_frame().connect(sigc::mem_fun(*this, &CameraDisplay::on_frame));
}

void CameraDisplay::on_frame(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  if (map.size >= static_cast<gsize>(stride) * height) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
    for (int y = 0; y < height; ++y)
      std::copy_n(map.data + y * stride, width * 3, pixbuf->get_pixels() + y * pixbuf->get_rowstride());
    frame_ = pixbuf;
    queue_draw();
  }
  gst_buffer_unmap(buffer, &map);
}

bool CameraDisplay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int w = get_allocated_width(), h = get_allocated_height();
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  if (!frame_ || w <= 0 || h <= 0) return true;
  double scale = std::min(double(w) / frame_->get_width(), double(h) / frame_->get_height());
  double dw = frame_->get_width() * scale, dh = frame_->get_height() * scale;
  cr->translate((w - dw) / 2, (h - dh) / 2);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, frame_, 0, 0);
  cr->paint();
  return true;
}

}  // namespace Flarn::Widgets
