/*
 * Checks the order in which a mailbox hands out messages, its treatment of duplicates, pausing,
 * removal, and what becomes of receivers that are cancelled or outlive the box. Messages go in
 * with a plain send, while receiving is a task that completes from the main loop. The tests
 * therefore look at a receiver both before and after turning the loop.
 */
#include "mail/engine/nonblocking/mailbox.h"
#include "mail/engine/nonblocking/tests/outcome.h"

using namespace Mirel::Nonblocking;
using Halcyra::Test::drain_main_loop;
using Mirel::Test::run_until_done;
using Mirel::Test::start;

namespace {
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new Mirel::Test::GioInit);

// Empties the box in its own order. The size is checked before each receive because receiving from
// an empty box would wait; a receive that ends without a value stops the loop.
template <class T>
std::vector<T> receive_all(Mailbox<T>& box) {
  std::vector<T> out;
  while (box.get_size() > 0) {
    auto r = start(box.recv_async());
    EXPECT_TRUE(run_until_done([&] { return r->done; }));
    if (!r->value) break;
    out.push_back(*r->value);
  }
  return out;
}

struct Job {
  int priority;
  std::string name;
  // A negative result puts this job first: priority 5 against 1 gives 1 - 5 = -4.
  int compare_to(const Job& other) const { return other.priority - priority; }  // higher first
  // Only the name decides equality, so the same job with another priority counts as a duplicate.
  bool operator==(const Job& o) const { return name == o.name; }
};
}  // namespace

TEST(Mailbox, FifoAndPriorityOrders) {
  Mailbox<int> fifo;
  for (int v : {3, 1, 2}) EXPECT_TRUE(fifo.send(v));
  EXPECT_EQ(receive_all(fifo), (std::vector<int>{3, 1, 2}));

  Mailbox<int> ordered([](const int& a, const int& b) { return a - b; });
  for (int v : {3, 1, 2}) ordered.send(v);
  EXPECT_EQ(receive_all(ordered), (std::vector<int>{1, 2, 3}));

  // A type with compare_to is ordered without a comparator.
  Mailbox<std::shared_ptr<Job>> jobs;
  // The messages are shared pointers, so the expected order 5, 3, 1 shows that the jobs pointed to
  // are compared and not the addresses.
  for (auto& j : {Job{1, "low"}, Job{5, "high"}, Job{3, "mid"}}) jobs.send(std::make_shared<Job>(j));
  std::vector<std::string> names;
  for (auto& j : receive_all(jobs)) names.push_back(j->name);
  EXPECT_EQ(names, (std::vector<std::string>{"high", "mid", "low"}));
}

TEST(Mailbox, DuplicatesSuppressedOrRequeued) {
  Mailbox<std::string> box;
  box.set_allow_duplicates(false);
  EXPECT_TRUE(box.send("a"));
  EXPECT_TRUE(box.send("b"));
  // A refused duplicate returns false and leaves the queue as it was, so the size stays 2.
  EXPECT_FALSE(box.send("a"));
  EXPECT_EQ(box.get_size(), 2);
  // From here a duplicate is accepted and takes the old entry's place in the queue anew: "a", "b"
  // becomes "b", "a".
  box.set_requeue_duplicate(true);
  EXPECT_TRUE(box.send("a"));
  EXPECT_EQ(std::vector<std::string>(box.get_all().begin(), box.get_all().end()),
            (std::vector<std::string>{"b", "a"}));

  Mailbox<Job> ordered;
  ordered.set_allow_duplicates(false);
  ordered.set_requeue_duplicate(true);
  ordered.send({1, "fetch"});
  ordered.send({2, "sync"});
  // Replaces the entry of priority 1, so the size stays 2 and the new priority 9 sorts ahead of
  // "sync" with 2.
  ordered.send({9, "fetch"});  // the same job, now urgent
  ASSERT_EQ(ordered.get_size(), 2);
  EXPECT_EQ(ordered.get_all().front().name, "fetch");
  EXPECT_EQ(ordered.get_all().front().priority, 9);
}

TEST(Mailbox, ReceiverWaitsForASendAndNotInsideIt) {
  Mailbox<int> box;
  auto r = start(box.recv_async());
  drain_main_loop();
  EXPECT_FALSE(r->done);
  box.send(42);
  EXPECT_FALSE(r->done);
  ASSERT_TRUE(run_until_done([&] { return r->done; }));
  EXPECT_EQ(r->value, 42);
}

TEST(Mailbox, PausedKeepsMessagesAndUnpauseWakesEveryReceiverThatHasOne) {
  Mailbox<int> box;
  box.set_is_paused(true);
  auto a = start(box.recv_async());
  auto b = start(box.recv_async());
  box.send(1);
  box.send(2);
  drain_main_loop();
  EXPECT_FALSE(a->done);
  EXPECT_FALSE(b->done);
  EXPECT_EQ(box.get_size(), 2);
  box.set_is_paused(false);
  ASSERT_TRUE(run_until_done([&] { return a->done && b->done; }));
  // The sum is checked because the test does not fix which receiver gets which message.
  EXPECT_EQ(*a->value + *b->value, 3);
}

TEST(Mailbox, RevokeAndClear) {
  Mailbox<int> box;
  for (int v : {1, 2, 3, 4, 5}) box.send(v);
  EXPECT_TRUE(box.revoke(3));
  EXPECT_FALSE(box.revoke(3));
  EXPECT_TRUE(box.revoke_matching([](const int&) { return false; }).empty());
  EXPECT_EQ(box.get_size(), 4);
  // After 3 was revoked the box holds 1, 2, 4, 5; the even ones come back in box order, and 1 and
  // 5 remain for clear() to count.
  EXPECT_EQ(box.revoke_matching([](const int& v) { return v % 2 == 0; }), (std::vector<int>{2, 4}));
  EXPECT_EQ(box.clear(), 2);
  EXPECT_EQ(box.clear(), 0);
}

TEST(Mailbox, CancelledAndDestroyedReceivers) {
  auto box = std::make_unique<Mailbox<int>>();
  auto token = Gio::Cancellable::create();
  auto cancelled = start(box->recv_async(token));
  auto orphan = start(box->recv_async());
  drain_main_loop();
  token->cancel();
  ASSERT_TRUE(run_until_done([&] { return cancelled->done; }));
  EXPECT_EQ(cancelled->message(), "User cancelled operation");
  // The second receiver is still suspended here; destroying the box must end its wait with a
  // cancellation instead of leaving it hanging.
  box.reset();
  ASSERT_TRUE(run_until_done([&] { return orphan->done; }));
  EXPECT_TRUE(orphan->cancelled());
}
