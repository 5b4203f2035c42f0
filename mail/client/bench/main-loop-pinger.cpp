/*
 * Finds the program's connection on the accessibility bus and times small calls to it, one after
 * another, from a thread of its own. The constructor gets that bus's address from the session bus;
 * start() looks through the connections of the process until one answers at the accessible root,
 * then run() pings it until stop() or a failed call. The pings are shared with the callers under
 * the lock, and the two queries pick the longest by the time it was sent.
 */
#include "mail/client/bench/main-loop-pinger.h"

#include <gio/gio.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* ROOT = "/org/a11y/atspi/accessible/root";

// Blocks until the reply, and gives null on an error, a timeout or a reply of another type than
// `reply`. A result belongs to the caller, who must unref it; floating `parameters` are consumed.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply, int timeout_ms) {
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                 reply ? G_VARIANT_TYPE(reply) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 timeout_ms, nullptr, &error);
  if (error) g_error_free(error);
  return result;
}

// The accessibility bus's unique names of the connections of process `pid`.
std::vector<std::string> names_of(GDBusConnection* bus, pid_t pid) {
  std::vector<std::string> found;
  GVariant* names = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames", nullptr, "(as)", 5000);
  if (!names) return found;
  GVariantIter* iter = nullptr;
  const char* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &name)) {
    // Unique names begin with a colon; the well-known ones are further names of the same
    // connections.
    if (name[0] != ':') continue;
    GVariant* owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)", 5000);
    // The connection may have closed since the names were listed.
    if (!owner) continue;
    guint32 owner_pid = 0;
    g_variant_get(owner, "(u)", &owner_pid);
    g_variant_unref(owner);
    if (pid_t(owner_pid) == pid) found.emplace_back(name);
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return found;
}

// Whatever the name is, even empty, a reply counts: it shows that the root exists and that the
// program got round to answering.
bool answers(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = call(bus, name.c_str(), ROOT, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)", 30000);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

MainLoopPinger::MainLoopPinger() {
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!session) {
    std::string why = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    throw std::runtime_error(why);
  }
  GVariant* address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                           "(s)", 30000);
  g_object_unref(session);
  if (!address) throw std::runtime_error("no accessibility bus on the session bus");
  const char* text = nullptr;
  g_variant_get(address, "(&s)", &text);
  bus_ = g_dbus_connection_new_for_address_sync(
      text, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // `text` points into `address`, so this is released only after the connection is made.
  g_variant_unref(address);
  if (!bus_) {
    std::string why = error ? error->message : "cannot connect to the accessibility bus";
    if (error) g_error_free(error);
    throw std::runtime_error(why);
  }
}

MainLoopPinger::~MainLoopPinger() {
  // The thread calls over the bus, so it must have ended before the bus is released.
  stop();
  g_object_unref(bus_);
}

bool MainLoopPinger::start(pid_t pid, std::chrono::milliseconds timeout) {
  // An earlier thread must be gone before the list is emptied, or it could add a ping of the old
  // program to the new series; assigning over a joinable thread would also end the process.
  stop();
  {
    std::lock_guard lock(lock_);
    pings_.clear();
  }
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // A process may hold several connections (a web view's own); the one with the root is the bridge.
    for (const auto& name : names_of(bus_, pid))
      if (answers(bus_, name)) {
        // Set before the thread exists, since run() returns at once when it finds this false.
        running_ = true;
        thread_ = std::thread([this, name] { run(name); });
        return true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void MainLoopPinger::stop() {
  running_ = false;
  // The flag is read between pings, so this waits for the one under way, up to its 30 s timeout.
  if (thread_.joinable()) thread_.join();
}

void MainLoopPinger::run(std::string name) {
  while (running_) {
    const auto sent = Clock::now();
    // A ping that fails ends the series and leaves no delay behind.
    if (!answers(bus_, name)) break;
    const double delay = std::chrono::duration<double>(Clock::now() - sent).count();
    {
      std::lock_guard lock(lock_);
      pings_.emplace_back(sent, delay);
    }
    // Counted from the answer, so one ping at a time is under way. One sent 10 ms into a 40 ms
    // hold measures the remaining 30 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The sending time decides: with `to` at 1.05 s, a ping sent at 1.01 s and answered at 1.31 s
// counts with its whole 0.3 s. Gives 0 when no ping falls in the span.
double MainLoopPinger::longest_hold(Clock::time_point from, Clock::time_point to) const {
  std::lock_guard lock(lock_);
  double longest = 0;
  for (const auto& [sent, delay] : pings_)
    if (sent >= from && sent <= to) longest = std::max(longest, delay);
  return longest;
}

MainLoopPinger::Clock::time_point MainLoopPinger::longest_hold_sent(Clock::time_point from, Clock::time_point to) const {
  std::lock_guard lock(lock_);
  // Below any delay, so even a ping of 0 s gives its own time; of equal delays the earliest stays.
  double longest = -1;
  Clock::time_point at = from;
  for (const auto& [sent, delay] : pings_)
    if (sent >= from && sent <= to && delay > longest) {
      longest = delay;
      at = sent;
    }
  return at;
}
