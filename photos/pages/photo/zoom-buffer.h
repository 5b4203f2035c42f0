#pragma once
// The images a zoomed view of the shown photo is drawn from: a preview that is always at hand, the
// photo at full size without colour adjustments, the same with them, and the last sharp rendering of
// the visible area. Every request is answered at once from the best image that is ready; what is
// missing is made on the buffer's own two worker threads, and the page is asked to repaint when a
// sharper image has arrived. Main loop only.
#include <functional>
#include <memory>
#include <optional>

#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/zoom-state.h"

class BackgroundJob;
class Photo;
class Workers;

class ZoomBuffer : public std::enable_shared_from_this<ZoomBuffer> {
 public:
  // Above this many pixels a half-size copy is kept for views zoomed out below one half.
  static constexpr long REDUCED_PIXEL_THRESHOLD = 2097152;

  enum class State { NOTHING_REQUESTED = 0, FETCH_QUEUED = 1, SOURCE_READY = 2, TRANSFORMED_READY = 3 };

  using Repaint = std::function<void()>;

  // `repaint` asks the page to repaint; the page detaches it before it goes.
  static std::shared_ptr<ZoomBuffer> create(Repaint repaint, std::shared_ptr<Photo> backing_photo,
                                            PixbufPtr preview_image);
  ~ZoomBuffer();
  ZoomBuffer(const ZoomBuffer&) = delete;
  ZoomBuffer& operator=(const ZoomBuffer&) = delete;

  // The visible part of the photo at display size.
  PixbufPtr get_zoomed_image(const ZoomState& zoom_state);
  // The preview-derived image of the visible part, for interactive zooming and panning.
  PixbufPtr get_zoom_preview_image(const ZoomState& zoom_state);
  // Drops the sharp rendering; with a state, starts a fresh one for it.
  void flush_demand_cache(const std::optional<ZoomState>& zoom_state = std::nullopt);
  void update_preview_image(PixbufPtr preview_image);
  std::shared_ptr<Photo> get_backing_photo() const { return backing_photo_; }
  void detach_repaint() { repaint_ = {}; }
  // At the program's end: every live buffer drops its queued work and waits for what runs.
  static void terminate_all();

  // Copies the part of `demand` (the view `o`, content coordinates) that the view `n` still shows
  // into `image` (the view `n`).
  static void paste_overlap(GdkPixbuf* demand, GdkRectangle o, GdkPixbuf* image, GdkRectangle n);

  State get_state() const { return state_; }
  const void* get_demand_job() const { return demand_job_.get(); }
  bool has_demand_image() const { return bool(demand_image_); }
  GdkPixbuf* get_reduced_source() const { return reduced_source_.get(); }
  GdkPixbuf* get_transformed() const { return transformed_.get(); }
  GdkPixbuf* get_reduced_transformed() const { return reduced_transformed_.get(); }

 private:
  class TransformationJob;
  class IsoSourceFetchJob;

  ZoomBuffer(Repaint repaint, std::shared_ptr<Photo> backing_photo, PixbufPtr preview_image);

  PixbufPtr preview_for(const ZoomState& zoom_state);
  static PixbufPtr view_projection(const ZoomState& zoom_state, GdkPixbuf* iso, GdkPixbuf* half);
  static PixbufPtr reduce(GdkPixbuf* image);
  void on_iso_source_fetched(IsoSourceFetchJob& job);
  void on_iso_transformed(TransformationJob& job);
  void on_demand_transformed(TransformationJob& job);
  void repaint();

  PixbufPtr iso_source_;
  PixbufPtr reduced_source_;
  PixbufPtr transformed_;
  PixbufPtr reduced_transformed_;
  PixbufPtr preview_;
  std::shared_ptr<Photo> backing_photo_;
  State state_ = State::NOTHING_REQUESTED;
  PixbufPtr demand_image_;
  ZoomState demand_zoom_state_;
  std::shared_ptr<TransformationJob> demand_job_;
  std::unique_ptr<Workers> workers_;
  Repaint repaint_;
  bool interactive_redraw_in_progress_ = false;
};
