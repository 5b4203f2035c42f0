/*
 * Serves each requested view by cutting a rectangle out of an image in memory and scaling it to
 * display size. The first request queues a fetch of the full-size photo, whose arrival queues the
 * colour adjustment of the whole image; until that is done, a view at a new zoom is adjusted on
 * its own as a small demand job. The state only moves forward, and requests read it to choose
 * their image. Workers hand results over through their job, and the completion handlers store them
 * in the buffer. Jobs own the buffer while their callbacks hold it weakly.
 */
#include "photos/pages/photo/zoom-buffer.h"

#include <glibmm/error.h>

#include <algorithm>
#include <set>

#include "common/log.h"
#include "photos/photo/photo.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

namespace {
// Every buffer alive, for the end of the program (main loop only).
std::set<ZoomBuffer*>& live_buffers() {
  // Allocated once and never freed, so a buffer destroyed late in program exit can still erase
  // itself from the set.
  static auto* buffers = new std::set<ZoomBuffer*>;
  return *buffers;
}

// Widened to long before multiplying, and strictly greater: 2049 x 1024 = 2098176 is over the
// limit of 2097152, while 2048 x 1024 equals it and is not.
bool over_threshold(GdkPixbuf* image) {
  return long(gdk_pixbuf_get_width(image)) * gdk_pixbuf_get_height(image) > ZoomBuffer::REDUCED_PIXEL_THRESHOLD;
}

// The sub-image at (x, y) of at least one pixel each way, kept inside the image, scaled bilinearly.
PixbufPtr cut_and_scale(GdkPixbuf* image, GdkRectangle p, int width, int height) {
  const int iw = gdk_pixbuf_get_width(image), ih = gdk_pixbuf_get_height(image);
  p.width = std::max(p.width, 1);
  p.height = std::max(p.height, 1);
  // The origin is clamped before the size is trimmed, so at least one pixel is left to cut. In an
  // image 100 wide, x = 120 and width = 30 become x = 99 and width = 1.
  p.x = std::clamp(p.x, 0, std::max(iw - 1, 0));
  p.y = std::clamp(p.y, 0, std::max(ih - 1, 0));
  p.width = std::min(p.width, iw - p.x);
  p.height = std::min(p.height, ih - p.y);
  // The sub-pixbuf shares the image's pixels; the scaling below allocates new ones, so callers may
  // draw on the result without changing the source.
  PixbufPtr sub = PixbufPtr::adopt(gdk_pixbuf_new_subpixbuf(image, p.x, p.y, p.width, p.height));
  return PixbufPtr::adopt(gdk_pixbuf_scale_simple(sub.get(), std::max(width, 1), std::max(height, 1),
                                                  GDK_INTERP_BILINEAR));
}
}  // namespace

// Applies the photo's colour adjustments to an image. The input is never changed after the job is
// made, so the result is allocated on the worker rather than copied on the main loop; without
// adjustments to apply the input itself is the result.
class ZoomBuffer::TransformationJob : public BackgroundJob {
 public:
  // Created with a cancellable of its own, so that a demand job can be stopped once its view is no
  // longer wanted.
  TransformationJob(std::shared_ptr<ZoomBuffer> owner, PixbufPtr to_transform,
                    std::shared_ptr<PixelTransformer> transformer, Callback done)
      : BackgroundJob(std::move(owner), std::move(done), Gio::Cancellable::create()),
        to_transform_(std::move(to_transform)), transformer_(std::move(transformer)) {}

  void execute() override {
    if (!transformer_ || transformer_->get_optimized_transformations().empty()) {
      // Hands back the same pixbuf, not a copy; on_iso_transformed compares the pointers to
      // recognise this case.
      transformed = to_transform_;
      return;
    }
    // The copy serves as a destination of the same size and format; the transformer reads from the
    // untouched input.
    transformed = PixbufPtr::adopt(gdk_pixbuf_copy(to_transform_.get()));
    transformer_->transform_to_other_pixbuf(to_transform_.get(), transformed.get(), get_cancellable());
  }

  PixbufPtr transformed;

 private:
  PixbufPtr to_transform_;
  std::shared_ptr<PixelTransformer> transformer_;
};

// The photo at full size with every step but the colour adjustments.
class ZoomBuffer::IsoSourceFetchJob : public BackgroundJob {
 public:
  IsoSourceFetchJob(std::shared_ptr<ZoomBuffer> owner, std::shared_ptr<Photo> to_fetch, Callback done)
      : BackgroundJob(std::move(owner), std::move(done)), to_fetch_(std::move(to_fetch)) {}

  // Runs on a worker. A Glib::Error ends here and leaves `fetched` empty, which
  // on_iso_source_fetched takes as the sign of failure.
  void execute() override {
    try {
      fetched = to_fetch_->get_pixbuf_with_options(Scaling::for_original(), PHOTO_EXCEPTION_ADJUST,
                                                   BackingFetchMode::BASELINE);
    } catch (const Glib::Error&) {
      HLOG_CRITICAL("IsoSourceFetchJob: execute( ): can't get pixbuf from backing photo");
    }
  }

  PixbufPtr fetched;

 private:
  std::shared_ptr<Photo> to_fetch_;
};

std::shared_ptr<ZoomBuffer> ZoomBuffer::create(Repaint repaint, std::shared_ptr<Photo> backing_photo,
                                               PixbufPtr preview_image) {
  if (!backing_photo) {
    HLOG_CRITICAL("zoom_buffer_construct: assertion 'backing_photo != NULL' failed");
    return nullptr;
  }
  if (!preview_image) {
    HLOG_CRITICAL("zoom_buffer_construct: assertion 'preview_image != NULL' failed");
    return nullptr;
  }
  // The constructor is private, which rules out make_shared. The buffer must be owned by a
  // shared_ptr before its first request, because preview_for calls shared_from_this.
  return std::shared_ptr<ZoomBuffer>(new ZoomBuffer(std::move(repaint), std::move(backing_photo),
                                                    std::move(preview_image)));
}

ZoomBuffer::ZoomBuffer(Repaint repaint, std::shared_ptr<Photo> backing_photo, PixbufPtr preview_image)
    : preview_(std::move(preview_image)), backing_photo_(std::move(backing_photo)),
      workers_(std::make_unique<Workers>(2, false)), repaint_(std::move(repaint)) {
  live_buffers().insert(this);
}

void ZoomBuffer::terminate_all() {
  for (ZoomBuffer* buffer : live_buffers()) buffer->workers_->shutdown();
}

ZoomBuffer::~ZoomBuffer() {
  live_buffers().erase(this);
  // Jobs hold the buffer as owner, so none is left queued by now.
  if (demand_job_) demand_job_->cancel();
}

void ZoomBuffer::repaint() {
  if (repaint_) repaint_();
}

PixbufPtr ZoomBuffer::reduce(GdkPixbuf* image) {
  // Integer division rounds odd sizes down: 2049 x 1024 becomes 1024 x 512.
  return PixbufPtr::adopt(gdk_pixbuf_scale_simple(image, gdk_pixbuf_get_width(image) / 2,
                                                  gdk_pixbuf_get_height(image) / 2, GDK_INTERP_BILINEAR));
}

PixbufPtr ZoomBuffer::preview_for(const ZoomState& zoom_state) {
  // Only the first request gets in here, since the state changes at once. Nothing sets it back, so
  // after a failed fetch the views go on coming from the preview.
  if (state_ == State::NOTHING_REQUESTED) {
    std::weak_ptr<ZoomBuffer> weak = weak_from_this();
    auto job = std::make_shared<IsoSourceFetchJob>(shared_from_this(), backing_photo_, [weak](BackgroundJob& done) {
      if (auto self = weak.lock()) self->on_iso_source_fetched(static_cast<IsoSourceFetchJob&>(done));
    });
    workers_->enqueue(job);
    state_ = State::FETCH_QUEUED;
  }
  // `r` gives the size of the result on screen, `p` the matching piece of the preview, which is
  // stretched or shrunk to fit.
  GdkRectangle r = zoom_state.get_viewing_rectangle_wrt_content();
  GdkRectangle p = zoom_state.get_viewing_rectangle_projection(preview_.get());
  return cut_and_scale(preview_.get(), p, r.width, r.height);
}

PixbufPtr ZoomBuffer::view_projection(const ZoomState& zoom_state, GdkPixbuf* iso, GdkPixbuf* half) {
  GdkRectangle r = zoom_state.get_viewing_rectangle_wrt_content();
  GdkRectangle p = zoom_state.get_viewing_rectangle_projection(iso);
  GdkPixbuf* sample = iso;
  // Below one half the half-size copy still has enough pixels, and there are fewer to scale. At
  // factor 0.4 a piece {200, 100, 800, 600} of the full image is read as {100, 50, 400, 300} of
  // the copy. Exactly 0.5 uses the full image, as does a missing copy.
  if (half && zoom_state.get_zoom_factor() < 0.5) {
    sample = half;
    p = {p.x / 2, p.y / 2, p.width / 2, p.height / 2};
  }
  PixbufPtr zoomed = cut_and_scale(sample, p, r.width, r.height);
  if (!zoomed) g_error("ZoomBuffer: assertion 'zoomed != null' failed");
  return zoomed;
}

PixbufPtr ZoomBuffer::get_zoom_preview_image(const ZoomState& zoom_state) {
  // Keeps on_iso_source_fetched from asking for a repaint in the middle of a gesture; the next
  // get_zoomed_image clears the flag.
  interactive_redraw_in_progress_ = true;
  return preview_for(zoom_state);
}

PixbufPtr ZoomBuffer::get_zoomed_image(const ZoomState& z) {
  interactive_redraw_in_progress_ = false;
  // At interpolation factor 0, the fit-size view, the preview is used in every state, though the
  // request still starts the fetch if none was made.
  if (z.get_interpolation_factor() == 0.0) return preview_for(z);
  switch (state_) {
    case State::NOTHING_REQUESTED:
    case State::FETCH_QUEUED:
      return preview_for(z);
    case State::TRANSFORMED_READY:
      return view_projection(z, transformed_.get(), reduced_transformed_.get());
    case State::SOURCE_READY:
      break;
  }
  if (demand_image_ && z.equals(demand_zoom_state_)) return demand_image_;
  if (demand_image_ && z.get_zoom_factor() == demand_zoom_state_.get_zoom_factor()) {
    // Panned only: the overlap of the last sharp rendering goes over the preview.
    PixbufPtr image = preview_for(z);
    // preview_for returned a new pixbuf, so pasting leaves the preview itself untouched. No job is
    // queued for a pan and demand_zoom_state_ stays as it is, so further pans are measured against
    // the same sharp view.
    paste_overlap(demand_image_.get(), demand_zoom_state_.get_viewing_rectangle_wrt_content(), image.get(),
                  z.get_viewing_rectangle_wrt_content());
    return image;
  }
  // This view is already being rendered, so repeated repaints do not restart the work.
  if (demand_job_ && z.equals(demand_zoom_state_)) return preview_for(z);
  if (demand_job_) {
    // Cancelling may come too late to stop the job; dropping the pointer makes
    // on_demand_transformed ignore its result.
    demand_job_->cancel();
    demand_job_.reset();
  }
  // Cut and scaled first, adjusted afterwards, so the job only works on the pixels of the view
  // instead of the whole photo.
  PixbufPtr view = view_projection(z, iso_source_.get(), reduced_source_.get());
  std::weak_ptr<ZoomBuffer> weak = weak_from_this();
  demand_job_ = std::make_shared<TransformationJob>(shared_from_this(), view, backing_photo_->get_pixel_transformer(),
                                                    [weak](BackgroundJob& done) {
                                                      if (auto self = weak.lock())
                                                        self->on_demand_transformed(static_cast<TransformationJob&>(done));
                                                    });
  demand_zoom_state_ = z;
  workers_->enqueue(demand_job_);
  return preview_for(z);
}

void ZoomBuffer::paste_overlap(GdkPixbuf* demand, GdkRectangle o, GdkPixbuf* image, GdkRectangle n) {
  // A clamped view can leave either image smaller than its rectangle.
  o.width = std::min(o.width, gdk_pixbuf_get_width(demand));
  o.height = std::min(o.height, gdk_pixbuf_get_height(demand));
  n.width = std::min(n.width, gdk_pixbuf_get_width(image));
  n.height = std::min(n.height, gdk_pixbuf_get_height(image));
  // Source edges are relative to the old view, destination edges to the new one. Old {100, 100,
  // 40, 30} and new {110, 105, 40, 30} give a source from (10, 5) to (40, 30), so 30 x 25 pixels
  // go to (0, 0). With the new view at (90, 95), the same amount goes from (0, 0) to (10, 5).
  const int src_left = std::clamp(n.x - o.x, 0, o.width);
  const int src_top = std::clamp(n.y - o.y, 0, o.height);
  const int src_right = std::clamp(n.x + n.width - o.x, 0, o.width);
  const int src_bottom = std::clamp(n.y + n.height - o.y, 0, o.height);
  const int dest_left = std::clamp(o.x - n.x, 0, n.width);
  const int dest_top = std::clamp(o.y - n.y, 0, n.height);
  const int width = std::clamp(dest_left + src_right - src_left, 0, n.width) - dest_left;
  const int height = std::clamp(dest_top + src_bottom - src_top, 0, n.height) - dest_top;
  // Views that do not meet end up with zero here: moved right by the full 40, both source edges
  // clamp to 40.
  if (width > 0 && height > 0)
    gdk_pixbuf_copy_area(demand, src_left, src_top, width, height, image, dest_left, dest_top);
}

void ZoomBuffer::on_iso_source_fetched(IsoSourceFetchJob& job) {
  if (!job.fetched) {
    HLOG_CRITICAL("ZoomBuffer: iso_source_fetch_complete( ): fetch job has null image member");
    return;
  }
  iso_source_ = job.fetched;
  if (over_threshold(iso_source_.get())) reduced_source_ = reduce(iso_source_.get());
  // Set before the repaint, because the page may request a view from inside that call and must
  // find the new source. Its demand job is then also enqueued ahead of the adjustment of the whole
  // photo.
  state_ = State::SOURCE_READY;
  if (!interactive_redraw_in_progress_) repaint();
  std::weak_ptr<ZoomBuffer> weak = weak_from_this();
  workers_->enqueue(std::make_shared<TransformationJob>(
      shared_from_this(), iso_source_, backing_photo_->get_pixel_transformer(), [weak](BackgroundJob& done) {
        if (auto self = weak.lock()) self->on_iso_transformed(static_cast<TransformationJob&>(done));
      }));
}

void ZoomBuffer::on_iso_transformed(TransformationJob& job) {
  // On failure the state stays SOURCE_READY, and views continue to be adjusted on demand.
  if (!job.transformed) {
    HLOG_CRITICAL("ZoomBuffer: on_iso_transformation_complete( ): completed job has null image");
    return;
  }
  transformed_ = job.transformed;
  // Same pixbuf means nothing was adjusted, so the existing half-size copy is shared instead of
  // scaled again.
  if (transformed_.get() == iso_source_.get())
    reduced_transformed_ = reduced_source_;
  else if (over_threshold(transformed_.get()))
    reduced_transformed_ = reduce(transformed_.get());
  state_ = State::TRANSFORMED_READY;
  // The sharp renderings are of no use from now on.
  demand_image_ = {};
  if (demand_job_) demand_job_->cancel();
  demand_job_.reset();
}

void ZoomBuffer::on_demand_transformed(TransformationJob& job) {
  // A job that was replaced or dropped can still complete; only the current one may store its
  // image.
  if (&job != demand_job_.get()) return;
  if (!job.transformed) {
    HLOG_CRITICAL("ZoomBuffer: on_demand_transform_complete( ): completed job has null image");
    return;
  }
  // Stored before the repaint, so that the request it triggers finds the sharp image.
  demand_image_ = job.transformed;
  demand_job_.reset();
  repaint();
}

void ZoomBuffer::flush_demand_cache(const std::optional<ZoomState>& zoom_state) {
  demand_image_ = {};
  // The returned image is discarded; the call is made for the work it may queue.
  if (zoom_state) get_zoomed_image(*zoom_state);
}

void ZoomBuffer::update_preview_image(PixbufPtr preview_image) {
  // An empty image is refused here as in create, so preview_for can rely on having one; the old
  // preview stays.
  if (!preview_image) {
    HLOG_CRITICAL("zoom_buffer_update_preview_image: assertion 'preview_image != NULL' failed");
    return;
  }
  preview_ = std::move(preview_image);
}
