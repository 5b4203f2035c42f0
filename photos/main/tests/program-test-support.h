#pragma once
// Starting the built photo program as a user would, in the case's own HOME and XDG folders, and
// finding and closing its windows on the X display.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bus-names.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace PhotosTest {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

inline std::string data_dir() { return std::string(g_get_user_data_dir()) + "/halcyra-photos"; }
inline std::string cache_dir() { return std::string(g_get_user_cache_dir()) + "/halcyra-photos"; }
inline std::string db_path() { return data_dir() + "/data/photo.db"; }

// Waits up to `timeout` for `done`, looking again every 20 ms.
template <class F>
bool wait_for(F done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One SQL statement's rows on a file, as "a|b" lines. The program may be writing the file meanwhile:
// the read waits out its lock, and a read that still fails says why rather than reading as no rows.
inline std::string query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  char* error = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out = std::string("(cannot open: ") + sqlite3_errmsg(db) + ")";
  } else {
    sqlite3_busy_timeout(db, 30000);
    if (sqlite3_exec(
        db, sql.c_str(),
        [](void* p, int n, char** values, char**) {
          auto* s = static_cast<std::string*>(p);
          for (int i = 0; i < n; ++i) *s += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
          *s += "\n";
          return 0;
        },
        &out, &error) != SQLITE_OK)
      out = std::string("(query failed: ") + (error ? error : sqlite3_errmsg(db)) + ")";
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return out;
}

inline void execute(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

using XDisplay = Halcyra::Test::XWindows;

// The name library mode holds on the session bus (its application id).
inline constexpr const char* kLibraryId = "org.orvaneos.halcyra-photos";

// The built program, started in the case's environment with `env` added; its output goes to a file.
class Program {
 public:
  // `launcher` runs before the program and ends by exec'ing it with its arguments, so the process is
  // the program's (a mount namespace of its own, say).
  Program(const std::vector<std::string>& args, std::vector<std::string> env = {},
          const std::vector<std::string>& launcher = {}) {
    output_ = Halcyra::Test::make_temp_subdir("program") + "/output";
    std::vector<std::string> argv = launcher;
    argv.push_back(PHOTOS_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    child_ = std::make_unique<Halcyra::Test::ChildProcess>(
        argv, Halcyra::Test::ChildProcess::Options{output_, false, env, "the photo program"});
  }

  // A program that held the library's name on the bus has let it go once this returns: the bus
  // hears of its end a little after the process is gone, and a program started meanwhile would
  // hand its start over to the one that ended.
  ~Program() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const std::string held = bus ? Halcyra::Test::bus_name_owner(bus, kLibraryId) : std::string();
    const bool ours = !held.empty() && Halcyra::Test::bus_name_pid(bus, held) == pid();
    end_as_a_user_does();
    child_.reset();
    if (ours) {
      EXPECT_TRUE(wait_for([&] { return !Halcyra::Test::bus_name_has_owner(bus, held); }, std::chrono::seconds(10)))
          << "the ended program still holds " << kLibraryId;
    }
    if (bus) g_object_unref(bus);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return child_->pid(); }
  // Its exit status once it ended within the time.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    if (!child_->wait_for_exit(timeout)) return std::nullopt;
    return child_->exit_status();
  }
  std::string output() const { return read_file(output_); }

  // A program the case left running is closed as a user closes it, by its window, so that its leak
  // check at exit runs, and fails the case unless it then ends well. One that goes on (a question
  // it asks left open) is stopped.
  void end_as_a_user_does() {
    if (!child_->running()) return;
    {
      XDisplay display;
      if (!display.ok()) return;
      const auto window = display.mapped_window_of(pid());
      if (!window) return;
      display.close(*window);
    }
    if (!child_->wait_for_exit(std::chrono::seconds(20))) return;
    const std::optional<int> status = child_->exit_status();
    EXPECT_EQ(status, 0) << "closed at the end of the case, " << child_->how_it_ended().value_or("");
  }

  // Waits for its first mapped window.
  std::optional<unsigned long> window(XDisplay& display) {
    std::optional<unsigned long> found;
    wait_for([&] { return (found = display.mapped_window_of(pid())) || !child_->running(); });
    return found;
  }

 private:
  std::string output_;
  std::unique_ptr<Halcyra::Test::ChildProcess> child_;
};

}  // namespace PhotosTest
