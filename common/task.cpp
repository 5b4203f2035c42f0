/*
 * Keeps the books on spawned tasks and reports failures and misuse. A spawned task is counted and
 * listed by name when it starts, and taken off again at its end; an exception that escapes it is
 * logged in between. The count is a separate atomic, so it stays right even when the name list
 * could not be updated.
 */
#include "common/task.h"

#include <gio/gio.h>
#include <giomm/error.h>
#include <glibmm/error.h>

#include <map>
#include <mutex>

#include "common/log.h"

namespace Halcyra {

namespace {
std::mutex registry_mutex;
std::map<std::string, std::size_t>& registry() {
  static std::map<std::string, std::size_t> live;
  return live;
}
std::atomic<std::size_t> live_count{0};
const char* label(const char* name) { return name ? name : "task"; }
}  // namespace

namespace detail {

void report_abandoned_task() {
  HLOG_CRITICAL("a task was destroyed while it was suspended; its frame is left alive");
}

void report_bad_await(bool empty) {
  if (empty) HLOG_FATAL("an empty task was awaited");
  HLOG_FATAL("a task was awaited a second time; a task is awaited once, as an rvalue");
}

void spawn_registered(const char* name) noexcept {
  live_count.fetch_add(1, std::memory_order_relaxed);
  try {
    std::lock_guard lock(registry_mutex);
    ++registry()[label(name)];
  } catch (...) {
  }
}

void spawn_unregistered(const char* name) noexcept {
  live_count.fetch_sub(1, std::memory_order_relaxed);
  try {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(label(name));
    // The name may be absent if adding it threw. One whose count falls to 0 is erased, so finished
    // tasks leave no entry behind.
    if (it != registry().end() && --it->second == 0) registry().erase(it);
  } catch (...) {
  }
}

void log_spawn_failure(std::exception_ptr error, const char* name) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    // Error codes are unique only within their domain, so both are compared.
    if (e.domain() == G_IO_ERROR && e.code() == G_IO_ERROR_CANCELLED) return;
    HLOG_WARNING("%s failed: %s", label(name), e.what().c_str());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("%s failed: %s", label(name), e.what());
  } catch (...) {
    HLOG_CRITICAL("%s failed with an unknown exception", label(name));
  }
}

}  // namespace detail

std::size_t spawned_task_count() noexcept { return live_count.load(std::memory_order_relaxed); }

std::vector<std::string> spawned_task_names() {
  std::lock_guard lock(registry_mutex);
  std::vector<std::string> out;
  // A name counted twice is listed twice, and names come out in the map's sorted order.
  for (auto& [name, count] : registry())
    for (std::size_t i = 0; i < count; ++i) out.push_back(name);
  return out;
}

}  // namespace Halcyra
