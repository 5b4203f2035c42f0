#pragma once
// Progress of a long engine activity (opening, sending, database upgrade and vacuum, search indexing),
// shown by the client as spinners and bars. A monitor is idle or in progress; notify_start and
// notify_finish move it between the two, and subclasses override them to count or combine.
//
// Monitors live on the main loop; signals are emitted inside the call that changes the state.
#include <sigc++/signal.h>

#include <string>

#include "common/property.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

enum class ProgressType { AGGREGATED = 0, ACTIVITY = 1, DB_UPGRADE = 2, SEARCH_INDEX = 3, DB_VACUUM = 4 };
// "aggregated", "activity", "db-upgrade", "search-index", "db-vacuum".
std::string to_string(ProgressType type);

class ProgressMonitor : public BaseObject {
 public:
  // The total after the change, the change, and the monitor whose work advanced.
  using UpdateSignal = sigc::signal<void(double, double, ProgressMonitor&)>;

  ProgressMonitor(const ProgressMonitor&) = delete;
  ProgressMonitor& operator=(const ProgressMonitor&) = delete;
  virtual ~ProgressMonitor() = default;

  // Normally between 0.0 and 1.0; stays where it was after a finish until the next start.
  double get_progress() const { return progress_.get(); }
  bool get_is_in_progress() const { return in_progress_.get(); }
  ProgressType get_progress_type() const { return type_.get(); }

  // From idle to in progress, with the progress back at 0.0. Starting a running monitor is a
  // programming error (for this base; the kinds below relax it).
  virtual void notify_start();
  // From in progress to idle; finishing an idle monitor is a programming error.
  virtual void notify_finish();

  sigc::signal<void()>& signal_start() { return start_; }
  UpdateSignal& signal_update() { return update_; }
  sigc::signal<void()>& signal_finish() { return finish_; }
  sigc::signal<void()>& signal_progress_changed() { return progress_.signal_changed(); }
  sigc::signal<void()>& signal_is_in_progress_changed() { return in_progress_.signal_changed(); }

 protected:
  explicit ProgressMonitor(ProgressType type) : type_(type) {}

  void set_progress(double progress) { progress_.set(progress); }
  void set_is_in_progress(bool in_progress) { in_progress_.set(in_progress); }
  void set_progress_type(ProgressType type) { type_.set(type); }
  void notify_update(double total, double change, ProgressMonitor& source) {
    update_.emit(total, change, source);
  }

 private:
  Halcyra::Property<double> progress_{0.0};
  Halcyra::Property<bool> in_progress_{false};
  Halcyra::Property<ProgressType> type_{ProgressType::AGGREGATED};
  sigc::signal<void()> start_;
  UpdateSignal update_;
  sigc::signal<void()> finish_;
};

}  // namespace Mirel
