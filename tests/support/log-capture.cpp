/*
 * Records the process's GLib log lines for tests to query, and separately turns fatal criticals
 * into test failures. Once `install` has run, GLib hands each structured line to `writer`, which
 * appends it to one store that the `LogCapture` queries read under the same mutex. Criticals that
 * are fatal reach `on_fatal_line`, which asks a linked stack of living `ExpectedCriticals` before
 * it fails the case. The two paths share no state: `own_warnings` lists a captured critical even
 * when an expectation took it.
 */
#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/library-criticals.h"

namespace Halcyra::Test {

namespace {
std::mutex mutex;
std::vector<LogLine>& store() {
  static std::vector<LogLine> lines;
  return lines;
}
bool quiet_mode = false;

GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  // The mask drops flag bits such as `G_LOG_FLAG_FATAL`, so the stored level holds level bits
  // alone.
  LogLine line{static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), {}, {}};
  for (gsize i = 0; i < n; ++i) {
    std::string key = fields[i].key;
    auto value = [&] {
      // GLib gives a negative length for a NUL-terminated string; otherwise the length counts the
      // bytes and no terminator is promised.
      return fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                  : std::string(static_cast<const char*>(fields[i].value), fields[i].length);
    };
    if (key == "MESSAGE") line.message = value();
    else if (key == "GLIB_DOMAIN") line.domain = value();
  }
  {
    std::lock_guard lock(mutex);
    store().push_back(line);
  }
  if (quiet_mode && !(level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL))) return G_LOG_WRITER_HANDLED;
  return g_log_writer_standard_streams(level, fields, n, nullptr);
}
}  // namespace

void LogCapture::install(bool quiet) {
  static std::once_flag once;
  quiet_mode = quiet;
  // GLib accepts a writer only once per process, so later calls change `quiet_mode` alone.
  std::call_once(once, [] { g_log_set_writer_func(writer, nullptr, nullptr); });
}

std::vector<LogLine> LogCapture::lines() {
  std::lock_guard lock(mutex);
  return store();
}

void LogCapture::clear() {
  std::lock_guard lock(mutex);
  store().clear();
}

std::vector<LogLine> LogCapture::own_warnings(std::initializer_list<const char*> own_domains) {
  std::vector<LogLine> out;
  std::lock_guard lock(mutex);
  for (auto& l : store()) {
    if (l.level & G_LOG_LEVEL_CRITICAL) {
      out.push_back(l);
    } else if (l.level & G_LOG_LEVEL_WARNING) {
      bool ours = l.domain.empty();
      for (const char* d : own_domains) ours = ours || l.domain == d;
      if (ours) out.push_back(l);
    }
  }
  return out;
}

bool LogCapture::contains(const std::string& text, int level) {
  std::lock_guard lock(mutex);
  for (auto& l : store())
    if ((level == 0 || (l.level & level)) && l.message.find(text) != std::string::npos) return true;
  return false;
}

namespace {
std::mutex expected_mutex;
// The innermost expectation; each names the one around it.
ExpectedCriticals* innermost = nullptr;
}  // namespace

bool ExpectedCriticals::expected(const char* message) {
  std::lock_guard lock(expected_mutex);
  // Searched from the inside out, and one match ends it: with "foo" inside an empty expectation,
  // "bar" counts on the outer one only. A null message matches only an empty text.
  for (ExpectedCriticals* e = innermost; e; e = e->outer_)
    if (e->containing_.empty() || (message && std::string(message).find(e->containing_) != std::string::npos)) {
      ++e->seen_;
      return true;
    }
  return false;
}

namespace {
// GLib aborts on TRUE and carries on after FALSE, so a critical never ends the process here, while
// other fatal levels do.
gboolean on_fatal_line(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (!(level & G_LOG_LEVEL_CRITICAL)) return TRUE;
  if (!ExpectedCriticals::expected(message))
    ADD_FAILURE() << "critical logged: " << (domain ? domain : "") << ": " << (message ? message : "");
  return FALSE;
}
}  // namespace

void fail_cases_on_criticals() {
  Halcyra::Log::make_library_criticals_fatal();
  g_test_log_set_fatal_handler(on_fatal_line, nullptr);
}

// Expectations must end in the reverse order of their making, since the destructor puts back both
// `outer_` and the fatal mask saved here.
ExpectedCriticals::ExpectedCriticals(std::string containing)
    : containing_(std::move(containing)),
      // Through the fatal path, where they are counted, also where nothing else sent them there.
      fatal_before_(g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL))) {
  g_test_log_set_fatal_handler(on_fatal_line, nullptr);
  std::lock_guard lock(expected_mutex);
  outer_ = innermost;
  innermost = this;
}
ExpectedCriticals::~ExpectedCriticals() {
  {
    std::lock_guard lock(expected_mutex);
    innermost = outer_;
  }
  g_log_set_always_fatal(fatal_before_);
}
int ExpectedCriticals::count() const {
  // Criticals may be counted on other threads, hence the lock for a plain read.
  std::lock_guard lock(expected_mutex);
  return seen_;
}

}  // namespace Halcyra::Test
