#pragma once
// The camera: clutter-gst's camera player on one device, with a filter slot, the frames for a
// clutter-gst content, photos and video recordings. Main loop only, as the player requires.
#include <clutter-gst/clutter-gst.h>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Flarn::Widgets {

// One video device of the camera player, with its name; holds a reference to the device object.
struct CameraDevice {
  std::string name;
  std::shared_ptr<ClutterGstCameraDevice> device;
};

// Takes a new reference to `device`.
CameraDevice wrap_camera_device(ClutterGstCameraDevice* device);

// The system's cameras, from clutter-gst's default camera manager (video4linux devices).
std::vector<CameraDevice> find_camera_devices();

class CameraPlayer {
 public:
  explicit CameraPlayer(CameraDevice device);
  virtual ~CameraPlayer();
  CameraPlayer(const CameraPlayer&) = delete;
  CameraPlayer& operator=(const CameraPlayer&) = delete;

  const CameraDevice& get_device() const { return device_; }
  // The player for a clutter-gst content to draw; another one after signal_player_replaced().
  ClutterGstPlayer* get_player() const { return CLUTTER_GST_PLAYER(camera_); }
  // Installs the element that `make` returns (floating or not) as the player's filter; a replaced
  // player gets a new one from it.
  void set_filter(std::function<GstElement*()> make);
  void set_playing();
  // The player is ready, its pipeline did not refuse to start, and no restart after a failed write
  // is due.
  bool is_ready_for_capture() const;
  bool is_recording_video() const;
  void take_photo(const std::string& path);
  void start_video_recording(const std::string& path);
  void stop_video_recording();
  // Stream time that the running recording has been fed, in nanoseconds (0 when none).
  GstClockTime get_recorded_duration() const;

  // On the main loop, once the player has written the file.
  sigc::signal<void(const std::string&)>& signal_photo_saved() { return photo_saved_; }
  sigc::signal<void(const std::string&)>& signal_video_saved() { return video_saved_; }
  // On the main loop, when a photo or (is video) a video could not be written; with the text for the
  // user.
  sigc::signal<void(bool, const Glib::ustring&)>& signal_capture_failed() { return capture_failed_; }
  // On the main loop, once a player broken by a failed capture has been replaced by a new one.
  sigc::signal<void()>& signal_player_replaced() { return player_replaced_; }
  // On the main loop, when the camera stopped sending pictures (it was unplugged, its stream ended or
  // failed) outside a capture, or a replacement player could not start it; with the text for the
  // user. The player is replaced, and tried again every retry interval until the camera works.
  sigc::signal<void(const Glib::ustring&)>& signal_camera_lost() { return camera_lost_; }
  // On the main loop, once a lost camera sends pictures again.
  sigc::signal<void()>& signal_camera_back() { return camera_back_; }
  bool is_camera_lost() const { return lost_; }
  // How long a lost camera is left before its next try; 2 seconds unless set.
  void set_retry_interval(guint milliseconds) { retry_interval_ = milliseconds; }

 protected:
  // Logs the failure and tells the listeners why the file at `path` was not written.
  void report_failure(bool is_video, const std::string& path, const std::string& reason);

 private:
  void make_camera();
  void drop_camera();
  void install_filter();
  static void on_bus_error(GstBus*, GstMessage* message, gpointer self);
  static void on_bus_application(GstBus*, GstMessage* message, gpointer self);
  static GstPadProbeReturn on_picture_event(GstPad*, GstPadProbeInfo* info, gpointer self);
  void watch_picture_stream();
  void fail_capture(bool is_video, const std::string& reason);
  void lose_camera(const std::string& reason);
  void schedule_restart(guint delay);
  static gboolean restart(gpointer self);
  static void on_photo_saved(ClutterGstCamera*, gpointer self);
  static void on_video_saved(ClutterGstCamera*, gpointer self);
  static void on_error(ClutterGstPlayer*, GError* error, gpointer self);
  static GstPadProbeReturn on_recorded_buffer(GstPad*, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn on_recorded_event(GstPad*, GstPadProbeInfo* info, gpointer self);
  void watch_recorded_stream();

  CameraDevice device_;
  ClutterGstCamera* camera_ = nullptr;
  std::function<GstElement*()> make_filter_;
  bool started_ = false;
  std::deque<std::string> photos_;
  std::string video_;
  bool watching_ = false;
  // Whether the running recording was asked to stop; read by the streaming thread.
  std::atomic<bool> stopping_{false};
  // Written by the streaming thread while a recording runs.
  std::atomic<GstClockTime> first_recorded_{GST_CLOCK_TIME_NONE}, last_recorded_{GST_CLOCK_TIME_NONE};
  GstBus* bus_ = nullptr;
  guint restart_ = 0;
  guint retry_interval_ = 2000;
  bool lost_ = false;
  sigc::signal<void(const std::string&)> photo_saved_, video_saved_;
  sigc::signal<void(bool, const Glib::ustring&)> capture_failed_;
  sigc::signal<void()> player_replaced_, camera_back_;
  sigc::signal<void(const Glib::ustring&)> camera_lost_;
};

}  // namespace Flarn::Widgets
