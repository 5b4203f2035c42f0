// Mailbox throughput between two coroutines and the cost of a main-loop wake-up.
//   mail-nonblocking-bench [messages]
// Prints one line per figure; run it on a Release build.
#include <giomm/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/awaiters.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/nonblocking/mailbox.h"

using Clock = std::chrono::steady_clock;
using Mirel::Nonblocking::Mailbox;
using Mirel::Nonblocking::WAKE_PRIORITY;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Halcyra::Task<void> produce(Mailbox<int>& box, int n, int burst) {
  for (int i = 0; i < n; ++i) {
    box.send(i);
    // Yield at the waiters' priority so the consumer gets its turn in between.
    if ((i + 1) % burst == 0) co_await Halcyra::idle(WAKE_PRIORITY);
  }
}

Halcyra::Task<long> consume(Mailbox<int>& box, int n) {
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += co_await box.recv_async();
  co_return sum;
}

void stream(int n, int burst) {
  Mailbox<int> box;
  auto start = Clock::now();
  auto [sum, done] = Halcyra::run_until_complete(Halcyra::when_all(consume(box, n), produce(box, n, burst)));
  (void)done;
  double s = seconds_since(start);
  if (sum != long(n) * (n - 1) / 2) std::fprintf(stderr, "lost messages\n");
  std::printf("mailbox stream, producer yields every %3d: %10.0f messages/s\n", burst, n / s);
}

Halcyra::Task<void> ponger(Mailbox<int>& in, Mailbox<int>& out, int n) {
  for (int i = 0; i < n; ++i) out.send(co_await in.recv_async());
}

Halcyra::Task<void> pinger(Mailbox<int>& out, Mailbox<int>& in, int n) {
  for (int i = 0; i < n; ++i) {
    out.send(i);
    co_await in.recv_async();
  }
}

void ping_pong(int n) {
  Mailbox<int> ping, pong;
  auto start = Clock::now();
  Halcyra::run_until_complete(Halcyra::when_all(ponger(ping, pong, n), pinger(ping, pong, n)));
  double s = seconds_since(start);
  std::printf("mailbox ping-pong:                       %10.0f round trips/s (%.0f wake-ups/s)\n", n / s,
              2 * n / s);
}

Halcyra::Task<void> hops(int n) {
  for (int i = 0; i < n; ++i) co_await Halcyra::idle(WAKE_PRIORITY);
}

void idle_hops(int n) {
  auto start = Clock::now();
  Halcyra::run_until_complete(hops(n));
  std::printf("coroutine idle wake-ups:                 %10.0f wake-ups/s\n", n / seconds_since(start));
}

void scheduler_idles(int n) {
  int runs = 0;
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) Mirel::Scheduler::on_idle([&] { return ++runs, false; }, WAKE_PRIORITY);
  GMainContext* ctx = g_main_context_default();
  while (runs < n) g_main_context_iteration(ctx, TRUE);
  std::printf("scheduler idle callbacks (handle dropped): %8.0f callbacks/s\n", n / seconds_since(start));
}

void disabled_debug(int n) {
  Mirel::Logging::init();  // no stream: nothing is written either way
  auto start = Clock::now();
  for (int i = 0; i < n; ++i)
    Mirel::Logging::debug(Mirel::LoggingFlag::SQL, "statement %d took %f s", i, 0.5);
  double call = seconds_since(start) / n * 1e9;
  start = Clock::now();
  for (int i = 0; i < n; ++i) MIREL_LOG_DEBUG(Mirel::LoggingFlag::SQL, "statement %d took %f s", i, 0.5);
  double macro = seconds_since(start) / n * 1e9;
  std::printf("disabled debug line: %.2f ns per call, %.2f ns through the macro\n", call, macro);
}

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (n <= 0) n = 1000000;
  for (int burst : {1, 100}) stream(n, burst);
  ping_pong(n / 4);
  idle_hops(n);
  scheduler_idles(n / 4);
  disabled_debug(n * 10);
  return 0;
}
