#pragma once
// The worker side of the file operations (internal to the core layer): one Job per operation, run
// on a worker thread, asking the main loop through the installed handlers and blocking meanwhile.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/task.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/core/vindle-progress-info.h"

namespace Vindle::FileOperations::detail {

class Job {
 public:
  explicit Job(bool with_progress);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job();

  const Glib::RefPtr<Gio::Cancellable>& cancellable() const { return cancellable_; }
  ProgressInfo* progress() const { return progress_.get(); }
  bool cancelled() const { return cancellable_->is_cancelled(); }
  // The place to pause: false when the operation was cancelled meanwhile.
  bool checkpoint();

  // Reports a failure to the user (on the main loop) and notes it in the result.
  void error(const std::string& primary, const std::string& secondary);
  void error(const std::string& primary, const GError* error);
  // Asks about a taken name; an apply-to-all answer is kept for later conflicts.
  ConflictAnswer ask_conflict(const Conflict& conflict);
  bool confirm(const std::string& primary, const std::string& secondary);

  Result result;

  // Runs `work` on a worker thread and comes back on the main loop when it ends; then finishes
  // the progress info and hands the result to `done`.
  static Halcyra::Task<void> run(std::shared_ptr<Job> job, std::function<void(Job&)> work, DoneCallback done);

 private:
  void post(std::function<void()> fn);

  GMainContext* context_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::shared_ptr<ProgressInfo> progress_;
  std::optional<ConflictChoice> for_all_;
};

// Recursive work that never follows a symbolic link: links are handled as links.
struct TreeStats {
  guint64 files = 0;
  guint64 bytes = 0;
};
TreeStats count_tree(Job& job, const Glib::RefPtr<Gio::File>& root);
// Deletes `root` and, when it is a folder (not a link to one), everything in it. False on failure
// (reported).
bool delete_tree(Job& job, const Glib::RefPtr<Gio::File>& root);
// Copies `source` (file, link or folder tree) to `destination`, asking about taken names inside
// folders. `replace` lets the top item overwrite what is there. Returns false when nothing or not
// everything was copied. `done_bytes` counts progress against `total`.
bool copy_tree(Job& job, const Glib::RefPtr<Gio::File>& source, const Glib::RefPtr<Gio::File>& destination,
               bool replace, guint64& done_bytes, guint64 total);

// What the user reads about a location: its display name, or its path.
std::string display_name(const Glib::RefPtr<Gio::File>& file);
std::string format_size(guint64 bytes);

// Copy step hook of the tests (worker thread).
void copy_step();

}  // namespace Vindle::FileOperations::detail
