#pragma once
// One running file operation as the shell shows it: texts, a fraction, amounts, pause and cancel.
//
// The operation's worker thread writes the texts and amounts; the signals go out on the main loop,
// coalesced, so a copy of many small files does not flood it. Readers on the main loop see the last
// values written. "finished" comes once, after the last "progress-changed".
#include <giomm/cancellable.h>
#include <glib.h>
#include <sigc++/signal.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/connections.h"

namespace Vindle {

class ProgressInfo : public std::enable_shared_from_this<ProgressInfo> {
 public:
  // Made through ProgressInfoManager::create_info() so that the manager announces it.
  ProgressInfo();
  ~ProgressInfo();
  ProgressInfo(const ProgressInfo&) = delete;
  ProgressInfo& operator=(const ProgressInfo&) = delete;

  std::string get_title() const;
  std::string get_status() const;
  std::string get_details() const;
  // 0..1, negative while the amount of work is not known yet.
  double get_progress() const;
  double get_current() const;
  double get_total() const;
  bool get_is_started() const;
  bool get_is_paused() const;
  bool get_is_finished() const;
  // The operation waits for the user's answer to a question of its own: it is not busy meanwhile.
  bool get_is_asking() const { return asking_; }
  const Glib::RefPtr<Gio::Cancellable>& get_cancellable() const { return cancellable_; }

  void cancel();
  // A paused operation stops at its next step until resumed (or cancelled).
  void pause();
  void resume();

  // The operation's side; safe from any thread.
  void start();
  void finish();
  void take_title(std::string title);
  void take_status(std::string status);
  void take_details(std::string details);
  void set_progress(double current, double total);
  void pulse_progress();
  void set_asking(bool asking) { asking_ = asking; }
  // Blocks the calling worker while the info is paused; returns false when it was cancelled.
  bool wait_while_paused();

  sigc::signal<void()>& signal_started() { return started_; }
  sigc::signal<void()>& signal_changed() { return changed_; }
  sigc::signal<void()>& signal_progress_changed() { return progress_changed_; }
  sigc::signal<void()>& signal_finished() { return finished_; }

 private:
  enum Pending : unsigned { STARTED = 1, CHANGED = 2, PROGRESS = 4, FINISHED = 8 };
  void queue(unsigned what);
  static gboolean on_idle(gpointer data);
  void emit_pending();

  mutable std::mutex mutex_;
  std::condition_variable pause_cv_;
  std::string title_, status_, details_;
  double current_ = 0, total_ = 0, progress_ = -1;
  bool started_flag_ = false, paused_ = false, finished_flag_ = false;
  std::atomic<bool> asking_{false};
  unsigned pending_ = 0;
  // A delayed source left behind by an urgent one finds nothing pending and emits nothing.
  enum class Queued { NONE, DELAYED, NOW } queued_ = Queued::NONE;
  gint64 last_emit_ = 0;
  static constexpr gint64 kMinInterval = 50 * 1000;  // µs
  bool finished_emitted_ = false;
  GMainContext* context_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  gulong cancel_handler_ = 0;

  sigc::signal<void()> started_, changed_, progress_changed_, finished_;
};

// Keeps every operation that has not finished yet and announces each new one.
class ProgressInfoManager {
 public:
  static ProgressInfoManager& get_default();
  // Tests only: forget every info.
  static void reset_for_tests();

  // A new info, announced with "new-progress-info"; the manager keeps it until it finishes.
  std::shared_ptr<ProgressInfo> create_info();
  std::vector<std::shared_ptr<ProgressInfo>> get_all_infos() const { return infos_; }

  sigc::signal<void(const std::shared_ptr<ProgressInfo>&)>& signal_new_progress_info() { return new_info_; }

 private:
  void remove(ProgressInfo* info);

  std::vector<std::shared_ptr<ProgressInfo>> infos_;
  Halcyra::Connections connections_;
  sigc::signal<void(const std::shared_ptr<ProgressInfo>&)> new_info_;
};

}  // namespace Vindle
