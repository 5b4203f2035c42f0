#include "apps/photobooth/src/camera-player.h"

#include <glib/gi18n-lib.h>
#include <glibmm/error.h>
#include <gst/pbutils/encoding-profile.h>

#include <utility>

#include "common/log.h"

namespace Flarn::Widgets {

CameraDevice wrap_camera_device(ClutterGstCameraDevice* device) {
  const gchar* name = clutter_gst_camera_device_get_name(device);
  return {name ? name : "", std::shared_ptr<ClutterGstCameraDevice>(
                                CLUTTER_GST_CAMERA_DEVICE(g_object_ref(device)), g_object_unref)};
}

std::vector<CameraDevice> find_camera_devices() {
  std::vector<CameraDevice> result;
  // Not owned: the manager lives as long as the process.
  ClutterGstCameraManager* manager = clutter_gst_camera_manager_get_default();
  const GPtrArray* devices = manager ? clutter_gst_camera_manager_get_camera_devices(manager) : nullptr;
  for (guint i = 0; devices && i < devices->len; ++i)
    result.push_back(wrap_camera_device(CLUTTER_GST_CAMERA_DEVICE(g_ptr_array_index(devices, i))));
  return result;
}

namespace {

// Posted by the recording's stream when it ended unasked.
constexpr const char* kStreamEnded = "flarn-recording-stream-ended";
// Posted by the picture's stream when it ended: the camera stopped.
constexpr const char* kPictureEnded = "flarn-picture-stream-ended";

// Signal handlers of the player are called from C: nothing thrown by a listener may pass them.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("file %s: line %d: uncaught error: %s (%s, %d)", __FILE__, __LINE__, e.what().c_str(),
                  g_quark_to_string(e.domain()), e.code());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("file %s: line %d: uncaught error: %s", __FILE__, __LINE__, e.what());
  }
}

// The player records sound beside the picture; without a microphone its recording fails and leaves
// an unreadable file, so it records the picture alone, in the same container.
bool has_audio_source() {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  bool found = devices != nullptr;
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  return found;
}

GstEncodingProfile* video_only_profile() {
  GstCaps* ogg = gst_caps_from_string("application/ogg");
  GstCaps* theora = gst_caps_from_string("video/x-theora");
  GstEncodingContainerProfile* container = gst_encoding_container_profile_new("ogg", nullptr, ogg, nullptr);
  gst_encoding_container_profile_add_profile(
      container, GST_ENCODING_PROFILE(gst_encoding_video_profile_new(theora, nullptr, nullptr, 0)));
  gst_caps_unref(ogg);
  gst_caps_unref(theora);
  return GST_ENCODING_PROFILE(container);
}

// Starting a recording renegotiates the camera's stream with the recording's branch. Were the
// picture's format to change then, its sink would be handed a frame of the old format under the new
// caps, fail, and end the whole stream, and the camera bin aborts the process when the recording's
// stream ends unasked. So the picture keeps the one format its sink draws directly, and the
// recording gets a converter of its own to take it.
void keep_the_picture_format(GstElement* pipeline) {
  GstCaps* caps = nullptr;
  g_object_get(pipeline, "viewfinder-caps", &caps, nullptr);
  GstCaps* pinned = caps && !gst_caps_is_any(caps) && !gst_caps_is_empty(caps)
                        ? gst_caps_copy(caps)
                        : gst_caps_new_empty_simple("video/x-raw");
  if (caps) gst_caps_unref(caps);
  gst_caps_set_simple(pinned, "format", G_TYPE_STRING, "BGRA", nullptr);
  g_object_set(pipeline, "viewfinder-caps", pinned, nullptr);
  gst_caps_unref(pinned);
  GstElement* filter = nullptr;
  g_object_get(pipeline, "video-filter", &filter, nullptr);
  if (filter)
    gst_object_unref(filter);
  else if (GstElement* convert = gst_element_factory_make("videoconvert", "flarn-recording-convert")) {
    // The camera bin takes a reference of its own and sinks none: the floating one is ours to drop.
    gst_object_ref_sink(convert);
    g_object_set(pipeline, "video-filter", convert, nullptr);
    gst_object_unref(convert);
  }
}

}  // namespace

CameraPlayer::CameraPlayer(CameraDevice device) : device_(std::move(device)) { make_camera(); }

CameraPlayer::~CameraPlayer() {
  if (restart_) g_source_remove(restart_);
  drop_camera();
}

void CameraPlayer::make_camera() {
  camera_ = clutter_gst_camera_new();
  if (device_.device) clutter_gst_camera_set_camera_device(camera_, device_.device.get());
  if (!has_audio_source()) {
    GstEncodingProfile* profile = video_only_profile();
    clutter_gst_camera_set_video_profile(camera_, profile);
    gst_encoding_profile_unref(profile);
  }
  g_signal_connect(camera_, "photo-saved", G_CALLBACK(&CameraPlayer::on_photo_saved), this);
  g_signal_connect(camera_, "video-saved", G_CALLBACK(&CameraPlayer::on_video_saved), this);
  g_signal_connect(camera_, "error", G_CALLBACK(&CameraPlayer::on_error), this);
  // The player only logs a failed write, and its capture branch stays broken after it; the bus says
  // which file failed.
  if (GstElement* pipeline = clutter_gst_player_get_pipeline(get_player())) {
    keep_the_picture_format(pipeline);
    bus_ = gst_element_get_bus(pipeline);
    gst_bus_add_signal_watch(bus_);
    g_signal_connect(bus_, "message::error", G_CALLBACK(&CameraPlayer::on_bus_error), this);
    g_signal_connect(bus_, "message::application", G_CALLBACK(&CameraPlayer::on_bus_application), this);
  }
  install_filter();
  watch_picture_stream();
}

// A camera whose stream ends (its source was unplugged, or ran out) leaves the last frame drawn as if it
// were live; its end is seen where the picture leaves the camera.
void CameraPlayer::watch_picture_stream() {
  GstElement* pipeline = clutter_gst_player_get_pipeline(get_player());
  GstElement* source = nullptr;
  if (pipeline && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "camera-source"))
    g_object_get(pipeline, "camera-source", &source, nullptr);
  if (GstPad* pad = source ? gst_element_get_static_pad(source, "vfsrc") : nullptr) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &CameraPlayer::on_picture_event, nullptr,
                      nullptr);
    gst_object_unref(pad);
  } else {
    HLOG_WARNING("The camera picture's stream was not found");
  }
  if (source) gst_object_unref(source);
}

GstPadProbeReturn CameraPlayer::on_picture_event(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
  if (GstElement* element = GST_ELEMENT(gst_pad_get_parent(pad))) {
    gst_element_post_message(
        element, gst_message_new_application(GST_OBJECT(element), gst_structure_new_empty(kPictureEnded)));
    gst_object_unref(element);
  }
  return GST_PAD_PROBE_OK;
}

void CameraPlayer::drop_camera() {
  g_signal_handlers_disconnect_by_data(camera_, this);
  if (bus_) {
    g_signal_handlers_disconnect_by_data(bus_, this);
    gst_bus_remove_signal_watch(bus_);
    gst_object_unref(bus_);
    bus_ = nullptr;
  }
  // Stopping joins the streaming threads, so the probes never run on a dead player.
  clutter_gst_player_set_playing(get_player(), FALSE);
  if (GstElement* pipeline = clutter_gst_player_get_pipeline(get_player()))
    gst_element_set_state(pipeline, GST_STATE_NULL);
  g_object_unref(camera_);
  camera_ = nullptr;
  started_ = false;
  watching_ = false;
}

void CameraPlayer::set_filter(std::function<GstElement*()> make) {
  make_filter_ = std::move(make);
  install_filter();
}

void CameraPlayer::install_filter() {
  GstElement* filter = make_filter_ ? make_filter_() : nullptr;
  if (!filter) return;
  gst_object_ref_sink(filter);
  clutter_gst_camera_set_filter(camera_, filter);
  gst_object_unref(filter);
}

void CameraPlayer::set_playing() {
  clutter_gst_player_set_playing(get_player(), TRUE);
  // A device that cannot be opened fails the start at once and leaves the pipeline stopped, while
  // the player still says it is ready.
  GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  GstElement* pipeline = clutter_gst_player_get_pipeline(get_player());
  GstStateChangeReturn result =
      pipeline ? gst_element_get_state(pipeline, &state, &pending, 0) : GST_STATE_CHANGE_FAILURE;
  started_ =
      result != GST_STATE_CHANGE_FAILURE && (state == GST_STATE_PLAYING || pending == GST_STATE_PLAYING);
}

bool CameraPlayer::is_ready_for_capture() const {
  return started_ && !restart_ && clutter_gst_camera_is_ready_for_capture(camera_);
}

bool CameraPlayer::is_recording_video() const { return clutter_gst_camera_is_recording_video(camera_); }

void CameraPlayer::take_photo(const std::string& path) {
  if (clutter_gst_camera_take_photo(camera_, path.c_str())) photos_.push_back(path);
}

void CameraPlayer::start_video_recording(const std::string& path) {
  watch_recorded_stream();
  stopping_ = false;
  first_recorded_ = GST_CLOCK_TIME_NONE;
  last_recorded_ = GST_CLOCK_TIME_NONE;
  if (clutter_gst_camera_start_video_recording(camera_, path.c_str())) video_ = path;
}

void CameraPlayer::stop_video_recording() {
  stopping_ = true;
  clutter_gst_camera_stop_video_recording(camera_);
}

// The camera source's video pad carries buffers only while a recording runs; their times tell how
// much stream the file gets (the recording starts some frames after it is asked for).
void CameraPlayer::watch_recorded_stream() {
  if (watching_) return;
  GstElement* pipeline = clutter_gst_player_get_pipeline(get_player());
  GstElement* source = nullptr;
  if (pipeline && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "camera-source"))
    g_object_get(pipeline, "camera-source", &source, nullptr);
  if (!source) return;
  if (GstPad* pad = gst_element_get_static_pad(source, "vidsrc")) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &CameraPlayer::on_recorded_buffer, this, nullptr);
    gst_object_unref(pad);
    watching_ = true;
  }
  gst_object_unref(source);
  // The end of the recording's stream, seen where the file is written, so that it covers whatever
  // element of the branch ends it.
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "videobin-filesink");
  if (GstPad* pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &CameraPlayer::on_recorded_event, this,
                      nullptr);
    gst_object_unref(pad);
  } else {
    HLOG_WARNING("The recording's file sink was not found");
  }
  if (sink) gst_object_unref(sink);
}

// The camera bin aborts the process when its recording's stream ends without a stop having been asked
// for (the camera went away, an element of the stream failed). Such an end is kept from it and
// reported as a failed recording; the player is replaced afterwards.
GstPadProbeReturn CameraPlayer::on_recorded_event(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS || self->stopping_)
    return GST_PAD_PROBE_OK;
  if (GstElement* element = GST_ELEMENT(gst_pad_get_parent(pad))) {
    gst_element_post_message(
        element, gst_message_new_application(GST_OBJECT(element), gst_structure_new_empty(kStreamEnded)));
    gst_object_unref(element);
  }
  return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn CameraPlayer::on_recorded_buffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstClockTime pts = GST_BUFFER_PTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(pts)) return GST_PAD_PROBE_OK;
  GstClockTime none = GST_CLOCK_TIME_NONE;
  self->first_recorded_.compare_exchange_strong(none, pts);
  self->last_recorded_ = pts + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
  return GST_PAD_PROBE_OK;
}

GstClockTime CameraPlayer::get_recorded_duration() const {
  GstClockTime first = first_recorded_, last = last_recorded_;
  if (!is_recording_video() || !GST_CLOCK_TIME_IS_VALID(first) || !GST_CLOCK_TIME_IS_VALID(last)) return 0;
  return last > first ? last - first : 0;
}

void CameraPlayer::on_photo_saved(ClutterGstCamera*, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  if (self->photos_.empty()) return;
  std::string path = std::move(self->photos_.front());
  self->photos_.pop_front();
  guarded([&] { self->photo_saved_.emit(path); });
}

void CameraPlayer::on_video_saved(ClutterGstCamera*, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  std::string path = std::exchange(self->video_, {});
  if (!path.empty()) guarded([&] { self->video_saved_.emit(path); });
}

namespace {

// Whether `object` belongs to the player's photo or video branch: the elements of a branch are named
// after it ("imagebin-filesink"), or lie inside its bin.
bool inside(GstObject* object, const std::string& branch) {
  for (GstObject* o = object; o; o = GST_OBJECT_PARENT(o)) {
    std::string name = GST_OBJECT_NAME(o) ? GST_OBJECT_NAME(o) : "";
    if (name == branch || name.rfind(branch + "-", 0) == 0) return true;
  }
  return false;
}

}  // namespace

void CameraPlayer::report_failure(bool is_video, const std::string& path, const std::string& reason) {
  HLOG_WARNING("Could not save %s: %s", path.c_str(), reason.c_str());
  gchar* text = g_strdup_printf(
      is_video ? _("The video could not be saved: %s") : _("The photo could not be saved: %s"),
      reason.c_str());
  Glib::ustring message = text;
  g_free(text);
  guarded([&] { capture_failed_.emit(is_video, message); });
}

void CameraPlayer::on_bus_error(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  bool photo = inside(GST_MESSAGE_SRC(message), "imagebin") && !self->photos_.empty();
  // Whatever fails while a recording runs (the camera itself, too) ends the recording.
  bool video = !photo && !self->video_.empty() && !inside(GST_MESSAGE_SRC(message), "imagebin");
  // Outside the capture branches it is the camera itself (a device gone, a driver failing): the
  // picture stops.
  bool camera = !photo && !video && !inside(GST_MESSAGE_SRC(message), "imagebin") &&
                !inside(GST_MESSAGE_SRC(message), "videobin");
  if (!photo && !video && !camera) return;
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string reason = error ? error->message : "";
  g_clear_error(&error);
  if (camera)
    self->lose_camera(reason);
  else
    self->fail_capture(video, reason);
}

void CameraPlayer::on_bus_application(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  const GstStructure* structure = gst_message_get_structure(message);
  if (!structure) return;
  if (gst_structure_has_name(structure, kStreamEnded)) {
    self->fail_capture(true, _("The camera stopped sending pictures"));
  } else if (gst_structure_has_name(structure, kPictureEnded)) {
    // The recording's own end may come second; either tells that the recording failed.
    if (!self->video_.empty())
      self->fail_capture(true, _("The camera stopped sending pictures"));
    else
      self->lose_camera("");
  }
}

void CameraPlayer::lose_camera(const std::string& reason) {
  // A player that is not running, or is about to be replaced, has already been dealt with: its start's
  // own errors come here after the start failed.
  if (!started_ || restart_) return;
  HLOG_WARNING("The camera stopped: %s", reason.c_str());
  Glib::ustring message = _("The camera stopped sending pictures");
  if (!photos_.empty()) fail_capture(false, message);
  schedule_restart(0);
  lost_ = true;
  if (!reason.empty()) message += ": " + reason;
  guarded([&] { camera_lost_.emit(message); });
}

void CameraPlayer::schedule_restart(guint delay) {
  if (restart_) return;
  restart_ =
      delay ? g_timeout_add(delay, &CameraPlayer::restart, this) : g_idle_add(&CameraPlayer::restart, this);
}

void CameraPlayer::fail_capture(bool is_video, const std::string& reason) {
  std::string path;
  if (!is_video && !photos_.empty()) {
    path = std::move(photos_.front());
    photos_.pop_front();
  } else if (is_video) {
    path = std::exchange(video_, {});
  }
  if (path.empty()) return;
  // After the player's own handlers: it takes photos and records again once replaced.
  schedule_restart(0);
  report_failure(is_video, path, reason);
}

// A camera bin whose capture failed keeps the capture's state (a recording that never ends, a branch
// that stays broken) across state changes, so the player is not reused: a new one takes its place.
gboolean CameraPlayer::restart(gpointer data) {
  auto* self = static_cast<CameraPlayer*>(data);
  self->restart_ = 0;
  self->photos_.clear();
  self->video_.clear();
  self->drop_camera();
  self->make_camera();
  self->set_playing();
  guarded([&] { self->player_replaced_.emit(); });
  if (!self->started_) {
    // The camera is gone (unplugged, or held by another program): it is tried again until it is back,
    // said once.
    self->schedule_restart(self->retry_interval_);
    if (!std::exchange(self->lost_, true)) {
      HLOG_WARNING("The camera %s does not start; trying again", self->device_.name.c_str());
      guarded([&] { self->camera_lost_.emit(_("The camera stopped sending pictures")); });
    }
  } else if (std::exchange(self->lost_, false)) {
    guarded([&] { self->camera_back_.emit(); });
  }
  return G_SOURCE_REMOVE;
}

void CameraPlayer::on_error(ClutterGstPlayer*, GError* error, gpointer) {
  HLOG_WARNING("Camera error: %s", error ? error->message : "unknown");
}

}  // namespace Flarn::Widgets
