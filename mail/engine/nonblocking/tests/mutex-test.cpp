/*
 * Checks a lock whose claim yields an integer token that must be given back to release it. A claim
 * on a free lock takes it at once but answers from the main loop; a claim on a held lock waits for
 * a release. The tests look at the state between those steps, where a claimer has been woken but
 * has not yet run.
 */
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/nonblocking/tests/outcome.h"

using namespace Mirel::Nonblocking;
using Halcyra::Test::drain_main_loop;
using Mirel::Test::run_until_done;
using Mirel::Test::start;

namespace {
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new Mirel::Test::GioInit);

// Returns -2 when the claim brought no token, which differs from the tokens counted up from 0 and
// from the -1 that a release leaves behind.
int claim_now(Mutex& mutex) {
  auto c = start(mutex.claim_async());
  EXPECT_TRUE(run_until_done([&] { return c->done; }));
  return c->value.value_or(-2);
}
}  // namespace

TEST(Mutex, TokensCountUpAndAReleasedTokenIsDead) {
  Mutex mutex;
  auto c = start(mutex.claim_async());
  EXPECT_FALSE(c->done) << "a free lock is still handed over from the main loop";
  EXPECT_TRUE(mutex.is_locked()) << "but it is taken at once";
  ASSERT_TRUE(run_until_done([&] { return c->done; }));
  int token = *c->value;
  EXPECT_EQ(token, 0);
  // The token is passed by reference and overwritten with -1, so the same variable cannot release
  // the lock twice.
  mutex.release(token);
  EXPECT_EQ(token, -1);
  EXPECT_FALSE(mutex.is_locked());

  int stale = token;
  try {
    mutex.release(stale);
    FAIL() << "a second release must fail";
  } catch (const Gio::Error& e) {
    EXPECT_EQ(e.code(), Gio::Error::INVALID_ARGUMENT);
    EXPECT_EQ(e.what(), "Token -1 is not the lock token");
  }

  int next = claim_now(mutex);
  // Numbering goes on after a release: token 0 is not handed out again.
  EXPECT_EQ(next, 1);
  int wrong = 7;
  EXPECT_THROW(mutex.release(wrong), Gio::Error);
  EXPECT_EQ(wrong, 7);
  EXPECT_TRUE(mutex.is_locked()) << "a wrong token changes nothing";
  mutex.release(next);
}

TEST(Mutex, OneReleaseLetsExactlyOneWaiterIn) {
  Mutex mutex;
  int holder = claim_now(mutex);
  auto a = start(mutex.claim_async());
  auto b = start(mutex.claim_async());
  drain_main_loop();
  EXPECT_FALSE(a->done);
  EXPECT_FALSE(b->done);
  mutex.release(holder);
  EXPECT_FALSE(a->done) << "the woken claimer runs later, from the main loop";
  ASSERT_TRUE(run_until_done([&] { return a->done || b->done; }));
  // Gives the second claimer its chance to finish too, so that the check below would notice if one
  // release had let both in.
  drain_main_loop();
  EXPECT_NE(a->done, b->done);
  // The test does not rely on which claimer is served first.
  auto& first = a->done ? a : b;
  auto& second = a->done ? b : a;
  int token = *first->value;
  mutex.release(token);
  ASSERT_TRUE(run_until_done([&] { return second->done; }));
  int last = *second->value;
  mutex.release(last);
}

TEST(Mutex, CancelledClaimerDoesNotTakeTheLockNorStrandTheNext) {
  Mutex mutex;
  int holder = claim_now(mutex);
  auto token = Gio::Cancellable::create();
  auto a = start(mutex.claim_async(token));
  auto b = start(mutex.claim_async());
  drain_main_loop();
  // The order matters: the release picks the first claimer, and the cancellation arrives before
  // the loop resumes it. It must then fail and pass the lock on, or the second claimer would wait
  // for good.
  mutex.release(holder);  // wakes a
  token->cancel();        // before a has run
  ASSERT_TRUE(run_until_done([&] { return a->done && b->done; }));
  EXPECT_EQ(a->message(), "User cancelled operation");
  ASSERT_TRUE(b->value) << "the lock went on to the next claimer";
  int t = *b->value;
  mutex.release(t);
  EXPECT_FALSE(mutex.is_locked());
}

TEST(Mutex, DestroyedWithClaimersResumesThem) {
  auto mutex = std::make_unique<Mutex>();
  int holder = claim_now(*mutex);
  (void)holder;
  auto a = start(mutex->claim_async());
  drain_main_loop();
  // The lock is destroyed while its token is still out and a claimer waits; that claimer must end
  // as cancelled.
  mutex.reset();
  ASSERT_TRUE(run_until_done([&] { return a->done; }));
  EXPECT_TRUE(a->cancelled());
}
