/*
 * Counts nested begin and commit calls on a controller under its lock, runs the virtual step at
 * the outermost level, and sends a failed step's error to one report shared by the whole process.
 */
#include "photos/media/transaction-controller.h"

#include "common/log.h"
#include "photos/db/database-error.h"

namespace {
TransactionController::ErrorReport& error_report() {
  static TransactionController::ErrorReport report;
  return report;
}
}  // namespace

TransactionController::~TransactionController() {
  if (count_ != 0) HLOG_FATAL("~TransactionController: assertion failed: (count == 0)");
}

void TransactionController::set_error_report(ErrorReport report) { error_report() = std::move(report); }

void TransactionController::report_error(const Glib::Error& error) {
  if (error_report()) {
    error_report()(error);
    return;
  }
  if (error.domain() == DatabaseError::domain().quark())
    HLOG_FATAL("Unable to access the photo library: %s", error.what().c_str());
  HLOG_FATAL("%s", error.what().c_str());
}

void TransactionController::begin() {
  std::lock_guard lock(mutex_);
  // The count goes up before begin_impl runs, so a begin made inside that step finds depth 1 and
  // just counts.
  if (count_++ > 0) return;
  try {
    begin_impl();
  } catch (const Glib::Error& error) {
    // The level did not open.
    --count_;
    report_error(error);
  }
}

void TransactionController::commit() {
  std::lock_guard lock(mutex_);
  if (count_ <= 0) HLOG_FATAL("commit: assertion failed: (count > 0)");
  // The level is given up before commit_impl runs, so a failed commit also leaves the depth at 0.
  if (--count_ > 0) return;
  try {
    commit_impl();
  } catch (const Glib::Error& error) {
    report_error(error);
  }
}

int TransactionController::get_depth() const {
  std::lock_guard lock(mutex_);
  return count_;
}
