/*
 * Stores each hook call as text together with the thread it ran on, then passes it to a callback
 * the test may set. Hooks can run on a background open's thread while the test reads the records,
 * so a mutex guards them.
 */
#pragma once
// A versioned database that records its upgrade hooks and lets a test act inside them.
#include <pthread.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/printf.h"
#include "mail/engine/db/versioned-database.h"

namespace Mirel::Db::DbTest {

class RecordingDatabase : public VersionedDatabase {
 public:
  static std::shared_ptr<RecordingDatabase> create(Glib::RefPtr<Gio::File> file) {
    // The constructor is private, which rules out make_shared. Shared ownership is needed because
    // the background open calls shared_from_this().
    return std::shared_ptr<RecordingDatabase>(new RecordingDatabase(file));
  }

  // Runs on the thread doing the open, so set it before the open starts.
  std::function<void(const std::string& hook, int version)> on_hook;

  void starting_upgrade(int version, bool new_database) override {
    record(Halcyra::format("starting %d %s", version, new_database ? "new" : "old"), "starting", version);
  }
  void pre_upgrade(int version) override { record(Halcyra::format("pre %d", version), "pre", version); }
  void post_upgrade(int version) override { record(Halcyra::format("post %d", version), "post", version); }
  void completed_upgrade(int version) override {
    record(Halcyra::format("completed %d", version), "completed", version);
  }

  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Where the hooks ran: thread ids and the names the system gave those threads.
  std::vector<std::thread::id> hook_threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  std::vector<std::string> hook_thread_names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  explicit RecordingDatabase(Glib::RefPtr<Gio::File> file)
      : VersionedDatabase(file, Gio::File::create_for_path("/nonexistent-schema-dir")) {}

  void record(const std::string& event, const char* hook, int version) {
    // Room for 15 characters and the terminator, the system's limit: the open thread reads back as
    // "Mirel.Db.Versio".
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      threads_.push_back(std::this_thread::get_id());
      names_.push_back(name);
    }
    // Called after the mutex is released, so the callback may call events() without deadlock, and
    // after recording, so the event stays listed even if the callback cancels.
    if (on_hook) on_hook(hook, version);
  }

  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
  std::vector<std::string> names_;
};

}  // namespace Mirel::Db::DbTest
