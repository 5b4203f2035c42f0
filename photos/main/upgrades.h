#pragma once
// One-off clean-ups of what older versions left behind, run once at library start-up after the
// photos and videos are loaded. Each task counts its steps beforehand, for the start-up progress.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <giomm/file.h>

// (position, total, run the main loop): the program's progress callback.
using UpgradeProgress = std::function<bool(uint64_t, uint64_t, bool)>;

class UpgradeTask {
 public:
  virtual ~UpgradeTask() = default;
  virtual uint64_t get_step_count() = 0;
  // Failures are logged and end the task only.
  virtual void execute(const UpgradeProgress& progress) = 0;
};

// The obsolete "mimics" folder of the data folder.
class MimicsRemovalTask : public UpgradeTask {
 public:
  explicit MimicsRemovalTask(Glib::RefPtr<Gio::File> mimics);
  uint64_t get_step_count() override;
  void execute(const UpgradeProgress& progress) override;

 private:
  Glib::RefPtr<Gio::File> mimics_;
  uint64_t count_ = 0;
};

// Thumbnails of camera-developed RAW photos made by schema versions before 19 are wrong: they go, and
// are made again when next needed.
class FixupRawThumbnailsTask : public UpgradeTask {
 public:
  uint64_t get_step_count() override;
  void execute(const UpgradeProgress& progress) override;
};

class Upgrades {
 public:
  // Counts the tasks' steps now: the mimics removal always, the RAW thumbnail fix-up when the
  // database upgrade asked for it.
  static void init(bool raw_thumbs_fix_required);
  static Upgrades* get_instance();
  // Test-only.
  static void internal_reset();

  void add(std::unique_ptr<UpgradeTask> task);
  uint64_t get_step_count() const { return step_count_; }
  size_t get_task_count() const { return tasks_.size(); }
  void execute(const UpgradeProgress& progress = nullptr);

 private:
  uint64_t step_count_ = 0;
  std::vector<std::unique_ptr<UpgradeTask>> tasks_;
};
