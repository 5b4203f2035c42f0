#include "mail/engine/api/revokable.h"

#include "common/awaiters.h"
#include "common/time-scale.h"
#include "mail/engine/api/engine-error.h"

namespace Mirel {

Revokable::Revokable(uint32_t commit_timeout_sec, bool held_by_timer)
    : commit_timeout_sec_(commit_timeout_sec), held_by_timer_(held_by_timer) {
  // These signals end the action one way or another: nothing is left to commit automatically.
  revoked_.connect([this] { cancel_commit_timer(); });
  committed_.connect([this](const std::shared_ptr<Revokable>&) { cancel_commit_timer(); });
  valid_.signal_changed().connect([this] {
    if (!valid_.get()) cancel_commit_timer();
  });
}

Revokable::~Revokable() {
  if (commit_timer_) g_source_remove(commit_timer_);
}

void Revokable::start_commit_timer() {
  if (commit_timeout_sec_ == 0) return;
  if (held_by_timer_) timer_hold_ = shared_from_this();
  commit_timer_ =
      g_timeout_add_full(G_PRIORITY_DEFAULT, Halcyra::scaled_ms(uint64_t(commit_timeout_sec_) * 1000),
                         &Revokable::on_commit_timer, this, nullptr);
}

void Revokable::cancel_commit_timer() {
  if (!commit_timer_) return;
  g_source_remove(commit_timer_);
  commit_timer_ = 0;
  // Dropping the timer's reference here could end this object inside its own call; let the main loop
  // drop it.
  auto* hold = new std::shared_ptr<Revokable>(std::move(timer_hold_));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        delete static_cast<std::shared_ptr<Revokable>*>(data);
        return G_SOURCE_REMOVE;
      },
      hold, nullptr);
}

gboolean Revokable::on_commit_timer(gpointer data) {
  auto* self = static_cast<Revokable*>(data);
  self->commit_timer_ = 0;
  // Without the timer's own reference the object is alive all the same: its end removes the timer.
  auto hold = self->held_by_timer_ ? std::move(self->timer_hold_) : self->shared_from_this();
  if (self->get_valid() && !self->get_in_process())
    Halcyra::spawn(auto_commit(hold), "Revokable auto-commit");
  return G_SOURCE_REMOVE;
}

Halcyra::Task<void> Revokable::auto_commit(std::shared_ptr<Revokable> self) {
  // Nobody waits for an automatic commit, and its failure is not anyone's to handle.
  try {
    co_await self->commit_async();
  } catch (...) {
  }
}

Halcyra::Task<void> Revokable::revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  return guarded(Kind::REVOKE, std::move(cancellable));
}

Halcyra::Task<void> Revokable::commit_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  return guarded(Kind::COMMIT, std::move(cancellable));
}

Halcyra::Task<void> Revokable::guarded(Kind kind, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (get_in_process() || !get_valid()) {
    bool running = get_in_process();
    // A refusal completes from the main loop, never inside the call.
    co_await Halcyra::idle(G_PRIORITY_DEFAULT);
    if (running) raise_engine_error(EngineError::ALREADY_OPEN, "Already revoking or committing operation");
    raise_engine_error(EngineError::NOT_USABLE, "Revokable not valid");
  }
  set_in_process(true);
  std::exception_ptr failure;
  try {
    if (kind == Kind::REVOKE)
      co_await internal_revoke_async(cancellable);
    else
      co_await internal_commit_async(cancellable);
  } catch (...) {
    failure = std::current_exception();
  }
  set_in_process(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Mirel
