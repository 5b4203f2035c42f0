/*
 * Keeps one sidebar entry per known camera, first for the cameras the table already holds and then
 * by following its added and removed signals. A map from camera pointer to entry serves both
 * handlers and every lookup. After switch_to_new_cameras, a newly announced camera also gets a
 * mount lookup, whose callback unmounts it where needed and hands its import page to the stored
 * function.
 */
#include "photos/library/camera-branch.h"

#include <glib/gi18n-lib.h>
#include <giomm/themedicon.h>
#include <glibmm/stringutils.h>

#include "common/log.h"
#include "photos/camera/camera-mount.h"
#include "photos/pages/camera-import/import-page.h"
#include "photos/windows/app-window.h"

namespace {

SidebarIcon cameras_icon() { return Gio::ThemedIcon::create("camera-photo"); }

int collate(const std::string& a, const std::string& b) { return g_utf8_collate(a.c_str(), b.c_str()); }

}  // namespace

// Members are initialized in declaration order, so camera_ is set before uri_ is read through it.
// The camera must not be null.
CameraSidebarEntry::CameraSidebarEntry(DiscoveredCameraPtr camera) : camera_(std::move(camera)), uri_(camera_->uri) {}

std::string CameraSidebarEntry::get_sidebar_name() {
  return camera_->display_name.empty() ? _("Camera") : camera_->display_name;
}

SidebarIcon CameraSidebarEntry::get_sidebar_icon() { return camera_->icon ? camera_->icon : cameras_icon(); }

std::unique_ptr<Page> CameraSidebarEntry::create_page() {
  return std::make_unique<ImportPage>(camera_->gcamera, uri_, get_sidebar_name(), get_sidebar_icon());
}

CameraBranch::CameraBranch()
    : SidebarBranch(std::make_shared<SidebarGrouping>(_("Cameras"), cameras_icon()),
                    SidebarBranchOptions{SidebarBranchOptions::HIDE_IF_EMPTY | SidebarBranchOptions::AUTO_OPEN_ON_NEW_CHILD},
                    nullptr, camera_comparator) {
  CameraTable& table = CameraTable::get_instance();
  for (const auto& camera : table.get_cameras()) add_camera(camera);
  connections_ += table.signal_camera_added().connect([this](const DiscoveredCameraPtr& c) { add_camera(c); });
  connections_ += table.signal_camera_removed().connect([this](const DiscoveredCameraPtr& c) { remove_camera(c); });
}

CameraBranch::~CameraBranch() {
  // A mount lookup still pending can no longer lock its weak pointer, so its callback returns
  // without touching the destroyed branch.
  alive_.reset();
  connections_.clear();
}

void CameraBranch::switch_to_new_cameras(std::function<void(Page& page)> switch_to) {
  switch_to_ = std::move(switch_to);
  // A later call only replaces switch_to_; a second connection would run the mount lookup twice
  // for each camera.
  if (!switch_to_ || switched_) return;
  switched_ = true;
  // After the branch's own handler: the camera has its entry by then.
  connections_ += CameraTable::get_instance().signal_camera_added().connect(
      [this](const DiscoveredCameraPtr& camera) { on_camera_appeared(camera); });
}

void CameraBranch::on_camera_appeared(const DiscoveredCameraPtr& camera) {
  if (!get_entry_for_camera(camera)) return;
  std::weak_ptr<CameraBranch*> alive = alive_;
  CameraMounts::find_enclosing_mount(camera->uri, [alive, camera](CameraMountPtr mount) {
    auto live = alive.lock();
    if (!live) return;
    CameraBranch& branch = **live;
    // The camera may have gone while its mount was looked up.
    auto entry = branch.get_entry_for_camera(camera);
    if (!entry) return;
    auto& page = static_cast<ImportPage&>(entry->get_page());
    if (mount && !Glib::str_has_prefix(entry->get_uri(), "file://") && !page.unmount_camera(mount)) {
      AppWindow::error_message(_("Unable to unmount the camera at this time."));
      return;
    }
    if (branch.switch_to_) branch.switch_to_(page);
  });
}

std::shared_ptr<CameraSidebarEntry> CameraBranch::get_entry_for_camera(const DiscoveredCameraPtr& camera) const {
  auto it = camera_map_.find(camera.get());
  return it == camera_map_.end() ? nullptr : it->second;
}

int CameraBranch::camera_comparator(SidebarEntry& a, SidebarEntry& b) {
  if (&a == &b) return 0;
  auto& first = dynamic_cast<CameraSidebarEntry&>(a);
  auto& second = dynamic_cast<CameraSidebarEntry&>(b);
  // Zero means equal names, as with two cameras that both fall back to "Camera"; their URIs then
  // decide the order.
  if (int by_name = collate(first.get_sidebar_name(), second.get_sidebar_name())) return by_name;
  return collate(first.get_uri(), second.get_uri());
}

void CameraBranch::add_camera(const DiscoveredCameraPtr& camera) {
  if (camera_map_.count(camera.get())) {
    HLOG_CRITICAL("Camera %s has an entry already", camera->uri.c_str());
    return;
  }
  auto entry = std::make_shared<CameraSidebarEntry>(camera);
  camera_map_[camera.get()] = entry;
  graft(*get_root(), entry);
}

void CameraBranch::remove_camera(const DiscoveredCameraPtr& camera) {
  auto it = camera_map_.find(camera.get());
  if (it == camera_map_.end()) {
    HLOG_CRITICAL("Camera %s has no entry", camera->uri.c_str());
    return;
  }
  // Copied before the erase, which destroys the map's own pointer, because prune still needs the
  // entry.
  auto entry = it->second;
  camera_map_.erase(it);
  prune(*entry);
}
