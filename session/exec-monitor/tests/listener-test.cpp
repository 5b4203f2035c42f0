// The listener on the kernel's real connector: it needs root and CAP_NET_ADMIN, so these cases skip
// where this process cannot listen.
#include <gtest/gtest.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <set>

#include "exec-monitor.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

// Carries no pid of its own: the handler ignores its object and records into the globals below.
struct TestMonitor {
  GObject parent;
};
struct TestMonitorClass {
  GObjectClass parent_class;
};

// Guards seen_pids, which the listener's thread fills while the test's thread reads it. The set is
// not emptied between cases.
std::mutex seen_lock;
std::set<int> seen_pids;

void record_pid(ExecMonitor*, gint pid) {
  {
    std::lock_guard lock(seen_lock);
    seen_pids.insert(pid);
  }
  // Wakes the default main context once the lock is released, so a loop blocked there looks at the
  // set again without waiting for a timer.
  g_main_context_wakeup(nullptr);
}

bool seen(int pid) {
  std::lock_guard lock(seen_lock);
  return seen_pids.count(pid) > 0;
}

GType test_monitor_get_type() {
  // A function-local static, because GObject refuses to register the same type name twice and each
  // case asks for the type.
  static GType type = [] {
    const GType t = g_type_register_static_simple(G_TYPE_OBJECT, "TestExecMonitor", sizeof(TestMonitorClass),
                                                  nullptr, sizeof(TestMonitor), nullptr, GTypeFlags(0));
    const GInterfaceInfo info{
        [](gpointer iface, gpointer) { static_cast<ExecMonitorIface*>(iface)->handle_pid = record_pid; },
        nullptr, nullptr};
    g_type_add_interface_static(t, TYPE_EXEC_MONITOR, &info);
    return t;
  }();
  return type;
}

// Whether this process may join the process-events group at all.
bool can_listen() {
  // Tested first, as the monitor itself demands root; the trial bind then shows whether the
  // capability is there too, which root in a container may lack.
  if (getuid() != 0) return false;
  const int sock = socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
  if (sock < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = CN_IDX_PROC;
  const bool ok = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(sock);
  return ok;
}

// Each case gets a new object, but the interface record belongs to the class, so the flag and
// socket carry over from case to case. A started listener must therefore be stopped and its
// completion awaited before the case ends; the callback also writes into this fixture.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install();
    monitor_ = static_cast<ExecMonitor*>(g_object_new(test_monitor_get_type(), nullptr));
    iface_ = EXEC_MONITOR_GET_INTERFACE(monitor_);
  }
  void TearDown() override { g_object_unref(monitor_); }

  // Counts completions instead of setting a flag, so the cases can tell one ending from two.
  void start() {
    exec_monitor_start(
        monitor_, [](GObject*, GAsyncResult*, gpointer data) { ++*static_cast<int*>(data); }, &completions_);
  }
  bool listening() const { return g_atomic_int_get(&iface_->monitor_events); }

  // Waits for a change that the listener's thread makes without waking this loop: the loop is
  // woken now and then to look again.
  static bool wait_for(const std::function<bool()>& done) {
    const guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const bool ok = Halcyra::Test::run_until(done);
    g_source_remove(tick);
    return ok;
  }

  ExecMonitor* monitor_ = nullptr;
  ExecMonitorIface* iface_ = nullptr;
  int completions_ = 0;
};

TEST_F(ListenerTest, ReportsAnExecAndEndsWhenStopped) {
  if (!can_listen()) GTEST_SKIP() << "this process may not listen to process events";
  start();
  // Also stops waiting on a completion, so a listener that fails to start is reported by the next
  // assertion and not by a time-out.
  ASSERT_TRUE(wait_for([&] { return listening() || completions_ > 0; }));
  ASSERT_TRUE(listening());
  EXPECT_GE(iface_->socket_fd, 0);

  GPid child = 0;
  const char* argv[] = {"/bin/true", nullptr};
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                            nullptr, &child, nullptr));
  // Needs no ticking timer, as record_pid() wakes the loop. Other programs started on the machine
  // land in the set too, hence the search for this one pid.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return seen(child); }));
  g_spawn_close_pid(child);

  // The listener sits in its receive; stopping must end it without waiting for another event.
  exec_monitor_stop(monitor_);
  // Checked before the loop runs again: the flag must be down by the time stop returns.
  EXPECT_FALSE(listening());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return completions_ > 0; }));
  EXPECT_EQ(completions_, 1);
  EXPECT_EQ(iface_->socket_fd, -1);
}

TEST_F(ListenerTest, ASecondStartIsRefusedAndAStopDuringSetUpWins) {
  if (!can_listen()) GTEST_SKIP() << "this process may not listen to process events";
  start();
  start();  // before the first has raised its flag
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("!iface->monitor_events", G_LOG_LEVEL_CRITICAL));
  exec_monitor_stop(monitor_);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return completions_ > 0; }));
  // Gives a stray second completion the chance to arrive before the count is checked.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(completions_, 1);
  EXPECT_FALSE(listening());

  // And the class can listen again afterwards.
  start();
  // The count already stands at 1 from the first run, so only a value above 1 means that this
  // start has ended.
  ASSERT_TRUE(wait_for([&] { return listening() || completions_ > 1; }));
  EXPECT_TRUE(listening());
  exec_monitor_stop(monitor_);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return completions_ > 1; }));
}

TEST_F(ListenerTest, AnObjectWithoutTheInterfaceIsRefused) {
  GObject* plain = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  // Both calls must reject the object by its type before touching an interface record that it does
  // not have.
  exec_monitor_stop(reinterpret_cast<ExecMonitor*>(plain));
  exec_monitor_start(reinterpret_cast<ExecMonitor*>(plain), nullptr, nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("IS_EXEC_MONITOR (self)", G_LOG_LEVEL_CRITICAL));
  g_object_unref(plain);
  EXPECT_FALSE(listening());
}

}  // namespace
