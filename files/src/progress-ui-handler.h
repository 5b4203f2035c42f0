#pragma once
// File operations as the user sees them: each one that runs for about a second gets a row in the
// "File Operations" window, the dock entry shows their overall progress and two quicklist items, and
// a notification tells of each one's end while the program is not in front. The application stays
// up while operations run.
#include <gtkmm/box.h>
#include <gtkmm/dialog.h>

#include <memory>

#include "common/connections.h"
#include "platform/files-core/core/vindle-progress-info.h"

namespace Vindle {

class Application;
class QuicklistHandler;

class ProgressUIHandler {
 public:
  // How often a started operation is looked at before it reaches the window.
  static constexpr int TICK_MS = 500;
  static constexpr int NOTIFY_MS = 100;
  static constexpr const char* NOTIFICATION_ID = "Halcyra Files Operation";

  explicit ProgressUIHandler(Application& application);
  ~ProgressUIHandler();
  ProgressUIHandler(const ProgressUIHandler&) = delete;
  ProgressUIHandler& operator=(const ProgressUIHandler&) = delete;

  void cancel_all();
  unsigned get_active_info_count() const { return active_infos_; }
  std::vector<std::shared_ptr<ProgressInfo>> get_active_info_list() const;
  // The progress window, once an operation made it.
  Gtk::Dialog* get_window() const { return window_.get(); }
  // What the dock shows: the current amounts over the totals of every operation that has one.
  static double launcher_progress(const std::vector<std::shared_ptr<ProgressInfo>>& infos);

 private:
  void on_started(const std::shared_ptr<ProgressInfo>& info);
  void on_finished(const std::shared_ptr<ProgressInfo>& info);
  void add_to_window(const std::shared_ptr<ProgressInfo>& info);
  void notify_complete(const std::shared_ptr<ProgressInfo>& info);
  void update_launcher(const std::shared_ptr<ProgressInfo>& info, bool added);
  void update_launcher_progress();

  Application& application_;
  ProgressInfoManager& manager_;
  QuicklistHandler* quicklist_ = nullptr;
  std::unique_ptr<Gtk::Dialog> window_;
  Gtk::Box window_box_{Gtk::ORIENTATION_VERTICAL, 5};
  unsigned active_infos_ = 0;
  Halcyra::Connections connections_;
};

}  // namespace Vindle
