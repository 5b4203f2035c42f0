#pragma once
// Kill tests over one account folder: the parent runs Dovecot and runs its own test program again as a
// child (a disabled case of the given suite) that acts on the account and is killed, at a log line or
// with SIGKILL from outside; later children open the account again. The child reads where its account
// lives and how it ends from the environment.
#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "mail/engine/imap-engine/tests/sync-test-support.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace Mirel::ImapEngine::Test {

inline const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The child's account settings over the parent's server, its files in JOURNAL_DIR.
inline std::shared_ptr<AccountInformation> child_information() {
  return account_information_in(env("JOURNAL_DIR"), uint16_t(std::atoi(env("JOURNAL_PORT"))),
                                env("JOURNAL_USER"), std::string(env("JOURNAL_PASSWORD")));
}

// A line for the parent, which reads the child's standard output.
inline void tell(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Prints `line` for the parent and waits until it sends SIGUSR1 (it has frozen the server meanwhile).
inline void tell_and_wait_for_go(const char* line) {
  static bool go = false;
  g_unix_signal_add(
      SIGUSR1, [](gpointer) { return go = true, G_SOURCE_REMOVE; }, nullptr);
  tell(line);
  ASSERT_TRUE(Halcyra::Test::run_until([] { return go; }, 60000)) << "no word from the parent";
}

// From now on the process dies (SIGKILL) at the `count`-th log line holding `marker`, debug lines
// too; the other lines go nowhere but criticals.
inline void kill_at_log_line(std::string marker, int count) {
  static std::string kill_at;
  static int kill_count = 0;
  kill_at = std::move(marker);
  kill_count = count;
  Halcyra::Log::set_level_filter([](const char*, GLogLevelFlags) { return true; });
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
        for (gsize i = 0; i < n && !kill_at.empty(); ++i) {
          if (std::string(fields[i].key) != "MESSAGE") continue;
          std::string message = fields[i].length < 0
                                    ? std::string(static_cast<const char*>(fields[i].value))
                                    : std::string(static_cast<const char*>(fields[i].value), size_t(fields[i].length));
          if (message.find(kill_at) != std::string::npos && --kill_count <= 0) raise(SIGKILL);
        }
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
          return g_log_writer_standard_streams(level, fields, n, nullptr);
        return G_LOG_WRITER_HANDLED;
      },
      nullptr, nullptr);
}

struct CrashWorld {
  Halcyra::Test::DovecotFixture server;
  std::string dir = Halcyra::Test::make_temp_subdir("account");
  std::string suite;

  CrashWorld(std::string child_suite, Halcyra::Test::DovecotFixture::Options options)
      : server(std::move(options)), suite(std::move(child_suite)) {}

  // The child case DISABLED_`name`; it ends at its `kill_count`-th marked line when it sets one, and
  // reads `end` as JOURNAL_END.
  std::unique_ptr<Halcyra::Test::ChildProcess> child(const std::string& name, bool pipe = false,
                                                     int kill_count = 0, const std::string& end = "kill") {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = dir + "/" + name + ".log";
    options.stdout_pipe = pipe;
    options.env = {"JOURNAL_DIR=" + dir + "/" + EMAIL, "JOURNAL_PORT=" + std::to_string(server.imap_port()),
                   "JOURNAL_USER=" + server.user(), "JOURNAL_PASSWORD=" + server.password(),
                   "JOURNAL_KILL_COUNT=" + std::to_string(kill_count), "JOURNAL_END=" + end};
    return std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=" + suite + ".DISABLED_" + name},
        options);
  }
  // Reads the child's output until a line `marker`; what it printed before, when it ended first.
  static std::optional<std::string> wait_for_line(Halcyra::Test::ChildProcess& child, const std::string& marker) {
    std::string before;
    while (auto line = child.read_line(std::chrono::seconds(90))) {
      if (*line == marker) return std::nullopt;
      before += *line + "\n";
    }
    return before;
  }
  int run_child(const std::string& name, int kill_count = 0) {
    auto c = child(name, false, kill_count);
    EXPECT_TRUE(c->wait_for_exit(std::chrono::seconds(150))) << name;
    return c->exit_status().value_or(-1);
  }
  std::multiset<std::string> message_ids(const std::string& mailbox) { return server.message_ids(mailbox); }
  bool has_flag(const std::string& mailbox, uint32_t uid, const std::string& flag) {
    auto flags = server.flags(mailbox, uid);
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
  // The child's store, read once it has ended.
  std::vector<std::string> stored(const std::string& sql) {
    auto info = account_information_in(dir + "/" + EMAIL, server.imap_port(), server.user(), server.password());
    return store_rows(info, sql);
  }
  std::vector<std::string> stored_uids(const std::string& mailbox) {
    return stored(
        "SELECT ordering FROM MessageLocationTable WHERE folder_id = (SELECT id FROM FolderTable WHERE name = '" +
        mailbox + "' AND parent_id IS NULL) ORDER BY ordering");
  }
};

}  // namespace Mirel::ImapEngine::Test
