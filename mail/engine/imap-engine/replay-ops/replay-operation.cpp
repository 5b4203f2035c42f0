/*
 * Implements what the operations have in common: names for log lines, the single ready mark and
 * ordering by submission number. The outcome goes from notify_ready through err_ to the waiters,
 * which wake on the semaphore and rethrow it.
 */
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

#include <glibmm/error.h>

#include "common/log.h"
#include "common/printf.h"

namespace Mirel::ImapEngine {

const char* ReplayOperation::to_string(Scope scope) {
  switch (scope) {
    case Scope::LOCAL_AND_REMOTE:
      return "local-and-remote";
    case Scope::LOCAL_ONLY:
      return "local-only";
    case Scope::REMOTE_ONLY:
      return "remote-only";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "";
}

const char* ReplayOperation::to_string(Status status) {
  return status == Status::COMPLETED ? "completed" : "continue";
}

const char* ReplayOperation::to_string(OnError on_error) {
  switch (on_error) {
    case OnError::THROW:
      return "throw";
    case OnError::RETRY:
      return "retry";
    case OnError::IGNORE:
      return "ignore";
  }
  return "";
}

const char* ReplayOperation::value_name(OnError on_error) {
  switch (on_error) {
    case OnError::THROW:
      return "MIREL_IMAP_ENGINE_REPLAY_OPERATION_ON_ERROR_THROW";
    case OnError::RETRY:
      return "MIREL_IMAP_ENGINE_REPLAY_OPERATION_ON_ERROR_RETRY";
    case OnError::IGNORE:
      return "MIREL_IMAP_ENGINE_REPLAY_OPERATION_ON_ERROR_IGNORE";
  }
  return "";
}

ReplayOperation::ReplayOperation(std::string name, Scope scope, OnError on_remote_error)
    : name_(std::move(name)), scope_(scope), on_remote_error_(on_remote_error) {}

// A second call is logged and dropped, so the first outcome stands.
void ReplayOperation::notify_ready(std::exception_ptr err) {
  if (ready_.is_passed()) {
    HLOG_CRITICAL("%s: assertion '!semaphore.is_passed()' failed", to_string().c_str());
    return;
  }
  // Stored before the semaphore is notified, because a woken waiter reads err_ straight away.
  err_ = std::move(err);
  try {
    ready_.notify();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to notify replay operation as ready: [%s] %s", name_.c_str(), e.what().c_str());
  }
}

// A wait that fails, as on cancellation, throws from the first line, so err_ is not looked at.
// Otherwise each waiter gets the same stored error.
Halcyra::Task<void> ReplayOperation::wait_for_ready_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await ready_.wait_async(std::move(cancellable));
  if (err_) std::rethrow_exception(err_);
}

// Number 12 with a state reads "[12] Append: remote_count=10 positions.size=2
// remote_retry_count=0"; without one, the colon and state are left out.
std::string ReplayOperation::to_string() const {
  std::string state = describe_state();
  if (state.empty())
    return Halcyra::format("[%lld] %s remote_retry_count=%d", (long long)submission_number_, name_.c_str(),
                           remote_retry_count_);
  return Halcyra::format("[%lld] %s: %s remote_retry_count=%d", (long long)submission_number_, name_.c_str(),
                         state.c_str(), remote_retry_count_);
}

int ReplayOperation::compare_to(const ReplayOperation& other) const {
  if (submission_number_ < 0 || other.submission_number_ < 0)
    HLOG_CRITICAL("%s: comparing an unscheduled replay operation", name_.c_str());
  // Gives -1, 0 or 1: 4 against 7 is -1, and 7 against 4 is the true comparison converted to 1.
  return submission_number_ < other.submission_number_ ? -1 : submission_number_ > other.submission_number_;
}

// An exception_ptr gives no direct access to its exception, so it is rethrown here and caught by
// type. The last handler keeps foreign types from escaping into the logging caller.
std::string error_message(const std::exception_ptr& err) {
  if (!err) return "(null)";
  try {
    std::rethrow_exception(err);
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace Mirel::ImapEngine
