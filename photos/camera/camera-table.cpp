/*
 * Keeps a map of connected cameras, keyed by port URI, in step with udev and volume events. An
 * event only arms a scheduler; the scan itself is a CameraWorker job running detect(), which works
 * on the shared Library alone, and its Detection goes to apply(), which updates the map and emits
 * the removed and added signals. The flags scanning_ and rescan_ allow one scan at a time. Jobs
 * share library_ and their completions hold alive_ weakly, so the table may be destroyed while a
 * job is under way.
 */
#include "photos/camera/camera-table.h"

#include <glibmm/main.h>
#include <gudev/gudev.h>

#include <cstdio>

#include "common/gio-volumes.h"
#include "common/log.h"
#include "common/printf.h"
#include "photos/camera/camera-worker.h"
#include "photos/threads/one-shot-scheduler.h"

namespace {

std::unique_ptr<CameraTable>& instance_slot() {
  static std::unique_ptr<CameraTable> instance;
  return instance;
}

struct PortInfoListDeleter {
  void operator()(GPPortInfoList* list) const { gp_port_info_list_free(list); }
};

// Needs both numbers: "usb:001,005" gives bus 1 and device 5, while a bare "usb:" gives false.
bool parse_usb(const std::string& port, int& bus, int& device) {
  return std::sscanf(port.c_str(), "usb:%d,%d", &bus, &device) >= 2;
}

}  // namespace

CameraTable& CameraTable::get_instance() {
  auto& slot = instance_slot();
  // Created on first use. The check takes no lock, so calls belong on one thread.
  if (!slot) slot.reset(new CameraTable());
  return *slot;
}

// Destroys the table; the next get_instance() builds a new one.
void CameraTable::reset_instance_for_tests() { instance_slot().reset(); }

// What detect() hands to apply(). The port list travels along because apply() looks up the port
// details in it.
struct CameraTable::Detection {
  std::unique_ptr<GPPortInfoList, PortInfoListDeleter> port_list;
  // Model and port of each camera, in the library's order.
  std::vector<std::pair<std::string, std::string>> cameras;
  // A failure is carried as text, so that it is raised in apply() and not inside the job.
  std::optional<std::string> error;
};

CameraTable::CameraTable() : library_(std::make_shared<Library>()), alive_(std::make_shared<CameraTable*>(this)) {
  // The null entry ends the list. It limits which events arrive, not what the client can be
  // queried for.
  const char* subsystems[] = {"usb", "block", nullptr};
  udev_client_ = g_udev_client_new(subsystems);
  update_scheduler_ = std::make_unique<OneShotScheduler>("CameraTable update scheduler", [this] { on_update_cameras(); });
  // The unary plus turns the lambda into a plain function pointer, as the C signal needs; the
  // table comes back through the user data. The handler id is kept for the destructor.
  uevent_handler_ = g_signal_connect(
      udev_client_, "uevent",
      G_CALLBACK(+[](GUdevClient*, const char* action, GUdevDevice* device, gpointer self) {
        static_cast<CameraTable*>(self)->on_udev_event(action, device);
      }),
      this);
  volume_monitor_ = Gio::VolumeMonitor::get();
  connections_ += volume_monitor_->signal_volume_changed().connect(
      [this](const Glib::RefPtr<Gio::Volume>&) { on_volume_changed(); });
  connections_ +=
      volume_monitor_->signal_volume_added().connect([this](const Glib::RefPtr<Gio::Volume>&) { on_volume_changed(); });
  init_timeout_ = Glib::signal_timeout().connect(
      [this] {
        delayed_init();
        // Returning false makes the timer fire just once.
        return false;
      },
      INIT_DELAY_MSEC);
}

CameraTable::~CameraTable() {
  // Dropped first, so that a completion still to come finds no table and returns. The timer, the
  // signals and the scheduler all call into this object, so they are stopped before the udev
  // client is released.
  alive_.reset();
  init_timeout_.disconnect();
  connections_.clear();
  update_scheduler_.reset();
  g_signal_handler_disconnect(udev_client_, uevent_handler_);
  g_object_unref(udev_client_);
}

// A snapshot in URI order: the shared pointers keep the cameras alive even if the table drops them
// later.
std::vector<DiscoveredCameraPtr> CameraTable::get_cameras() const {
  std::vector<DiscoveredCameraPtr> cameras;
  for (const auto& [uri, camera] : cameras_by_uri_) cameras.push_back(camera);
  return cameras;
}

DiscoveredCameraPtr CameraTable::get_for_uri(const std::string& uri) const {
  auto it = cameras_by_uri_.find(uri);
  return it == cameras_by_uri_.end() ? nullptr : it->second;
}

std::string CameraTable::get_port_uri(const std::string& port) { return Halcyra::format("gphoto2://[%s]/", port.c_str()); }

// Turns "usb:001,005" into "/dev/bus/usb/001/005". Ports of other kinds have no such device file
// and give none.
std::optional<std::string> CameraTable::get_port_path(const std::string& port) {
  if (port.rfind("usb:", 0) != 0) return std::nullopt;
  std::string rest = port.substr(4);
  for (char& c : rest)
    if (c == ',') c = '/';
  return "/dev/bus/usb/" + rest;
}

// Picks the full USB port for a detected camera, or none if the entry should be dropped. Ports in
// usb_cameras come from udev and name a bus and a device.
std::optional<std::string> CameraTable::usb_esp(int current_camera_count, const std::vector<std::string>& usb_cameras,
                                                const std::string& port) {
  HLOG_DEBUG("USB ESP: current_camera_count=%d port=%s", current_camera_count, port.c_str());
  // With one camera on both sides they must be the same, so udev's port wins even over a bare
  // "usb:". For example, "usb:" with the list {"usb:001,005"} gives "usb:001,005".
  if (current_camera_count == 1 && usb_cameras.size() == 1) {
    HLOG_DEBUG("USB ESP: port=%s full_port=%s", port.c_str(), usb_cameras.front().c_str());
    return usb_cameras.front();
  }
  // With several cameras a bare "usb:" cannot be tied to one of them.
  if (port == "usb:") {
    HLOG_DEBUG("USB ESP: Skipping %s", port.c_str());
    return std::nullopt;
  }
  int bus = 0, device = 0;
  if (!parse_usb(port, bus, device)) {
    HLOG_CRITICAL("USB ESP: Failed to scanf %s", port.c_str());
    return std::nullopt;
  }
  for (const std::string& usb : usb_cameras) {
    int usb_bus = 0, usb_device = 0;
    if (!parse_usb(usb, usb_bus, usb_device)) {
      HLOG_CRITICAL("USB ESP: Failed to scanf %s", usb.c_str());
      // An unreadable entry is passed over and the search goes on.
      continue;
    }
    // Compared as numbers, so padding does not matter: "usb:1,5" matches "usb:001,005". The port
    // is returned as it was passed in.
    if (usb_bus == bus && usb_device == device) {
      HLOG_DEBUG("USB ESP: port=%s full_port=%s", port.c_str(), port.c_str());
      return port;
    }
  }
  HLOG_DEBUG("USB ESP: No matching bus/device found for port=%s", port.c_str());
  return std::nullopt;
}

CameraTable::Library::~Library() {
  if (abilities) gp_abilities_list_free(abilities);
}

void CameraTable::Library::load_abilities() {
  if (abilities) gp_abilities_list_free(abilities);
  // Cleared straight after the free, so that if creating the new list fails, neither the
  // destructor nor a later load frees the old one again.
  abilities = nullptr;
  GPhoto::check(gp_abilities_list_new(&abilities), "create camera abilities list");
  GPhoto::DriverLoadScope loading;
  GPhoto::check(gp_abilities_list_load(abilities, context.context), "load camera abilities list");
}

void CameraTable::delayed_init() {
  // Set before the job starts, so that an event arriving meanwhile asks for a rescan instead of
  // starting a second job on the same library.
  scanning_ = true;
  // Shared boxes, because the job writes them and the completion reads them after this function
  // has returned.
  auto result = std::make_shared<std::shared_ptr<Detection>>();
  auto init_error = std::make_shared<std::optional<std::string>>();
  std::weak_ptr<CameraTable*> alive = alive_;
  CameraWorker::run(
      [library = library_, result, init_error] {
        try {
          library->load_abilities();
        } catch (const Glib::Error& error) {
          *init_error = error.what();
          return;
        }
        *result = detect(*library);
      },
      [alive, result, init_error] {
        auto live = alive.lock();
        if (!live) return;
        CameraTable& table = **live;
        table.scanning_ = false;
        // When loading failed, `result` is still null, so this branch has to return before it is
        // dereferenced.
        if (*init_error) {
          HLOG_WARNING("Unable to initialize camera table: %s", (*init_error)->c_str());
          table.scan_done_.emit();
          return;
        }
        table.finish_scan(**result, "Unable to update camera table: %s");
      });
}

// Ends a scan: applies the result, logs a failure instead of passing it on, and emits scan_done_
// either way.
void CameraTable::finish_scan(Detection& detection, const char* failure_format) {
  // Must be cleared before on_update_cameras() is called below, which would otherwise only note
  // another rescan.
  scanning_ = false;
  try {
    apply(detection);
  } catch (const Glib::Error& error) {
    HLOG_WARNING(failure_format, error.what().c_str());
  }
  scan_done_.emit();
  if (rescan_) on_update_cameras();
}

// Lists the cameras udev knows of as gphoto2 ports. A device counts if it has a device file and
// both gphoto2 properties.
std::vector<std::string> CameraTable::get_all_usb_cameras() {
  std::vector<std::string> ports;
  GList* devices = g_udev_client_query_by_subsystem(udev_client_, nullptr);
  for (GList* l = devices; l; l = l->next) {
    auto* device = static_cast<GUdevDevice*>(l->data);
    const char* file = g_udev_device_get_device_file(device);
    if (!file || !g_udev_device_get_property(device, "ID_GPHOTO2") ||
        !g_udev_device_get_property(device, "GPHOTO2_DRIVER"))
      continue;
    int bus = 0, dev = 0;
    // Reads "/dev/bus/usb/001/005" as 1 and 5, which the three-digit format below turns into
    // "usb:001,005".
    if (std::sscanf(file, "/dev/bus/usb/%d/%d", &bus, &dev) < 2) {
      HLOG_CRITICAL("get_all_usb_cameras: Failed to scanf device file %s", file);
      continue;
    }
    std::string port = Halcyra::format("usb:%.3d,%.3d", bus, dev);
    HLOG_DEBUG("USB camera detected at %s", port.c_str());
    ports.push_back(port);
  }
  // The query gives a reference with each device, so the elements are released together with the
  // list.
  g_list_free_full(devices, g_object_unref);
  return ports;
}

// Tries the names in turn: the volume whose uuid equals the device's short serial, the sysfs
// product, the ID_MODEL property, and last the gphoto2 model. The caller must pass an empty
// display_name, because emptiness decides whether the next source is tried. The icon comes only
// from a matching volume and otherwise stays null.
void CameraTable::choose_name_and_icon(const std::string& port, const std::string& model, std::string& display_name,
                                       Glib::RefPtr<Gio::Icon>& icon) {
  const auto path = get_port_path(port);
  if (path) {
    if (GUdevDevice* device = g_udev_client_query_by_device_file(udev_client_, path->c_str())) {
      if (const char* serial = g_udev_device_get_property(device, "ID_SERIAL_SHORT")) {
        for (const auto& volume : volume_monitor_->get_volumes())
          if (volume->get_identifier("uuid") == serial) {
            display_name = volume->get_name();
            break;
          }
        for (const auto& volume : volume_monitor_->get_volumes())
          if (volume->get_identifier("uuid") == serial) {
            icon = Halcyra::GioVolumes::icon(volume);
            break;
          }
      }
      if (display_name.empty()) {
        const char* product = g_udev_device_get_sysfs_attr(device, "product");
        if (!product) product = g_udev_device_get_property(device, "ID_MODEL");
        if (product) display_name = product;
      }
      g_object_unref(device);
    }
  }
  if (display_name.empty()) display_name = model;
}

// Scans on the calling thread and throws on failure. It refuses while a job is under way, since
// both would use the same Library.
void CameraTable::update_camera_table() {
  if (scanning_) GPhoto::error_domain().raise(0, "A scan is under way");
  auto detection = detect(*library_);
  apply(*detection);
}

// Touches nothing of the table but the Library passed in. Glib errors end up in the result, so a
// caller always gets a Detection and must look at its error before using the cameras.
std::shared_ptr<CameraTable::Detection> CameraTable::detect(Library& library) {
  auto detection = std::make_shared<Detection>();
  try {
    GPPortInfoList* raw_ports = nullptr;
    GPhoto::check(gp_port_info_list_new(&raw_ports), "create port list");
    // Owned before loading, so the list is freed if the load throws.
    detection->port_list.reset(raw_ports);
    {
      GPhoto::DriverLoadScope loading;
      GPhoto::check(gp_port_info_list_load(raw_ports), "load port list");
    }
    if (!library.abilities) GPhoto::error_domain().raise(0, "No camera abilities list");
    GPhoto::ListPtr camera_list = GPhoto::new_list();
    {
      GPhoto::DriverLoadScope probing;
      GPhoto::check(gp_abilities_list_detect(library.abilities, raw_ports, camera_list.get(), library.context.context),
                    "detect cameras");
    }
    for (int i = 0; i < gp_list_count(camera_list.get()); ++i) {
      const char* name = nullptr;
      const char* value = nullptr;
      GPhoto::check(gp_list_get_name(camera_list.get(), i, &name), "get detected camera name");
      GPhoto::check(gp_list_get_value(camera_list.get(), i, &value), "get detected camera port");
      // Copied into strings, because the pointers belong to the camera list, which goes away at
      // the end of the block.
      detection->cameras.emplace_back(name ? name : "", value ? value : "");
    }
  } catch (const Glib::Error& error) {
    detection->error = error.what();
  }
  return detection;
}

// Settles the ports first, then removes cameras that are gone, then adds new ones. A failed
// detection throws before the map is touched. A throw while adding keeps the changes made so far
// and leaves the remaining ports to a later scan.
void CameraTable::apply(Detection& detection) {
  if (detection.error) GPhoto::error_domain().raise(0, *detection.error);
  auto& port_list = detection.port_list;
  const std::vector<std::string> usb_cameras = get_all_usb_cameras();
  const int count = static_cast<int>(detection.cameras.size());

  // Keyed by full port, so two entries that settle on the same port become one camera, with the
  // later name.
  std::map<std::string, std::string> detected_ports;
  for (int i = 0; i < count; ++i) {
    const std::string& name = detection.cameras[i].first;
    std::string port = detection.cameras[i].second;
    HLOG_DEBUG("Detected %d/%d %s @ %s", i + 1, count, name.c_str(), port.c_str());
    if (port.rfind("usb:", 0) == 0) {
      auto full = usb_esp(count, usb_cameras, port);
      if (!full) continue;
      port = *full;
    }
    detected_ports[port] = name;
  }

  // Collected first, because erasing from the map inside its own range loop would invalidate the
  // iterator.
  std::vector<DiscoveredCameraPtr> missing;
  for (const auto& [uri, camera] : cameras_by_uri_) {
    const std::string path = camera->gcamera->get_port_path();
    if (detected_ports.count(path)) {
      HLOG_DEBUG("Found camera for %s @ %s in detected map", camera->gcamera->get_model().c_str(), path.c_str());
    } else {
      HLOG_DEBUG("%s @ %s missing", camera->gcamera->get_model().c_str(), path.c_str());
      missing.push_back(camera);
    }
  }
  for (const auto& camera : missing) {
    const std::string path = camera->gcamera->get_port_path();
    HLOG_DEBUG("Removing from camera table: %s @ %s", camera->gcamera->get_model().c_str(), path.c_str());
    // Erased before the signal, so handlers see the table without the camera; the shared pointer
    // keeps it alive for them.
    cameras_by_uri_.erase(get_port_uri(path));
    camera_removed_.emit(camera);
  }

  for (const auto& [port, name] : detected_ports) {
    const std::string uri = get_port_uri(port);
    // A known camera keeps its object, with the name and icon it was given when it was added.
    if (cameras_by_uri_.count(uri)) {
      HLOG_DEBUG("%s @ %s already registered, skipping", name.c_str(), port.c_str());
      continue;
    }
    std::string display_name;
    Glib::RefPtr<Gio::Icon> icon;
    choose_name_and_icon(port, name, display_name, icon);

    const int index = gp_port_info_list_lookup_path(port_list.get(), port.c_str());
    // libgphoto2 answers with a negative error code in place of an index, and that code is what
    // gets reported.
    if (index < 0) GPhoto::check(index, Halcyra::format("lookup port %s", port.c_str()));
    GPPortInfo port_info;
    GPhoto::check(gp_port_info_list_get_info(port_list.get(), index, &port_info),
                  Halcyra::format("get port info for %s", port.c_str()));
    char* info_path = nullptr;
    gp_port_info_get_path(port_info, &info_path);
    // The lookup of a pattern entry answers a new entry for the path itself.
    if (!info_path || port != info_path)
      GPhoto::error_domain().raise(0, Halcyra::format("Port info for %s names another port", port.c_str()));

    const int model_index = gp_abilities_list_lookup_model(library_->abilities, name.c_str());
    if (model_index < 0) GPhoto::check(model_index, Halcyra::format("lookup camera model %s", name.c_str()));
    CameraAbilities abilities;
    GPhoto::check(gp_abilities_list_get_abilities(library_->abilities, model_index, &abilities),
                  Halcyra::format("lookup camera abilities for %s", name.c_str()));

    ::Camera* raw_camera = nullptr;
    GPhoto::check(gp_camera_new(&raw_camera), Halcyra::format("create camera object for %s", name.c_str()));
    // Given an owner at once, before the checks below can throw.
    auto gcamera = std::make_shared<GPhoto::CameraHandle>(raw_camera);
    GPhoto::check(gp_camera_set_abilities(raw_camera, abilities),
                  Halcyra::format("set camera abilities for %s", name.c_str()));
    GPhoto::check(gp_camera_set_port_info(raw_camera, port_info),
                  Halcyra::format("set port info for %s on %s", name.c_str(), port.c_str()));

    HLOG_DEBUG("Adding to camera table: %s @ %s", name.c_str(), port.c_str());
    auto camera = std::make_shared<DiscoveredCamera>(gcamera, uri, display_name, icon);
    // Stored before the signal, so a handler that looks up the URI finds the camera.
    cameras_by_uri_[uri] = camera;
    camera_added_.emit(camera);
  }
}

void CameraTable::on_udev_event(const char* action, GUdevDevice* device) {
  // Action and device are only logged; whatever they are, the answer is a full scan after the
  // delay.
  HLOG_DEBUG("udev event: %s on %s", action ? action : "", device ? g_udev_device_get_name(device) : "");
  update_scheduler_->after_timeout(UPDATE_DELAY_MSEC, true);
}

void CameraTable::on_volume_changed() { update_scheduler_->after_timeout(UPDATE_DELAY_MSEC, true); }

void CameraTable::on_update_cameras() {
  // One scan at a time; events during a scan ask for one more after it.
  if (scanning_) {
    rescan_ = true;
    return;
  }
  scanning_ = true;
  // Cleared at the start, since this scan covers the events seen so far; only events during it ask
  // for another.
  rescan_ = false;
  auto result = std::make_shared<std::shared_ptr<Detection>>();
  std::weak_ptr<CameraTable*> alive = alive_;
  // No try block is needed for Glib errors here, as detect() stores them in its result.
  CameraWorker::run([library = library_, result] { *result = detect(*library); },
                    [alive, result] {
                      auto live = alive.lock();
                      // The table was destroyed during the scan, so the result is dropped.
                      if (!live) return;
                      (*live)->finish_scan(**result, "Error updating camera table: %s");
                    });
}
