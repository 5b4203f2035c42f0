#pragma once
// The live camera graph: a source, a filter slot, frames for the view, photos and video recordings.
// source ! videoconvert ! [filter] ! videoconvert ! RGB appsink; photos encode the next frame to JPEG,
// recordings feed the frames to a Theora/Ogg writer of their own.
#include <glibmm/dispatcher.h>
#include <gst/gst.h>
#include <sigc++/signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Flarn::Widgets {

// One video device: its name, and how to make its source element (floating ref).
struct CameraDevice {
  std::string name;
  std::function<GstElement*()> make_source;
};

// The system's video sources through GStreamer's device monitor. Safe on any thread.
std::vector<CameraDevice> find_camera_devices();

class CameraPlayer {
 public:
  explicit CameraPlayer(CameraDevice device);
  virtual ~CameraPlayer();
  CameraPlayer(const CameraPlayer&) = delete;
  CameraPlayer& operator=(const CameraPlayer&) = delete;

  const CameraDevice& get_device() const { return device_; }
  // Installs the element between the source and the view (takes a reference); before playing.
  void set_filter(GstElement* filter);
  void set_playing();
  bool is_ready_for_capture() const { return ready_; }
  bool is_recording_video() const { return recorder_ != nullptr; }
  // The photo is the next frame, written when it arrives.
  void take_photo(const std::string& path);
  void start_video_recording(const std::string& path);
  void stop_video_recording();
  // Stream time covered by the running recording, in nanoseconds (0 when none).
  GstClockTime get_recorded_duration() const;

  // On the main loop: a new frame (RGB), a photo written, a recording closed; a failure of either.
  sigc::signal<void(GstSample*)>& signal_frame() { return frame_; }
  sigc::signal<void(const std::string&)>& signal_photo_saved() { return photo_saved_; }
  sigc::signal<void(const std::string&)>& signal_video_saved() { return video_saved_; }
  sigc::signal<void(const std::string&)>& signal_capture_failed() { return capture_failed_; }

 private:
  struct Recorder;
  static GstFlowReturn on_new_sample(GstElement* sink, gpointer self);
  static gboolean on_bus_message(GstBus*, GstMessage* message, gpointer self);
  void on_frame_ready();
  void save_photo(GstSample* sample, const std::string& path);
  void finish_recorder(Recorder* recorder);

  CameraDevice device_;
  GstElement* pipeline_ = nullptr;
  GstElement* filter_ = nullptr;
  GstElement* sink_ = nullptr;
  guint bus_watch_ = 0;
  bool ready_ = false;
  std::vector<std::string> pending_photos_;

  mutable std::mutex lock_;  // guards latest_ and the running recorder's feed
  GstSample* latest_ = nullptr;
  std::shared_ptr<Recorder> recorder_;
  std::vector<std::shared_ptr<Recorder>> closing_;
  std::atomic<bool> frame_pending_{false};
  Glib::Dispatcher frame_dispatcher_;

  sigc::signal<void(GstSample*)> frame_;
  sigc::signal<void(const std::string&)> photo_saved_, video_saved_, capture_failed_;
};

}  // namespace Flarn::Widgets
