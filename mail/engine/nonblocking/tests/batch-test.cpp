/*
 * Runs batches on the test's own main loop and checks their ids, results, errors, signals and
 * lifetime under cancellation. The operations write to a trace and can wait on an Event gate, so a
 * test decides which one ends when. start() begins an execution and run_until_done() turns the
 * loop until a condition holds; between the two a test can look at a batch halfway through. A gate
 * must be notified only after its operation has begun to wait, because an Event does not remember
 * past notifications.
 */
#include "mail/engine/nonblocking/batch.h"
#include "mail/engine/nonblocking/event.h"
#include "mail/engine/nonblocking/tests/outcome.h"
#include "tests/support/log-capture.h"

using namespace Mirel::Nonblocking;
using Halcyra::Test::drain_main_loop;
using Mirel::Test::run_until_done;
using Mirel::Test::start;

namespace {
// GoogleTest takes ownership of the environment. Adding it from a static initializer registers it
// before the tests run.
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new Mirel::Test::GioInit);

struct Text : Mirel::BaseObject {
  explicit Text(std::string t) : text(std::move(t)) {}
  std::string text;
};

// Finishes when its gate opens (or at once without one), with a text or an error.
struct GatedOperation : BatchOperation {
  GatedOperation(std::string result, std::optional<Glib::Error> failure, std::shared_ptr<Event> gate,
                 std::vector<std::string>* trace)
      : result(std::move(result)), failure(std::move(failure)), gate(std::move(gate)), trace(trace) {}
  // Ignores the token, so cancelling an execution leaves a started operation waiting on its gate;
  // the cancellation test depends on that. Without a gate the body runs to its end without
  // suspending.
  Halcyra::Task<std::shared_ptr<Mirel::BaseObject>> execute_async(Glib::RefPtr<Gio::Cancellable>) override {
    trace->push_back("start " + result);
    if (gate) co_await gate->wait_async();
    trace->push_back("end " + result);
    if (failure) throw *failure;
    co_return std::make_shared<Text>(result);
  }
  std::string result;
  std::optional<Glib::Error> failure;
  std::shared_ptr<Event> gate;
  // Not owned: the vector has to outlive the operation, which still writes its "end" line after
  // the gate opens.
  std::vector<std::string>* trace;
};

// Returning by value cuts the Gio::Error down to a Glib::Error, keeping its domain and code. The
// tests below catch Gio::Error, so they also check that the batch raises the subclass again.
Glib::Error failure(const char* text) { return Gio::Error(Gio::Error::FAILED, text); }
}  // namespace

TEST(Batch, IdsAndTheSecondExecution) {
  Halcyra::Test::LogCapture::install(true);
  std::vector<std::string> trace;
  auto batch = Batch::create();
  auto empty = start(batch->execute_all_async());
  // Even with nothing to run, the execution does not finish inside the starting call but only once
  // the loop turns.
  EXPECT_FALSE(empty->done);
  ASSERT_TRUE(run_until_done([&] { return empty->done; }));
  EXPECT_TRUE(empty->value) << "an empty batch succeeds";
  // An execution closes the batch for good, even one that had no operations and has already
  // finished.
  EXPECT_EQ(batch->add(std::make_shared<GatedOperation>("x", std::nullopt, nullptr, &trace)), -1);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("NonblockingBatch already executed or executing",
                                                  G_LOG_LEVEL_WARNING));
  auto again = start(batch->execute_all_async());
  ASSERT_TRUE(run_until_done([&] { return again->done; }));
  ASSERT_TRUE(again->error);
  EXPECT_EQ(again->error->code(), Gio::Error::PENDING);

  auto fresh = Batch::create();
  std::vector<int> added;
  fresh->signal_added().connect([&](const std::shared_ptr<BatchOperation>&, int id) { added.push_back(id); });
  EXPECT_EQ(fresh->add(std::make_shared<GatedOperation>("a", std::nullopt, nullptr, &trace)), 1);
  EXPECT_EQ(fresh->add(std::make_shared<GatedOperation>("b", std::nullopt, nullptr, &trace)), 2);
  EXPECT_EQ(added, (std::vector<int>{1, 2}));
  EXPECT_EQ(fresh->get_ids(), (std::set<int>{1, 2}));
  EXPECT_EQ(fresh->get_size(), 2);
  EXPECT_EQ(fresh->get_result(99), nullptr);
  EXPECT_EQ(fresh->get_operation(99), nullptr);
}

TEST(Batch, CollectsResultsAndTheFirstErrorInCompletionOrder) {
  std::vector<std::string> trace;
  // Two separate gates let the third operation end before the second, so completion order differs
  // from id order.
  auto gate2 = std::make_shared<Event>(), gate3 = std::make_shared<Event>();
  auto batch = Batch::create();
  int ok = batch->add(std::make_shared<GatedOperation>("one", std::nullopt, nullptr, &trace));
  int second = batch->add(std::make_shared<GatedOperation>("two", failure("second broke"), gate2, &trace));
  int third = batch->add(std::make_shared<GatedOperation>("three", failure("third broke"), gate3, &trace));
  int started = -1, completed_ops = 0, completed = 0;
  std::string completed_error;
  batch->signal_started().connect([&](int n) { started = n; });
  batch->signal_operation_completed().connect([&](const std::shared_ptr<BatchOperation>&,
                                                  const std::shared_ptr<Mirel::BaseObject>&,
                                                  const Glib::Error*) { ++completed_ops; });
  batch->signal_completed().connect([&](int n, const Glib::Error* e) {
    completed = n;
    completed_error = e ? e->what() : "";
  });

  auto run = start(batch->execute_all_async());
  // No loop turn has happened yet: the signal is emitted within the call that starts the
  // execution.
  EXPECT_EQ(started, 3);
  // Every operation started before any completion, even the one that finished at once.
  EXPECT_EQ(trace, (std::vector<std::string>{"start one", "end one", "start two", "start three"}));
  EXPECT_EQ(completed_ops, 0);
  try {
    batch->get_result(second);
    FAIL() << "a running operation has no result";
  } catch (const Gio::Error& e) {
    EXPECT_EQ(e.code(), Gio::Error::BUSY);
    EXPECT_EQ(e.what(), "NonblockingBatchOperation 2 not completed");
  }
  // Opens the third gate first. The ungated operation and this one make the two completions
  // awaited below, while the second is still held, so "third broke" becomes the first error
  // although its id is higher.
  gate3->notify();
  ASSERT_TRUE(run_until_done([&] { return completed_ops == 2; }));
  gate2->notify();
  ASSERT_TRUE(run_until_done([&] { return run->done; }));
  EXPECT_TRUE(run->value) << "operation failures do not fail the execution";
  EXPECT_EQ(completed_ops, 3);
  EXPECT_EQ(completed, 3);
  EXPECT_EQ(completed_error, "third broke");
  EXPECT_EQ(batch->get_first_exception_message(), "third broke");
  EXPECT_EQ(std::dynamic_pointer_cast<Text>(batch->get_result(ok))->text, "one");
  // Each id gives back its own error, not just the first one recorded.
  for (auto [id, text] : {std::pair{second, "second broke"}, std::pair{third, "third broke"}}) {
    try {
      batch->get_result(id);
      FAIL() << "expected the operation's own error";
    } catch (const Gio::Error& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
  EXPECT_THROW(batch->throw_first_exception(), Gio::Error);
}

TEST(Batch, CancellationBeforeAndDuringTheWait) {
  std::vector<std::string> trace;
  auto token = Gio::Cancellable::create();
  token->cancel();
  auto before = Batch::create();
  before->add(std::make_shared<GatedOperation>("never", std::nullopt, nullptr, &trace));
  auto r = start(before->execute_all_async(token));
  ASSERT_TRUE(run_until_done([&] { return r->done; }));
  EXPECT_EQ(r->message(), "NonblockingBatch cancelled before executing");
  // The empty trace shows that a token cancelled beforehand keeps the operations from starting at
  // all.
  EXPECT_TRUE(trace.empty());

  auto gate = std::make_shared<Event>();
  auto during_token = Gio::Cancellable::create();
  auto during = Batch::create();
  during->add(std::make_shared<GatedOperation>("slow", std::nullopt, gate, &trace));
  bool completed = false;
  during->signal_completed().connect([&](int, const Glib::Error*) { completed = true; });
  auto w = start(during->execute_all_async(during_token));
  // The operation is already waiting on its gate here, so the cancellation ends only the caller's
  // wait.
  during_token->cancel();
  ASSERT_TRUE(run_until_done([&] { return w->done; }));
  EXPECT_EQ(w->message(), "User cancelled operation");
  // Giving up the wait is not completion: the signal stays silent until the operation itself has
  // ended.
  EXPECT_FALSE(completed);
  // Watches the batch without keeping it alive, so the checks below can tell when its last owner
  // lets go.
  std::weak_ptr<Batch> watch = during;
  during.reset();  // the running operation keeps the batch
  EXPECT_FALSE(watch.expired());
  // Lets the abandoned operation finish. The batch still emits its completed signal though nobody
  // awaits the execution, and it is freed once the last runner has let go of it, which may take
  // further loop turns.
  gate->notify();
  ASSERT_TRUE(run_until_done([&] { return completed; }));
  ASSERT_TRUE(run_until_done([&] { return watch.expired(); }));
  ASSERT_TRUE(run_until_done([] { return Halcyra::spawned_task_count() == 0; }))
      << "no operation runner is left behind";
}
