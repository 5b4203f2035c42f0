// Mailbox throughput between two coroutines and the cost of a main-loop wake-up, in process. The
// wake-up rows stand beside plain GLib idle callbacks, the floor under both.
//   mail-nonblocking-bench [messages] [runs]
// Prints min and median per message or per wake-up; run it on a Release build (tools/bench).
#include <giomm/init.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/nonblocking/mailbox.h"

using Mirel::Nonblocking::Mailbox;
using Mirel::Nonblocking::WAKE_PRIORITY;
namespace Bench = Halcyra::Bench;

namespace {

// Posts 0 to n-1. send() never suspends, so the yield after each `burst` messages is what lets the
// consumer run before the whole stream is queued: with n = 1000 and burst = 100 the producer
// yields ten times.
Halcyra::Task<void> produce(Mailbox<int>& box, int n, int burst) {
  for (int i = 0; i < n; ++i) {
    box.send(i);
    // Yield at the waiters' priority so the consumer gets its turn in between.
    if ((i + 1) % burst == 0) co_await Halcyra::idle(WAKE_PRIORITY);
  }
}

// Adds up what it receives so that stream() can check the total. A receive that finds a message
// already queued still takes one idle hop, so no message comes back without a turn of the main
// loop.
Halcyra::Task<long> consume(Mailbox<int>& box, int n) {
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += co_await box.recv_async();
  co_return sum;
}

double stream(int n, int burst) {
  Mailbox<int> box;
  long sum = 0;
  const double s = Bench::time_call([&] {
    // The consumer is the first argument of when_all, so element 0 of the result is its sum.
    sum =
        std::get<0>(Halcyra::run_until_complete(Halcyra::when_all(consume(box, n), produce(box, n, burst))));
  });
  // The numbers 0 to n-1 add up to n(n-1)/2, for example 6 for n = 4. The cast widens before the
  // multiplication: the default million messages give a product near 10^12, too large for a 32-bit
  // int.
  if (sum != long(n) * (n - 1) / 2) throw std::runtime_error("the mailbox lost messages");
  return s / n;
}

// Sends each number straight back. Its first mailbox is the one it reads, while pinger() takes the
// one it writes first, so ping_pong() passes both mailboxes to both coroutines in the same order.
Halcyra::Task<void> ponger(Mailbox<int>& in, Mailbox<int>& out, int n) {
  for (int i = 0; i < n; ++i) out.send(co_await in.recv_async());
}

Halcyra::Task<void> pinger(Mailbox<int>& out, Mailbox<int>& in, int n) {
  for (int i = 0; i < n; ++i) {
    // The next number goes out only after the answer to this one, so at most one message is under
    // way and neither side can work through a backlog.
    out.send(i);
    co_await in.recv_async();
  }
}

double ping_pong(int n) {
  Mailbox<int> ping, pong;
  return Bench::time_call([&] {
           Halcyra::run_until_complete(Halcyra::when_all(ponger(ping, pong, n), pinger(ping, pong, n)));
         }) /
         n;
}

Halcyra::Task<void> hops(int n) {
  for (int i = 0; i < n; ++i) co_await Halcyra::idle(WAKE_PRIORITY);
}

double idle_hops(int n) {
  return Bench::time_call([&] { Halcyra::run_until_complete(hops(n)); }) / n;
}

// `n` idle callbacks queued at once, then run.
template <typename Queue>
double idles(int n, Queue queue) {
  // The callbacks count themselves here through a reference, so this frame has to outlive them;
  // the loop below returns only after all n have run.
  int runs = 0;
  return Bench::time_call([&] {
           for (int i = 0; i < n; ++i) queue(runs);
           GMainContext* ctx = g_main_context_default();
           while (runs < n) g_main_context_iteration(ctx, TRUE);
         }) /
         n;
}

double scheduler_idles(int n) {
  // The result of on_idle is discarded at once. The callback has to run all the same, or the loop
  // in idles() would never reach n.
  return idles(
      n, [](int& runs) { Mirel::Scheduler::on_idle([&runs] { return ++runs, false; }, WAKE_PRIORITY); });
}

// Removes its source after one run; a source left in place would go on writing to a counter whose
// frame has returned.
gboolean count_once(gpointer runs) {
  ++*static_cast<int*>(runs);
  return G_SOURCE_REMOVE;
}

double glib_idles(int n) {
  return idles(n, [](int& runs) { g_idle_add_full(WAKE_PRIORITY, count_once, &runs, nullptr); });
}

// One idle after another, each added by the one before, as a coroutine's hops are.
gboolean chain(gpointer left) {
  // Counts down before adding the next source, so a start value of 3 gives exactly three runs: the
  // first two add a successor, and the third brings the count to 0 and adds none.
  if (--*static_cast<int*>(left) > 0) g_idle_add_full(WAKE_PRIORITY, chain, left, nullptr);
  return G_SOURCE_REMOVE;
}

double glib_idle_chain(int n) {
  // Lives on this frame and is written by the callbacks. When it reaches 0 no further source has
  // been queued, so returning is safe for the pointer they were given.
  int left = n;
  return Bench::time_call([&] {
           g_idle_add_full(WAKE_PRIORITY, chain, &left, nullptr);
           GMainContext* ctx = g_main_context_default();
           while (left > 0) g_main_context_iteration(ctx, TRUE);
         }) /
         n;
}

// Times the plain function call, whose arguments are evaluated and passed each time round;
// disabled_debug_macro() times the same line through the macro.
double disabled_debug_call(int n) {
  return Bench::time_call([&] {
           for (int i = 0; i < n; ++i)
             Mirel::Logging::debug(Mirel::LoggingFlag::SQL, "statement %d took %f s", i, 0.5);
         }) /
         n;
}

double disabled_debug_macro(int n) {
  return Bench::time_call([&] {
           for (int i = 0; i < n; ++i)
             MIREL_LOG_DEBUG(Mirel::LoggingFlag::SQL, "statement %d took %f s", i, 0.5);
         }) /
         n;
}

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  Mirel::Logging::init();  // no stream: a disabled debug line writes nothing
  // atoi gives 0 for text that is no number, so a missing, malformed, zero or negative argument
  // falls back to the default.
  const int n = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 7;
  const std::string messages = std::to_string(n) + " messages";
  try {
    // With burst 1 the producer yields after every message; with 100 it queues up to a hundred
    // between its turns.
    for (int burst : {1, 100}) {
      Bench::report({"mailbox stream, per message",
                     messages + ", producer yields every " + std::to_string(burst),
                     "in-process",
                     Bench::repeat(runs, [&] { return stream(n, burst); }),
                     "",
                     {},
                     ""});
    }
    Bench::report({"mailbox ping-pong, per round trip",
                   std::to_string(n / 4) + " round trips",
                   "in-process",
                   Bench::repeat(runs, [&] { return ping_pong(n / 4); }),
                   "",
                   {},
                   "two wake-ups per round trip"});
    // Both sides do n hops one after another and are measured in one interleaved series, so the
    // two columns compare like with like.
    auto hop = Bench::interleave(
        runs, [&] { return idle_hops(n); }, [&] { return glib_idle_chain(n); });
    Bench::report({"coroutine idle wake-up", std::to_string(n) + " hops", "in-process", hop.ours,
                   "chained g_idle_add callbacks", hop.peer, ""});
    auto queued = Bench::interleave(
        runs, [&] { return scheduler_idles(n / 4); }, [&] { return glib_idles(n / 4); });
    Bench::report({"scheduler idle callback, handle dropped", std::to_string(n / 4) + " queued at once",
                   "in-process", queued.ours, "g_idle_add callbacks", queued.peer, ""});
    Bench::report({"disabled debug line, function",
                   std::to_string(n * 10) + " calls",
                   "in-process",
                   Bench::repeat(runs, [&] { return disabled_debug_call(n * 10); }),
                   "",
                   {},
                   ""});
    Bench::report({"disabled debug line, macro",
                   std::to_string(n * 10) + " calls",
                   "in-process",
                   Bench::repeat(runs, [&] { return disabled_debug_macro(n * 10); }),
                   "",
                   {},
                   ""});
  } catch (const std::exception& e) {
    // A wrong sum in stream() arrives here as an exception and turns into a failing exit status.
    std::fprintf(stderr, "mail-nonblocking-bench: %s\n", e.what());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
