#pragma once
// The Cameras section of the sidebar: one entry per camera of the camera table, kept in step with
// its announcements, each opening the camera's import page.
#include <giomm/icon.h>

#include <functional>
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "photos/camera/camera-table.h"
#include "photos/sidebar/sidebar-branch.h"

class CameraSidebarEntry : public SidebarSimplePageEntry {
 public:
  explicit CameraSidebarEntry(DiscoveredCameraPtr camera);

  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;
  const std::string& get_uri() const { return uri_; }
  const DiscoveredCameraPtr& get_camera() const { return camera_; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  DiscoveredCameraPtr camera_;
  std::string uri_;
};

class CameraBranch : public SidebarBranch {
 public:
  // The table's cameras at once, then its announcements.
  CameraBranch();
  ~CameraBranch() override;

  std::shared_ptr<CameraSidebarEntry> get_entry_for_camera(const DiscoveredCameraPtr& camera) const;
  static int camera_comparator(SidebarEntry& a, SidebarEntry& b);

  // From now on a camera that the table announces is shown with `switch_to`, once a camera that the
  // desktop mounted was unmounted (a card seen as a folder of files stays mounted). Empty stops it.
  void switch_to_new_cameras(std::function<void(Page& page)> switch_to);

 private:
  void on_camera_appeared(const DiscoveredCameraPtr& camera);

  void add_camera(const DiscoveredCameraPtr& camera);
  void remove_camera(const DiscoveredCameraPtr& camera);

  std::unordered_map<DiscoveredCamera*, std::shared_ptr<CameraSidebarEntry>> camera_map_;
  std::function<void(Page& page)> switch_to_;
  bool switched_ = false;
  Halcyra::Connections connections_;
  // Pending mount lookups find the branch through this.
  std::shared_ptr<CameraBranch*> alive_ = std::make_shared<CameraBranch*>(this);
};
