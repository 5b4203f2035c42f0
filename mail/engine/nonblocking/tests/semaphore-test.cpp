/*
 * Checks the family of awaitable semaphores: which waiters one notification reaches, whether a
 * later wait passes, and how cancellation, destruction, counting and carried results behave. A
 * wait is started as a task, the loop is drained so that it is really suspended, and then the
 * semaphore is notified, cancelled or destroyed. Waiters resume from the main loop and not inside
 * the triggering call, so several tests act in the gap between being woken and being resumed. The
 * base kinds differ in whom they wake, while the counting and reporting kinds add a count or an
 * outcome to the wait.
 */
#include <thread>

#include "mail/engine/nonblocking/counting-semaphore.h"
#include "mail/engine/nonblocking/event.h"
#include "mail/engine/nonblocking/reporting-semaphore.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "mail/engine/nonblocking/spinlock.h"
#include "mail/engine/nonblocking/tests/outcome.h"
#include "tests/support/log-capture.h"

using namespace Mirel::Nonblocking;
using Halcyra::Test::drain_main_loop;
using Mirel::Test::run_until_done;
using Mirel::Test::start;

namespace {
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new Mirel::Test::GioInit);
}

TEST(Semaphore, StaysPassedUntilReset) {
  Semaphore sem;
  sem.notify();
  auto first = start(sem.wait_async());
  EXPECT_FALSE(first->done) << "even a wait that passes at once answers from the main loop";
  ASSERT_TRUE(run_until_done([&] { return first->done; }));
  EXPECT_TRUE(first->value);

  // Closes the semaphore again; without this the second wait would pass on the strength of the
  // first notification.
  sem.reset();
  auto second = start(sem.wait_async());
  drain_main_loop();
  EXPECT_FALSE(second->done);
  sem.notify();
  EXPECT_FALSE(second->done) << "a waiter never resumes inside the notify";
  ASSERT_TRUE(run_until_done([&] { return second->done; }));
  EXPECT_TRUE(second->value);
}

// How one notification with two waiters ends for each kind, and whether a third wait after it passes.
TEST(Semaphore, EachKindWakesAsItShould) {
  // `second_wakes` tells whether one notification ends both waits, and `later_wait_passes` whether
  // a wait begun after it goes through without another.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<AbstractSemaphore>()> make;
    bool second_wakes;
    bool later_wait_passes;
  };
  const Case cases[] = {
      {"Semaphore", [] { return std::make_unique<Semaphore>(); }, true, true},
      {"Event", [] { return std::make_unique<Event>(); }, true, false},
      {"Spinlock", [] { return std::make_unique<Spinlock>(); }, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sem = c.make();
    // The order of these two starts counts for the Spinlock, which serves the oldest waiter first.
    auto a = start(sem->wait_async());
    auto b = start(sem->wait_async());
    drain_main_loop();
    sem->notify();
    // Begun after the notification but before the loop turns, so it shows whether the semaphore
    // stayed open and not merely who was queued.
    auto later = start(sem->wait_async());
    ASSERT_TRUE(run_until_done([&] { return a->done; }));
    // Waiting for the first task alone proves nothing about the others; draining lets them finish
    // if they are going to.
    drain_main_loop();
    EXPECT_TRUE(a->value);
    EXPECT_EQ(b->done, c.second_wakes);
    EXPECT_EQ(later->done, c.later_wait_passes);
    if (!c.second_wakes) {
      // The oldest waiter went first; the next notification is the second's.
      sem->notify();
      ASSERT_TRUE(run_until_done([&] { return b->done; }));
    }
    // Release whoever still waits so no frame is left behind.
    while (!later->done) {
      sem->notify();
      run_until_done([&] { return later->done; });
    }
  }
}

TEST(Semaphore, SpinlockNotifyWithoutWaiterIsLost) {
  Spinlock lock;
  // Nobody is queued, and this kind does not remember the notification, so the wait below needs
  // one of its own.
  lock.notify();
  auto w = start(lock.wait_async());
  drain_main_loop();
  EXPECT_FALSE(w->done);
  lock.notify();
  ASSERT_TRUE(run_until_done([&] { return w->done; }));
}

TEST(Semaphore, CancelledWaiterLeavesTheQueue) {
  Spinlock lock;
  auto token = Gio::Cancellable::create();
  auto a = start(lock.wait_async(token));
  auto b = start(lock.wait_async());
  drain_main_loop();
  // Takes the first waiter out of the queue although its task has not yet heard of it.
  token->cancel();
  EXPECT_FALSE(a->done) << "cancellation also resumes from the main loop";
  ASSERT_TRUE(run_until_done([&] { return a->done; }));
  EXPECT_TRUE(a->cancelled());
  EXPECT_EQ(a->message(), "User cancelled operation");
  // The cancelled waiter no longer holds a place: the one notification reaches the second.
  lock.notify();
  ASSERT_TRUE(run_until_done([&] { return b->done; }));
  EXPECT_TRUE(b->value);
}

TEST(Semaphore, WaiterCancelledAfterWakingFailsAndHandsTheWakeUpOn) {
  Spinlock lock;
  auto token = Gio::Cancellable::create();
  auto a = start(lock.wait_async(token));
  auto b = start(lock.wait_async());
  drain_main_loop();
  // The notification is already spent on the first waiter when its token is cancelled. If the
  // failing waiter did not pass it on, the second would wait for a notification that has already
  // been used up.
  lock.notify();    // wakes a only
  token->cancel();  // before a has run
  ASSERT_TRUE(run_until_done([&] { return a->done && b->done; }));
  EXPECT_EQ(a->message(), "User cancelled operation");
  EXPECT_TRUE(b->value) << "the wake-up a could not use went to the next waiter";
}

TEST(Semaphore, AlreadyCancelledTokenFailsWithoutWaiting) {
  Event event;
  auto token = Gio::Cancellable::create();
  token->cancel();
  // The wait fails without any notification, yet still answers from the main loop like the others.
  auto w = start(event.wait_async(token));
  EXPECT_FALSE(w->done);
  ASSERT_TRUE(run_until_done([&] { return w->done; }));
  EXPECT_EQ(w->message(), "User cancelled operation");
}

TEST(Semaphore, CancellingTheSemaphoreFailsEveryWaitAndNotify) {
  auto token = Gio::Cancellable::create();
  // This token belongs to the semaphore itself, not to one wait: cancelling it ends every wait,
  // and with a message different from that of a cancelled waiter.
  Event event(token);
  auto a = start(event.wait_async());
  auto b = start(event.wait_async());
  drain_main_loop();
  token->cancel();
  ASSERT_TRUE(run_until_done([&] { return a->done && b->done; }));
  for (auto* w : {a.get(), b.get()}) {
    EXPECT_TRUE(w->cancelled());
    EXPECT_EQ(w->message(), "Semaphore cancelled");
  }
  EXPECT_TRUE(event.is_cancelled());
  // The cancelled state lasts, so a wait begun afterwards fails in the same way.
  auto later = start(event.wait_async());
  ASSERT_TRUE(run_until_done([&] { return later->done; }));
  EXPECT_EQ(later->message(), "Semaphore cancelled");
  try {
    event.notify();
    FAIL() << "notify on a cancelled semaphore must raise";
  } catch (const Gio::Error& e) {
    EXPECT_EQ(e.code(), Gio::Error::CANCELLED);
    EXPECT_EQ(e.what(), "Semaphore cancelled");
  }
  // Capturing has to be installed before the call below, which logs the error that notify()
  // throws.
  Halcyra::Test::LogCapture::install(true);
  event.blind_notify();
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Error notifying semaphore: Semaphore cancelled",
                                                  G_LOG_LEVEL_MESSAGE));
}

TEST(Semaphore, CancelFromAnotherThreadWakesTheWaiterOnItsLoop) {
  Spinlock lock;
  auto token = Gio::Cancellable::create();
  auto a = start(lock.wait_async(token));
  auto b = start(lock.wait_async());
  drain_main_loop();
  // Joining at once means the cancellation is complete before the loop turns, yet the waiter still
  // has to be resumed on this thread's loop.
  std::thread([&] { token->cancel(); }).join();
  ASSERT_TRUE(run_until_done([&] { return a->done; }));
  EXPECT_EQ(a->message(), "User cancelled operation");
  // The waiter cancelled from the other thread must have left the queue, or this single
  // notification would not reach the second one.
  lock.notify();
  ASSERT_TRUE(run_until_done([&] { return b->done; }));
}

TEST(Semaphore, OwnTokenCancelledFromAnotherThread) {
  auto token = Gio::Cancellable::create();
  Spinlock lock(token);
  auto a = start(lock.wait_async());
  drain_main_loop();
  std::thread([&] { token->cancel(); }).join();
  // Even though the other thread has finished cancelling, nothing has resumed here, because the
  // loop has not been turned.
  EXPECT_FALSE(a->done);
  ASSERT_TRUE(run_until_done([&] { return a->done; }));
  EXPECT_EQ(a->message(), "Semaphore cancelled");
}

TEST(Semaphore, DestroyedWithWaitersResumesThemWithAnError) {
  Halcyra::Test::LogCapture::install(true);
  auto frame_alive = std::make_shared<int>(0);
  // The weak pointer observes the coroutine frame: it expires once the frame holding the last
  // strong reference is destroyed.
  std::weak_ptr<int> watch = frame_alive;
  auto sem = std::make_unique<Event>();
  // Takes what it needs as parameters, since parameters are stored in the coroutine frame while
  // captures would stay in the lambda object.
  auto waiter = [](AbstractSemaphore& s, std::shared_ptr<int> keep) -> Halcyra::Task<void> {
    co_await s.wait_async();
    ++*keep;
  };
  // Moving the pointer in leaves the frame as its only owner; a copy kept here would stop the weak
  // pointer from expiring.
  auto a = start(waiter(*sem, std::move(frame_alive)));
  auto b = start(sem->wait_async());
  drain_main_loop();
  sem.reset();
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Nonblocking semaphore destroyed with 2 pending callers",
                                                  G_LOG_LEVEL_WARNING));
  ASSERT_TRUE(run_until_done([&] { return a->done && b->done; }));
  EXPECT_TRUE(a->cancelled());
  EXPECT_TRUE(b->cancelled());
  EXPECT_TRUE(watch.expired()) << "the suspended frame was resumed and freed";
  // Both background tasks have ended too, so neither the waits nor their wrappers are left
  // suspended.
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

// Here acquire() raises the count and notify() lowers it, and a wait passes only at zero. Two
// acquires and two notifies report the counts 1, 2, 1, 0 through the signal; the waiter sleeps on
// at 1 and wakes at 0.
TEST(CountingSemaphore, WaitersWaitForZero) {
  CountingSemaphore sem;
  std::vector<int> changes;
  sem.signal_count_changed().connect([&](int c) { changes.push_back(c); });
  EXPECT_EQ(sem.acquire(), 1);
  EXPECT_EQ(sem.acquire(), 2);
  auto w = start(sem.wait_async());
  sem.notify();
  EXPECT_EQ(sem.get_count(), 1);
  drain_main_loop();
  EXPECT_FALSE(w->done);
  sem.notify();
  ASSERT_TRUE(run_until_done([&] { return w->done; }));
  EXPECT_TRUE(w->value);
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 1, 0}));
  try {
    // At zero there is nothing to give back, so the call throws and the count stays 0 instead of
    // turning negative.
    sem.notify();
    FAIL() << "notify at zero must raise";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(error_domain().matches(e, 0));
    EXPECT_EQ(e.what(), "notify() on a zeroed CountingSemaphore");
  }
  EXPECT_EQ(sem.get_count(), 0);
  // With the count at zero the wait needs no notification.
  auto at_zero = start(sem.wait_async());
  ASSERT_TRUE(run_until_done([&] { return at_zero->done; }));
  EXPECT_TRUE(at_zero->value);
}

TEST(ReportingSemaphore, CarriesResultOrErrorUntilReset) {
  // The constructor argument is the result reported while no outcome is stored, and the one that
  // reset() restores.
  ReportingSemaphore<std::string> sem("none");
  auto waiting = start(sem.wait_for_result_async());
  drain_main_loop();
  sem.notify_result("fetched", std::nullopt);
  ASSERT_TRUE(run_until_done([&] { return waiting->done; }));
  EXPECT_EQ(waiting->value, "fetched");

  auto failing = start(sem.wait_for_result_async());  // passed: answers at once with the stored result
  ASSERT_TRUE(run_until_done([&] { return failing->done; }));
  EXPECT_EQ(failing->value, "fetched");
  // What a waiter found stays its answer though a reset comes before the main loop wakes it.
  auto overtaken = start(sem.wait_for_result_async());
  sem.reset();
  ASSERT_TRUE(run_until_done([&] { return overtaken->done; }));
  EXPECT_EQ(overtaken->value, "fetched");
  sem.notify_result("fetched", std::nullopt);

  sem.reset();
  EXPECT_EQ(sem.get_result(), "none");
  auto current = start(sem.wait_for_result_async());
  drain_main_loop();
  // When an error comes along, waiters get the error and not the result passed beside it.
  sem.notify_result("ignored", Gio::Error(Gio::Error::TIMED_OUT, "server too slow"));
  ASSERT_TRUE(run_until_done([&] { return current->done; }));
  ASSERT_TRUE(current->error);
  EXPECT_EQ(current->message(), "server too slow");
  // Two rounds show that reading the error does not use it up: each later wait fails with it until
  // the reset.
  for (int i = 0; i < 2; ++i) {
    auto later = start(sem.wait_for_result_async());
    ASSERT_TRUE(run_until_done([&] { return later->done; }));
    EXPECT_EQ(later->message(), "server too slow");
  }
  EXPECT_THROW(sem.throw_if_error(), Gio::Error) << "the copy keeps its GIO kind";
  sem.reset();
  EXPECT_NO_THROW(sem.throw_if_error());
  // After the reset neither part of the old outcome is left: no error is stored and the result is
  // the initial one again.
  EXPECT_EQ(sem.get_err(), nullptr);
  EXPECT_EQ(sem.get_result(), "none");
}

// A waiter woken by a notification answers what that notification carried, whatever resets and later
// notifications come before the main loop resumes it.
TEST(ReportingSemaphore, WokenWaiterKeepsTheOutcomeThatWokeIt) {
  // The four cases cross a waking result or error with a second outcome that may overwrite it
  // before the waiter runs.
  struct Case {
    const char* name;
    bool fails;       // the waking notification carries an error
    bool renotified;  // another outcome is notified after the reset
  };
  for (const Case& c :
       {Case{"result, reset", false, false}, Case{"error, reset", true, false},
        Case{"result, reset, other result", false, true}, Case{"error, reset, other result", true, true}}) {
    SCOPED_TRACE(c.name);
    ReportingSemaphore<std::string> sem("none");
    auto waiting = start(sem.wait_for_result_async());
    drain_main_loop();
    if (c.fails)
      sem.notify_result("ignored", Gio::Error(Gio::Error::TIMED_OUT, "server too slow"));
    else
      sem.notify_result("opened", std::nullopt);
    // Clears the stored outcome while the woken waiter has yet to run; reading it only on
    // resumption would give "none" and lose the error.
    sem.reset();
    if (c.renotified) {
      // The waiter has already been woken, so "later" must not replace the outcome it was woken
      // with.
      sem.notify_result("later", std::nullopt);
      sem.reset();
    }
    ASSERT_TRUE(run_until_done([&] { return waiting->done; }));
    if (c.fails) {
      ASSERT_TRUE(waiting->error);
      EXPECT_EQ(waiting->message(), "server too slow");
    } else {
      EXPECT_FALSE(waiting->error);
      EXPECT_EQ(waiting->value, "opened");
    }
  }
}
