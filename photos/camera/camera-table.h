#pragma once
// The process's one list of attached cameras, as the camera library finds them on its ports. The
// device manager's and the volume monitor's events start a rescan a second after the last of a
// burst; every camera that enters or leaves the table is announced.
#include <giomm/icon.h>
#include <giomm/volume.h>
#include <giomm/volumemonitor.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/camera/gphoto.h"

typedef struct _GUdevClient GUdevClient;
typedef struct _GUdevDevice GUdevDevice;
class OneShotScheduler;

struct DiscoveredCamera {
  DiscoveredCamera(GPhoto::CameraPtr gcamera, std::string uri, std::string display_name,
                   Glib::RefPtr<Gio::Icon> icon = {})
      : gcamera(std::move(gcamera)), uri(std::move(uri)), display_name(std::move(display_name)), icon(std::move(icon)) {}
  GPhoto::CameraPtr gcamera;
  std::string uri;
  std::string display_name;
  Glib::RefPtr<Gio::Icon> icon;
};
using DiscoveredCameraPtr = std::shared_ptr<DiscoveredCamera>;

class CameraTable {
 public:
  static constexpr unsigned INIT_DELAY_MSEC = 500;
  static constexpr unsigned UPDATE_DELAY_MSEC = 1000;

  // Made on the first call; the first scan follows INIT_DELAY_MSEC later.
  static CameraTable& get_instance();
  // Test-only: drops the instance.
  static void reset_instance_for_tests();
  ~CameraTable();

  std::vector<DiscoveredCameraPtr> get_cameras() const;
  int get_count() const { return static_cast<int>(cameras_by_uri_.size()); }
  DiscoveredCameraPtr get_for_uri(const std::string& uri) const;

  // "gphoto2://[port]/"
  static std::string get_port_uri(const std::string& port);
  // "/dev/bus/usb/001/004" for "usb:001,004"; none for other ports.
  static std::optional<std::string> get_port_path(const std::string& port);
  // The port a detected USB camera is registered under, given how many cameras the library
  // detected and the USB cameras the device manager knows; none to leave it out.
  static std::optional<std::string> usb_esp(int current_camera_count, const std::vector<std::string>& usb_cameras,
                                            const std::string& port);

  void on_volume_changed();
  // Runs a scan now, on the calling thread, once the first one is done and none is under way.
  // Raises the camera library's errors.
  void update_camera_table();
  bool is_scanning() const { return scanning_; }
  // After every scan of the worker, applied or failed.
  sigc::signal<void()>& signal_scan_done() { return scan_done_; }

  sigc::signal<void(const DiscoveredCameraPtr&)>& signal_camera_added() { return camera_added_; }
  sigc::signal<void(const DiscoveredCameraPtr&)>& signal_camera_removed() { return camera_removed_; }

 private:
  // What the camera library detected on its ports, found on the camera worker.
  struct Detection;
  CameraTable();
  // The camera library's state the worker uses; shared with pending calls.
  struct Library {
    ~Library();
    // Loads the list of camera models.
    void load_abilities();
    GPhoto::ContextWrapper context;
    CameraAbilitiesList* abilities = nullptr;
  };
  static std::shared_ptr<Detection> detect(Library& library);
  void apply(Detection& detection);
  // The worker's scan applied on the main loop; a failure is logged with the format's text.
  void finish_scan(Detection& detection, const char* failure_format);
  // The first scan and every later one run on the camera worker; the table changes on the main loop.
  void delayed_init();
  void on_udev_event(const char* action, GUdevDevice* device);
  void on_update_cameras();
  std::vector<std::string> get_all_usb_cameras();
  void choose_name_and_icon(const std::string& port, const std::string& model, std::string& display_name,
                            Glib::RefPtr<Gio::Icon>& icon);

  GUdevClient* udev_client_ = nullptr;
  std::unique_ptr<OneShotScheduler> update_scheduler_;
  std::shared_ptr<Library> library_;
  Glib::RefPtr<Gio::VolumeMonitor> volume_monitor_;
  std::map<std::string, DiscoveredCameraPtr> cameras_by_uri_;
  Halcyra::Connections connections_;
  sigc::connection init_timeout_;
  // Pending worker results find the table through this.
  std::shared_ptr<CameraTable*> alive_;
  bool scanning_ = false;
  bool rescan_ = false;
  unsigned long uevent_handler_ = 0;

  sigc::signal<void(const DiscoveredCameraPtr&)> camera_added_;
  sigc::signal<void(const DiscoveredCameraPtr&)> camera_removed_;
  sigc::signal<void()> scan_done_;
};
