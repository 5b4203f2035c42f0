/*
 * Carries an operation's state from its worker thread to listeners on a main loop. Setters change
 * fields under mutex_, then hand a signal bit to queue(), which merges bits in pending_ and
 * attaches a source to context_. That source calls emit_pending(), which sends the merged signals
 * from the loop's thread. The manager lists running infos and drops one when its finished signal
 * fires.
 */
#include "platform/files-core/core/vindle-progress-info.h"

#include <gio/gio.h>

#include <algorithm>

namespace Vindle {

// The context is the constructing thread's default, so an info has to be made on the thread whose
// loop should deliver its signals.
ProgressInfo::ProgressInfo()
    : context_(g_main_context_ref_thread_default()), cancellable_(Gio::Cancellable::create()) {
  // A cancellation wakes a paused worker at once.
  cancel_handler_ = g_cancellable_connect(cancellable_->gobj(), G_CALLBACK(+[](GCancellable*, gpointer self) {
                                            auto* info = static_cast<ProgressInfo*>(self);
                                            // A worker that has tested the wait condition but is
                                            // not asleep yet still holds mutex_; taking it here
                                            // keeps the wake-up from slipping past.
                                            std::lock_guard<std::mutex> lock(info->mutex_);
                                            info->pause_cv_.notify_all();
                                          }),
                                          this, nullptr);
}

ProgressInfo::~ProgressInfo() {
  // The handler holds a bare pointer to this info. Disconnecting waits for a handler running on
  // another thread, so it cannot touch a destroyed object; zero means emit_pending() already
  // disconnected it.
  if (cancel_handler_) g_cancellable_disconnect(cancellable_->gobj(), cancel_handler_);
  g_main_context_unref(context_);
}

std::string ProgressInfo::get_title() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return title_;
}
std::string ProgressInfo::get_status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}
std::string ProgressInfo::get_details() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return details_;
}
double ProgressInfo::get_progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}
double ProgressInfo::get_current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}
double ProgressInfo::get_total() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}
bool ProgressInfo::get_is_started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_flag_;
}
bool ProgressInfo::get_is_paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}
bool ProgressInfo::get_is_finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_flag_;
}

// The constructor's handler runs inside this call and locks mutex_, so the caller must not hold
// it.
void ProgressInfo::cancel() { cancellable_->cancel(); }

void ProgressInfo::pause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ || finished_flag_) return;
    paused_ = true;
  }
  // queue() locks mutex_ itself and std::mutex is not recursive, hence the closed scope above.
  queue(CHANGED);
}

void ProgressInfo::resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!paused_) return;
    paused_ = false;
    pause_cv_.notify_all();
  }
  queue(CHANGED);
}

bool ProgressInfo::wait_while_paused() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Cancellation wins over a pause: the worker wakes with paused_ still set and gets false.
  pause_cv_.wait(lock, [this] { return !paused_ || cancellable_->is_cancelled(); });
  return !cancellable_->is_cancelled();
}

void ProgressInfo::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_flag_) return;
    started_flag_ = true;
  }
  queue(STARTED);
}

void ProgressInfo::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_flag_) return;
    finished_flag_ = true;
    paused_ = false;
  }
  queue(FINISHED);
}

void ProgressInfo::take_title(std::string title) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = std::move(title);
  }
  queue(CHANGED);
}
void ProgressInfo::take_status(std::string status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = std::move(status);
  }
  queue(CHANGED);
}
void ProgressInfo::take_details(std::string details) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    details_ = std::move(details);
  }
  queue(CHANGED);
}

void ProgressInfo::set_progress(double current, double total) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = current;
    total_ = total;
    // 30 of 120 gives 0.25 and 130 of 120 is held at 1; a total of zero gives -1 instead of a
    // division by zero.
    progress_ = total > 0 ? std::clamp(current / total, 0.0, 1.0) : -1;
  }
  queue(PROGRESS);
}

void ProgressInfo::pulse_progress() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = -1;
  }
  queue(PROGRESS);
}

void ProgressInfo::queue(unsigned what) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ |= what;
  // Amounts and texts go out at most every kMinInterval: a copy of many small files would otherwise
  // wake the main loop for each of them. Starting, finishing and pausing go out at once, even when
  // amounts are already waiting for their interval.
  bool urgent = (what & (STARTED | FINISHED)) || paused_;
  // A NOW source will carry the new bit too, and a DELAYED one is soon enough for what is not
  // urgent. An urgent bit during a delay gets a second source.
  if (queued_ == Queued::NOW || (queued_ == Queued::DELAYED && !urgent)) return;
  gint64 now = g_get_monotonic_time();
  gint64 wait = 0;
  // With the last emission 20 ms ago, 30,000 µs are left and the timer below is set to 31 ms,
  // rounded up so it does not fire early. Before the first emission last_emit_ is 0 and there is
  // no wait.
  if (!urgent && last_emit_ && now - last_emit_ < kMinInterval) wait = kMinInterval - (now - last_emit_);
  queued_ = wait > 0 ? Queued::DELAYED : Queued::NOW;
  // The source holds the info, so a worker that ends before its signals went out leaves them due.
  auto* hold = new std::shared_ptr<ProgressInfo>(shared_from_this());
  GSource* source =
      wait > 0 ? g_timeout_source_new(static_cast<guint>(wait / 1000) + 1) : g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &ProgressInfo::on_idle, hold,
                        [](gpointer p) { delete static_cast<std::shared_ptr<ProgressInfo>*>(p); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

gboolean ProgressInfo::on_idle(gpointer data) {
  (*static_cast<std::shared_ptr<ProgressInfo>*>(data))->emit_pending();
  return G_SOURCE_REMOVE;
}

void ProgressInfo::emit_pending() {
  unsigned what;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bits are taken and queued_ is reset before emitting, so a change made by a listener queues a
    // fresh source. Emission is unlocked because listeners may call getters that lock mutex_.
    what = pending_;
    pending_ = 0;
    queued_ = Queued::NONE;
    last_emit_ = g_get_monotonic_time();
  }
  if (what & STARTED) started_.emit();
  if (what & CHANGED) changed_.emit();
  if (what & PROGRESS) progress_changed_.emit();
  if ((what & FINISHED) && !finished_emitted_) {
    if (!(what & PROGRESS)) progress_changed_.emit();  // the last amounts
    finished_emitted_ = true;
    // The manager lets go of the info only after its listeners have seen the end.
    auto self = shared_from_this();
    finished_.emit();
    // A later cancel() no longer reaches this info, and the zero keeps the destructor from
    // disconnecting twice.
    g_cancellable_disconnect(cancellable_->gobj(), cancel_handler_);
    cancel_handler_ = 0;
  }
}

namespace {
ProgressInfoManager*& manager_slot() {
  static ProgressInfoManager* m = nullptr;
  return m;
}
}  // namespace

ProgressInfoManager& ProgressInfoManager::get_default() {
  auto& m = manager_slot();
  if (!m) m = new ProgressInfoManager();
  return *m;
}

void ProgressInfoManager::reset_for_tests() {
  delete manager_slot();
  manager_slot() = nullptr;
}

std::shared_ptr<ProgressInfo> ProgressInfoManager::create_info() {
  auto info = std::make_shared<ProgressInfo>();
  infos_.push_back(info);
  // A shared pointer captured here would sit in the info's own signal and could keep the info
  // alive through itself; remove() only compares the raw one.
  connections_ += info->signal_finished().connect([this, raw = info.get()] { remove(raw); });
  // Announced last, so a listener already finds the info in get_all_infos().
  new_info_.emit(info);
  return info;
}

void ProgressInfoManager::remove(ProgressInfo* info) {
  std::erase_if(infos_, [info](const auto& i) { return i.get() == info; });
}

}  // namespace Vindle
