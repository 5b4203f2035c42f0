// The exec monitor's C interface; the listener's own state beyond the public record lives here.
#include "exec-monitor.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "netlink-events.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Per implementing class: whether a listener thread exists (from start until it ends, a wider span
// than `monitor_events`) and the descriptor that wakes it from its receive.
struct ListenerState {
  bool active = false;
  bool stop_requested = false;
  int wake_fd = -1;
};
std::mutex state_lock;
std::map<GType, ListenerState> listener_states;

ExecMonitorIface* iface_of(ExecMonitor* self) { return EXEC_MONITOR_GET_INTERFACE(self); }
GType class_of(ExecMonitor* self) { return G_TYPE_FROM_INSTANCE(self); }

void exec_monitor_default_init(ExecMonitorIface* iface) {
  iface->monitor_events = FALSE;
  iface->socket_fd = -1;
  iface->handle_pid = nullptr;
}

void listener_thread(GTask*, gpointer source, gpointer, GCancellable*) {
  exec_monitor_start_internal(EXEC_MONITOR(source));
}

// Closes the listener's descriptors and marks the class idle; runs on the listener's thread, after
// its last receive, so no other thread is inside a call on them.
void finish_listener(ExecMonitor* self, int sock) {
  ExecMonitorIface* iface = iface_of(self);
  std::lock_guard lock(state_lock);
  auto& state = listener_states[class_of(self)];
  g_atomic_int_set(&iface->monitor_events, FALSE);
  if (sock >= 0) close(sock);
  iface->socket_fd = -1;
  if (state.wake_fd >= 0) close(state.wake_fd);
  state = ListenerState{};
}

bool subscribe(int sock) {
  // Netlink header, connector header, then the operation: 40 bytes.
  nlmsghdr header{};
  cn_msg connector{};
  const uint32_t operation = PROC_CN_MCAST_LISTEN;
  uint8_t message[sizeof header + sizeof connector + sizeof operation];
  static_assert(sizeof message == 40);
  header.nlmsg_len = sizeof message;
  header.nlmsg_type = NLMSG_DONE;
  header.nlmsg_pid = static_cast<uint32_t>(getpid());
  connector.id.idx = CN_IDX_PROC;
  connector.id.val = CN_VAL_PROC;
  connector.len = sizeof operation;
  std::memcpy(message, &header, sizeof header);
  std::memcpy(message + sizeof header, &connector, sizeof connector);
  std::memcpy(message + sizeof header + sizeof connector, &operation, sizeof operation);
  return send(sock, message, sizeof message, 0) >= static_cast<ssize_t>(sizeof message);
}

}  // namespace

EXPORT GType exec_monitor_get_type(void) {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    const GType type =
        g_type_register_static_simple(G_TYPE_INTERFACE, "ExecMonitor", sizeof(ExecMonitorIface),
                                      reinterpret_cast<GClassInitFunc>(+[](gpointer iface, gpointer) {
                                        exec_monitor_default_init(static_cast<ExecMonitorIface*>(iface));
                                      }),
                                      0, nullptr, GTypeFlags(0));
    g_type_interface_add_prerequisite(type, G_TYPE_OBJECT);
    g_once_init_leave(&type_id, type);
  }
  return type_id;
}

EXPORT void exec_monitor_start(ExecMonitor* self, GAsyncReadyCallback callback, gpointer user_data) {
  if (!IS_EXEC_MONITOR(self))
    return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_start", "IS_EXEC_MONITOR (self)");
  ExecMonitorIface* iface = iface_of(self);
  {
    std::lock_guard lock(state_lock);
    auto& state = listener_states[class_of(self)];
    // A listener still setting up has not raised the flag yet; it counts as running all the same.
    if (g_atomic_int_get(&iface->monitor_events) || state.active)
      return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_start", "!iface->monitor_events");
    state.active = true;
    state.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_run_in_thread(task, listener_thread);
  g_object_unref(task);
}

EXPORT void exec_monitor_stop(ExecMonitor* self) {
  if (!IS_EXEC_MONITOR(self))
    return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_stop", "IS_EXEC_MONITOR (self)");
  ExecMonitorIface* iface = iface_of(self);
  std::lock_guard lock(state_lock);
  g_atomic_int_set(&iface->monitor_events, FALSE);
  auto& state = listener_states[class_of(self)];
  if (!state.active) return;
  state.stop_requested = true;
  // The listener polls this beside its socket and closes both itself once it has left its receive.
  const uint64_t one = 1;
  if (state.wake_fd >= 0 && write(state.wake_fd, &one, sizeof one) < 0 && errno != EAGAIN)
    g_warning("exec monitor: cannot wake the listener: %s", g_strerror(errno));
}

EXPORT void exec_monitor_handle_msg(ExecMonitor* self, struct cn_msg* msg) {
  if (!IS_EXEC_MONITOR(self))
    return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_handle_msg", "IS_EXEC_MONITOR (self)");
  if (!msg) return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_handle_msg", "msg != NULL");
  const auto pid =
      ExecMonitorNetlink::exec_pid({reinterpret_cast<const uint8_t*>(msg), sizeof(cn_msg) + msg->len});
  ExecMonitorIface* iface = iface_of(self);
  if (pid && iface->handle_pid) iface->handle_pid(self, *pid);
}

EXPORT void exec_monitor_start_internal(ExecMonitor* self) {
  if (!IS_EXEC_MONITOR(self))
    return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_start_internal", "IS_EXEC_MONITOR (self)");
  ExecMonitorIface* iface = iface_of(self);
  int sock = -1;
  int wake_fd = -1;
  {
    std::lock_guard lock(state_lock);
    auto& state = listener_states[class_of(self)];
    state.active = true;  // also when called directly rather than through start
    if (state.wake_fd < 0) state.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_fd = state.wake_fd;
  }
  if (getuid() != 0) {
    g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_start_internal", "getuid () == 0");
    return finish_listener(self, sock);
  }
  sock = socket(PF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
  if (sock < 0) return finish_listener(self, sock);
  iface->socket_fd = sock;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_pid = static_cast<uint32_t>(getpid());
  address.nl_groups = CN_IDX_PROC;
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || !subscribe(sock))
    return finish_listener(self, sock);
  bool stopped_early;
  {
    // A stop that came during the set-up wins over raising the flag.
    std::lock_guard lock(state_lock);
    stopped_early = listener_states[class_of(self)].stop_requested;
    if (!stopped_early) g_atomic_int_set(&iface->monitor_events, TRUE);
  }
  if (stopped_early) return finish_listener(self, sock);

  uint8_t buffer[1024];
  while (g_atomic_int_get(&iface->monitor_events)) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) {
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      continue;
    }
    sockaddr_nl sender{};
    socklen_t sender_size = sizeof sender;
    const ssize_t n = recvfrom(sock, buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&sender), &sender_size);
    if (n <= 0) continue;  // receive errors (an overrun's ENOBUFS among them) are skipped
    ExecMonitorNetlink::walk_datagram(sender.nl_pid, {buffer, static_cast<size_t>(n)},
                                      [&](std::span<const uint8_t> message) {
                                        const auto pid = ExecMonitorNetlink::exec_pid(message);
                                        if (pid && iface->handle_pid) iface->handle_pid(self, *pid);
                                      });
  }
  finish_listener(self, sock);
}

EXPORT void exec_monitor_handle_pid(ExecMonitor* self, gint) {
  if (!IS_EXEC_MONITOR(self))
    return g_return_if_fail_warning(G_LOG_DOMAIN, "exec_monitor_handle_pid", "IS_EXEC_MONITOR (self)");
}
