/*
 * Checks the ways in which SpinWaiter::wait ends: a notify makes it return true, a callback
 * returning false makes it return false, and a cancelled cancellable makes it throw.
 */
#include <giomm/error.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <thread>

#include "mail/engine/db/spin-waiter.h"

namespace Mirel::Synchronization {
namespace {

TEST(SpinWaiterTest, NotifyFromAnotherThreadEndsTheWait) {
  int polls = 0;
  // The interval is long enough that the notify comes before the first poll, so polls stays at 0.
  SpinWaiter waiter(60000, [&] {
    ++polls;
    return true;
  });
  std::thread notifier([&] { waiter.notify(); });
  EXPECT_TRUE(waiter.wait());
  notifier.join();
  EXPECT_EQ(polls, 0);
  EXPECT_TRUE(waiter.is_notified());
  EXPECT_TRUE(waiter.wait());  // one-shot: answered at once from now on
}

TEST(SpinWaiterTest, ZeroIntervalPollsBackToBack) {
  int polls = 0;
  SpinWaiter* self = nullptr;
  // A negative interval acts like zero. The 50th poll notifies, which ends the wait although the
  // callback returns true.
  SpinWaiter waiter(-5, [&] {
    if (++polls == 50) self->notify();
    return true;
  });
  // Must be set before wait(), as the callback uses it.
  self = &waiter;
  EXPECT_TRUE(waiter.wait());
  EXPECT_EQ(polls, 50);
}

TEST(SpinWaiterTest, CallbackCanEndTheWait) {
  int polls = 0;
  // Polls 1 and 2 return true and the third, 3 < 3, returns false.
  SpinWaiter waiter(0, [&] { return ++polls < 3; });
  EXPECT_FALSE(waiter.wait());
  EXPECT_EQ(polls, 3);
  EXPECT_FALSE(waiter.is_notified());
}

TEST(SpinWaiterTest, CancelledBeforeTheCall) {
  Gio::init();
  bool polled = false;
  SpinWaiter waiter(0, [&] {
    polled = true;
    return true;
  });
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  try {
    waiter.wait(cancellable);
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
    EXPECT_EQ(error.what(), "SpinWaiter.wait cancelled");
  }
  EXPECT_FALSE(polled);
}

}  // namespace
}  // namespace Mirel::Synchronization
