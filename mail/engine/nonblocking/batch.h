#pragma once
// Starts several independent operations at once, waits for all of them, and keeps each one's result
// or error under the id it was given when added (1, 2, ...). A batch runs once; operation failures
// never fail the execution, they are read afterwards.
#include <sigc++/signal.h>

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/engine/nonblocking/batch-operation.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::Nonblocking {

class Batch : public BaseObject, public std::enable_shared_from_this<Batch> {
 public:
  static std::shared_ptr<Batch> create();

  // The new id, or -1 (with a warning) once execution has begun.
  int add(std::shared_ptr<BatchOperation> operation);
  // Raises the I/O pending error on a second execution and the cancelled error when the token is
  // cancelled before the start or during the wait; the operations go on running in the latter case.
  Halcyra::Task<void> execute_all_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  std::set<int> get_ids() const;
  std::shared_ptr<BatchOperation> get_operation(int id) const;
  // Null for an unknown id; raises the I/O busy error before the operation completed, or (a copy of)
  // the operation's own error.
  std::shared_ptr<BaseObject> get_result(int id) const;
  void throw_first_exception() const;
  // The first error in completion order.
  const Glib::Error* get_first_exception() const { return first_exception_ ? &*first_exception_ : nullptr; }
  std::optional<std::string> get_first_exception_message() const;
  int get_size() const { return int(contexts_.size()); }

  sigc::signal<void(const std::shared_ptr<BatchOperation>&, int)>& signal_added() { return added_; }
  sigc::signal<void(int)>& signal_started() { return started_; }
  sigc::signal<void(const std::shared_ptr<BatchOperation>&, const std::shared_ptr<BaseObject>&,
                    const Glib::Error*)>&
  signal_operation_completed() {
    return operation_completed_;
  }
  sigc::signal<void(int, const Glib::Error*)>& signal_completed() { return completed_; }

 protected:
  Batch() = default;

 private:
  struct Context {
    int id;
    std::shared_ptr<BatchOperation> operation;
    bool completed = false;
    std::shared_ptr<BaseObject> returned;
    std::exception_ptr threw;
  };

  static Halcyra::Task<void> run(std::shared_ptr<Batch> self, int id,
                                 Glib::RefPtr<Gio::Cancellable> cancellable);
  void complete(Context& context, std::shared_ptr<BaseObject> result, std::exception_ptr error);

  std::vector<Context> contexts_;  // contexts_[id - 1]
  bool locked_ = false;
  bool starting_ = false;
  int completed_ops_ = 0;
  std::optional<Glib::Error> first_exception_;
  Semaphore semaphore_;

  sigc::signal<void(const std::shared_ptr<BatchOperation>&, int)> added_;
  sigc::signal<void(int)> started_;
  sigc::signal<void(const std::shared_ptr<BatchOperation>&, const std::shared_ptr<BaseObject>&,
                    const Glib::Error*)>
      operation_completed_;
  sigc::signal<void(int, const Glib::Error*)> completed_;
};

}  // namespace Mirel::Nonblocking
