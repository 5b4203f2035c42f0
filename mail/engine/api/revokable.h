#pragma once
// An action that took effect locally and can still be undone (revoked) or made permanent
// (committed), each at most once. The base guards against overlapping and repeated calls and can
// commit by itself after a time-out; subclasses do the work in internal_revoke_async and
// internal_commit_async.
//
// Contract for subclasses: after undoing, call notify_revoked(); after committing, call
// notify_committed() with a handle that undoes the committed action, or none; success or failure,
// call set_invalid() before finishing.
//
// Make revokables with Revokable::create<Kind>(...): a pending automatic commit holds the revokable
// alive, so that dropping the last handle of an action does not lose it before it reaches the server,
// unless the kind commits by itself when released.
#include <giomm/cancellable.h>
#include <glib.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>

#include "common/property.h"
#include "common/task.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {

class Revokable : public BaseObject, public std::enable_shared_from_this<Revokable> {
 public:
  using CommittedSignal = sigc::signal<void(const std::shared_ptr<Revokable>&)>;

  template <class Kind, class... Args>
  static std::shared_ptr<Kind> create(Args&&... args) {
    auto revokable = std::make_shared<Kind>(std::forward<Args>(args)...);
    revokable->start_commit_timer();
    return revokable;
  }

  Revokable(const Revokable&) = delete;
  Revokable& operator=(const Revokable&) = delete;
  virtual ~Revokable();

  // False once revoked or committed (or given up); never true again.
  bool get_valid() const { return valid_.get(); }
  bool get_in_process() const { return in_process_.get(); }

  // Engine error ALREADY_OPEN while a revoke or commit runs, NOT_USABLE once invalid; otherwise the
  // internal operation's outcome, with "in-process" cleared before the caller sees it.
  virtual Halcyra::Task<void> revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  virtual Halcyra::Task<void> commit_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The automatic commit's delay as given at construction (timers run at the test time scale).
  uint32_t get_commit_timeout_sec() const { return commit_timeout_sec_; }
  bool has_pending_commit() const { return commit_timer_ != 0; }

  sigc::signal<void()>& signal_revoked() { return revoked_; }
  // Carries a handle that undoes the committed action, when the implementation offers one.
  CommittedSignal& signal_committed() { return committed_; }
  sigc::signal<void()>& signal_valid_changed() { return valid_.signal_changed(); }
  sigc::signal<void()>& signal_in_process_changed() { return in_process_.signal_changed(); }

 protected:
  // `commit_timeout_sec` 0: no automatic commit. `held_by_timer` false for a kind whose release
  // commits: its pending timer must not keep it from being released.
  explicit Revokable(uint32_t commit_timeout_sec, bool held_by_timer = true);

  virtual void notify_revoked() { revoked_.emit(); }
  virtual void notify_committed(const std::shared_ptr<Revokable>& commit_revokable) {
    committed_.emit(commit_revokable);
  }

  virtual Halcyra::Task<void> internal_revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  virtual Halcyra::Task<void> internal_commit_async(Glib::RefPtr<Gio::Cancellable> cancellable) = 0;

  void set_in_process(bool in_process) { in_process_.set(in_process); }
  void set_invalid() { valid_.set(false); }

 private:
  enum class Kind { REVOKE, COMMIT };
  Halcyra::Task<void> guarded(Kind kind, Glib::RefPtr<Gio::Cancellable> cancellable);
  void start_commit_timer();
  void cancel_commit_timer();
  static gboolean on_commit_timer(gpointer self);
  static Halcyra::Task<void> auto_commit(std::shared_ptr<Revokable> self);

  uint32_t commit_timeout_sec_;
  bool held_by_timer_;
  guint commit_timer_ = 0;
  // The reference the pending timer holds.
  std::shared_ptr<Revokable> timer_hold_;
  Halcyra::Property<bool> valid_{true};
  Halcyra::Property<bool> in_process_{false};
  sigc::signal<void()> revoked_;
  CommittedSignal committed_;
};

}  // namespace Mirel
