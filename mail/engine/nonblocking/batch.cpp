/*
 * Runs a set of operations concurrently and wakes the caller when the last one has finished. add()
 * collects them until execute_all_async() locks the batch for good; each then runs in its own
 * coroutine, and complete() stores its outcome in its Context. The last completion notifies the
 * semaphore the caller waits on. A failure does not stop the other operations: it is kept for
 * get_result(), and the first Glib error also for throw_first_exception().
 */
#include "mail/engine/nonblocking/batch.h"

#include <giomm/error.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"

namespace Mirel::Nonblocking {

namespace {
const char* const ALREADY = "NonblockingBatch already executed or executing";

// Rethrowing is how the type inside an exception_ptr is found. Both no error and a non-Glib error
// give nullopt, so callers test the pointer to tell them apart.
std::optional<Glib::Error> glib_error(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    return e;
  } catch (...) {
    return std::nullopt;
  }
}

// Raises a copy of a stored failure: Glib errors are copied, anything else (a bug of ours) is rethrown.
[[noreturn]] void raise_copy(const std::exception_ptr& error) {
  if (auto e = glib_error(error)) detail::throw_copy(*e);
  std::rethrow_exception(error);
}
}  // namespace

std::shared_ptr<Batch> Batch::create() { return std::shared_ptr<Batch>(new Batch()); }

int Batch::add(std::shared_ptr<BatchOperation> operation) {
  // Once locked, the list cannot grow, so the total that complete() counts towards stays fixed and
  // its Context reference stays valid.
  if (locked_) {
    HLOG_WARNING("%s", ALREADY);
    return -1;
  }
  // Ids start at 1 in order of insertion, so id 3 sits at index 2; the lookups by id rely on this.
  int id = int(contexts_.size()) + 1;
  contexts_.push_back(Context{id, operation, false, nullptr, nullptr});
  added_.emit(operation, id);
  return id;
}

Halcyra::Task<void> Batch::execute_all_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The operations hold the batch while they run; this keeps it until the caller has its answer.
  auto self = shared_from_this();
  std::exception_ptr early;
  if (locked_) {
    early = std::make_exception_ptr(Gio::Error(Gio::Error::PENDING, ALREADY));
  } else {
    // Set before the cancellation and empty checks, so even a run that ends early uses up the
    // batch.
    locked_ = true;
    if (!contexts_.empty() && cancellable && cancellable->is_cancelled())
      early = detail::cancelled("NonblockingBatch cancelled before executing");
  }
  if (early || contexts_.empty()) {
    co_await Halcyra::idle(WAKE_PRIORITY);
    if (early) std::rethrow_exception(early);
    co_return;
  }

  started_.emit(int(contexts_.size()));
  // Every operation starts before any completion is handled: one that ends at once is handled
  // from the main loop, after this loop.
  std::size_t count = 0;
  starting_ = true;
  for (auto& context : contexts_) {
    Halcyra::spawn(run(self, context.id, cancellable), "NonblockingBatch operation");
    ++count;
  }
  starting_ = false;
  if (count != contexts_.size()) HLOG_FATAL("assertion failed: (count == contexts.size)");

  // A cancelled token can end this wait while operations are still running. Their own failures are
  // not raised here; the caller has to ask for them.
  co_await semaphore_.wait_async(cancellable);
}

Halcyra::Task<void> Batch::run(std::shared_ptr<Batch> self, int id,
                               Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::shared_ptr<BaseObject> result;
  std::exception_ptr error;
  try {
    result = co_await self->contexts_[id - 1].operation->execute_async(cancellable);
  } catch (...) {
    // Stored for later, since co_await is not allowed inside a catch block and the next step may
    // suspend.
    error = std::current_exception();
  }
  if (self->starting_) co_await Halcyra::idle(WAKE_PRIORITY);
  self->complete(self->contexts_[id - 1], std::move(result), std::move(error));
}

void Batch::complete(Context& context, std::shared_ptr<BaseObject> result, std::exception_ptr error) {
  context.completed = true;
  context.returned = std::move(result);
  context.threw = error;
  auto as_glib = glib_error(error);
  // Such an error reaches listeners as null and never becomes the first exception, but
  // get_result() still rethrows it from the Context.
  if (error && !as_glib)
    HLOG_CRITICAL("NonblockingBatchOperation %d failed with a non-GLib exception", context.id);
  if (as_glib && !first_exception_) first_exception_ = as_glib;
  operation_completed_.emit(context.operation, context.returned, as_glib ? &*as_glib : nullptr);

  if (completed_ops_ >= int(contexts_.size()))
    HLOG_FATAL("assertion failed: (completed_ops < contexts.size)");
  // With three operations only the third completion gets here with 3 == 3. The woken caller
  // resumes later from the idle queue, so completed_ is emitted first.
  if (++completed_ops_ == int(contexts_.size())) {
    try {
      semaphore_.notify();
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to notify NonblockingBatch semaphore: %s", e.what().c_str());
    }
    completed_.emit(completed_ops_, get_first_exception());
  }
}

std::set<int> Batch::get_ids() const {
  std::set<int> ids;
  for (auto& c : contexts_) ids.insert(c.id);
  return ids;
}

std::shared_ptr<BatchOperation> Batch::get_operation(int id) const {
  if (id < 1 || id > int(contexts_.size())) return nullptr;
  return contexts_[id - 1].operation;
}

std::shared_ptr<BaseObject> Batch::get_result(int id) const {
  if (id < 1 || id > int(contexts_.size())) return nullptr;
  const Context& context = contexts_[id - 1];
  // An unfinished operation raises BUSY, because null already stands for an unknown id or an
  // operation without a result.
  if (!context.completed)
    throw Gio::Error(Gio::Error::BUSY, Halcyra::format("NonblockingBatchOperation %d not completed", id));
  if (context.threw) raise_copy(context.threw);
  return context.returned;
}

void Batch::throw_first_exception() const {
  if (first_exception_) detail::throw_copy(*first_exception_);
}

std::optional<std::string> Batch::get_first_exception_message() const {
  if (!first_exception_) return std::nullopt;
  return first_exception_->what();
}

}  // namespace Mirel::Nonblocking
