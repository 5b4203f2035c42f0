#pragma once
// Counted begin and commit around a kind-specific transaction: only the outermost pair of a nest does
// the work, every inner pair only counts. Code that changes many media items brackets the changes with
// it so that every database write lands in one transaction while collections hold back their
// notifications.
//
// A failing step is fatal: it goes to the error report (the program's fatal database-error dialog or
// its panic), which does not return in the program; a test may install a report that does.
#include <glibmm/error.h>

#include <functional>
#include <mutex>

class TransactionController {
 public:
  using ErrorReport = std::function<void(const Glib::Error& error)>;

  virtual ~TransactionController();
  TransactionController(const TransactionController&) = delete;
  TransactionController& operator=(const TransactionController&) = delete;

  void begin();
  // Requires a matching begin.
  void commit();
  int get_depth() const;

  // Told of every failed step. Without one the error is logged at error level, which ends the program.
  static void set_error_report(ErrorReport report);
  // The fatal report of a failed library step (a database error or any other).
  static void report_error(const Glib::Error& error);

 protected:
  TransactionController() = default;

  // Both raise Glib::Error.
  virtual void begin_impl() = 0;
  virtual void commit_impl() = 0;

 private:
  // Recursive: a kind's step may itself begin or commit on the same controller.
  mutable std::recursive_mutex mutex_;
  int count_ = 0;
};
