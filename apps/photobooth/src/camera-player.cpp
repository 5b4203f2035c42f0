#include "apps/photobooth/src/camera-player.h"

#include <glib/gstdio.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include "common/log.h"

namespace Flarn::Widgets {

std::vector<CameraDevice> find_camera_devices() {
  std::vector<CameraDevice> result;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* l = devices; l; l = l->next) {
      auto device =
          std::shared_ptr<GstDevice>(GST_DEVICE(l->data), [](GstDevice* d) { gst_object_unref(d); });
      gchar* name = gst_device_get_display_name(device.get());
      result.push_back(
          {name ? name : "", [device] { return gst_device_create_element(device.get(), nullptr); }});
      g_free(name);
    }
    g_list_free(devices);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return result;
}

// One recording: appsrc ! videoconvert ! theoraenc ! oggmux ! filesink, fed from the camera's frames.
struct CameraPlayer::Recorder {
  std::string path;
  GstElement* pipeline = nullptr;
  GstElement* src = nullptr;
  guint watch = 0;
  GstClockTime first = GST_CLOCK_TIME_NONE, last = GST_CLOCK_TIME_NONE;
  bool caps_set = false;
  ~Recorder() {
    if (watch) g_source_remove(watch);
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(src);
      gst_object_unref(pipeline);
    }
  }
};

CameraPlayer::CameraPlayer(CameraDevice device) : device_(std::move(device)) {
  frame_dispatcher_.connect(sigc::mem_fun(*this, &CameraPlayer::on_frame_ready));
}

CameraPlayer::~CameraPlayer() {
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);  // joins the streaming threads
    if (bus_watch_) g_source_remove(bus_watch_);
    gst_object_unref(pipeline_);
  }
  recorder_.reset();
  closing_.clear();
  if (latest_) gst_sample_unref(latest_);
  if (filter_) gst_object_unref(filter_);
}

void CameraPlayer::set_filter(GstElement* filter) {
  if (filter_) gst_object_unref(filter_);
  filter_ = GST_ELEMENT(gst_object_ref_sink(filter));
}

void CameraPlayer::set_playing() {
  if (pipeline_) return;
  GstElement* source = device_.make_source ? device_.make_source() : nullptr;
  if (!source) {
    HLOG_WARNING("Cannot make the source of \"%s\".", device_.name.c_str());
    return;
  }
  pipeline_ = gst_pipeline_new("camera");
  GstElement* in = gst_element_factory_make("videoconvert", nullptr);
  GstElement* out = gst_element_factory_make("videoconvert", nullptr);
  sink_ = gst_element_factory_make("appsink", "sink");
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
  g_object_set(sink_, "caps", caps, "emit-signals", TRUE, "max-buffers", 1, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  g_signal_connect(sink_, "new-sample", G_CALLBACK(&CameraPlayer::on_new_sample), this);
  gst_bin_add_many(GST_BIN(pipeline_), source, in, out, sink_, nullptr);
  bool linked = gst_element_link(source, in);
  if (filter_) {
    gst_bin_add(GST_BIN(pipeline_), GST_ELEMENT(gst_object_ref(filter_)));
    linked = linked && gst_element_link_many(in, filter_, out, nullptr);
  } else {
    linked = linked && gst_element_link(in, out);
  }
  linked = linked && gst_element_link(out, sink_);
  GstBus* bus = gst_element_get_bus(pipeline_);
  bus_watch_ = gst_bus_add_watch(bus, &CameraPlayer::on_bus_message, this);
  gst_object_unref(bus);
  ready_ = linked && gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

gboolean CameraPlayer::on_bus_message(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    HLOG_WARNING("Camera error: %s", error ? error->message : "unknown");
    g_clear_error(&error);
    self->ready_ = false;
  }
  return G_SOURCE_CONTINUE;
}

// Streaming thread: keep the newest frame, feed a running recording, wake the main loop once.
GstFlowReturn CameraPlayer::on_new_sample(GstElement* sink, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_EOS;
  {
    std::lock_guard guard(self->lock_);
    if (auto& rec = self->recorder_) {
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstClockTime pts = GST_BUFFER_PTS(buffer);
      if (GST_CLOCK_TIME_IS_VALID(pts)) {
        if (!rec->caps_set) {
          gst_app_src_set_caps(GST_APP_SRC(rec->src), gst_sample_get_caps(sample));
          rec->caps_set = true;
        }
        if (!GST_CLOCK_TIME_IS_VALID(rec->first)) rec->first = pts;
        GstBuffer* copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = pts - rec->first;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        rec->last = pts + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
        gst_app_src_push_buffer(GST_APP_SRC(rec->src), copy);
      }
    }
    if (self->latest_) gst_sample_unref(self->latest_);
    self->latest_ = sample;
  }
  if (!self->frame_pending_.exchange(true)) self->frame_dispatcher_.emit();
  return GST_FLOW_OK;
}

void CameraPlayer::on_frame_ready() {
  frame_pending_ = false;
  GstSample* sample = nullptr;
  {
    std::lock_guard guard(lock_);
    if (latest_) sample = gst_sample_ref(latest_);
  }
  if (!sample) return;
  auto photos = std::move(pending_photos_);
  pending_photos_.clear();
  for (auto& path : photos) save_photo(sample, path);
  frame_.emit(sample);
  gst_sample_unref(sample);
}

void CameraPlayer::save_photo(GstSample* sample, const std::string& path) {
  GstCaps* jpeg = gst_caps_new_empty_simple("image/jpeg");
  GError* error = nullptr;
  GstSample* encoded = gst_video_convert_sample(sample, jpeg, 5 * GST_SECOND, &error);
  gst_caps_unref(jpeg);
  bool saved = false;
  if (encoded) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(encoded);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      saved = g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(map.data), map.size, &error);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(encoded);
  }
  if (saved) {
    photo_saved_.emit(path);
  } else {
    HLOG_WARNING("Saving photo \"%s\" failed: %s", path.c_str(), error ? error->message : "no frame");
    g_unlink(path.c_str());
    capture_failed_.emit(path);
  }
  g_clear_error(&error);
}

// The empty file holds the name until the frame is written, so a second photo in the same second
// gets a name of its own.
void CameraPlayer::take_photo(const std::string& path) {
  g_file_set_contents(path.c_str(), "", 0, nullptr);
  pending_photos_.push_back(path);
}

void CameraPlayer::start_video_recording(const std::string& path) {
  auto rec = std::make_shared<Recorder>();
  rec->path = path;
  GError* error = nullptr;
  rec->pipeline = gst_parse_launch(
      "appsrc name=src format=time is-live=true do-timestamp=false ! videoconvert ! theoraenc ! oggmux ! "
      "filesink name=file",
      &error);
  if (!rec->pipeline) {
    HLOG_WARNING("Cannot make the video writer: %s", error ? error->message : "unknown");
    g_clear_error(&error);
    capture_failed_.emit(path);
    return;
  }
  g_clear_error(&error);
  rec->src = gst_bin_get_by_name(GST_BIN(rec->pipeline), "src");
  GstElement* file = gst_bin_get_by_name(GST_BIN(rec->pipeline), "file");
  g_object_set(file, "location", path.c_str(), nullptr);
  gst_object_unref(file);
  if (gst_element_set_state(rec->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    HLOG_WARNING("Cannot start recording \"%s\".", path.c_str());
    capture_failed_.emit(path);
    return;
  }
  std::lock_guard guard(lock_);
  recorder_ = std::move(rec);
}

GstClockTime CameraPlayer::get_recorded_duration() const {
  std::lock_guard guard(lock_);
  if (!recorder_ || !GST_CLOCK_TIME_IS_VALID(recorder_->first)) return 0;
  return recorder_->last - recorder_->first;
}

// The writer closes its file on end of stream; the recorder lives until then.
void CameraPlayer::stop_video_recording() {
  std::shared_ptr<Recorder> rec;
  {
    std::lock_guard guard(lock_);
    rec = std::move(recorder_);
  }
  if (!rec) return;
  Recorder* raw = rec.get();
  closing_.push_back(rec);
  struct Watch {
    CameraPlayer* self;
    Recorder* rec;
  };
  GstBus* bus = gst_element_get_bus(rec->pipeline);
  rec->watch = gst_bus_add_watch_full(
      bus, G_PRIORITY_DEFAULT,
      [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        auto type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return G_SOURCE_CONTINUE;
        if (type == GST_MESSAGE_ERROR) HLOG_WARNING("Recording \"%s\" failed.", w->rec->path.c_str());
        w->rec->watch = 0;
        w->self->finish_recorder(w->rec);
        return G_SOURCE_REMOVE;
      },
      new Watch{this, raw}, [](gpointer data) { delete static_cast<Watch*>(data); });
  gst_object_unref(bus);
  gst_app_src_end_of_stream(GST_APP_SRC(rec->src));
}

void CameraPlayer::finish_recorder(Recorder* recorder) {
  for (auto it = closing_.begin(); it != closing_.end(); ++it) {
    if (it->get() != recorder) continue;
    auto rec = std::move(*it);
    closing_.erase(it);
    std::string path = rec->path;
    rec.reset();  // sets the writer to NULL: the file is closed
    video_saved_.emit(path);
    return;
  }
}

}  // namespace Flarn::Widgets
