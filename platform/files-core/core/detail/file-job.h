#pragma once
// The worker side of the file operations (internal to the core layer): one Job per operation, run
// on a worker thread, asking the main loop through the installed handlers and blocking meanwhile.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glib.h>

#include <sys/types.h>

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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
  // Whether the operation moves its items rather than copying them, for what its errors say.
  void set_moving(bool moving) { moving_ = moving; }
  // The primary text of a failed copy or move: "Error while moving “name”.", or without a name
  // "Error while moving."; `name` is the item's as the user reads it.
  std::string failure(const std::string& name = {}) const;
  const char* verb() const { return moving_ ? "moving" : "copying"; }
  // Asks about a taken name; an apply-to-all answer is kept for later conflicts.
  ConflictAnswer ask_conflict(const Conflict& conflict);
  // Asks before destroying something; no when nobody can be asked.
  bool confirm(const Confirmation& question);
  // The same question; nullopt when no confirm handler is installed (nobody was asked).
  std::optional<bool> ask(const Confirmation& question);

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
  bool moving_ = false;
};

// What a location is on disk: names reached through symbolic links or bind mounts compare equal.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};
// Null for a location without a local path or that is not there. `follow` resolves a link at the end.
std::optional<FileId> file_id(const Glib::RefPtr<Gio::File>& file, bool follow);
// By identity where both are on disk, by location otherwise.
bool same_file(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b, bool follow);
// Whether `item` is `folder` or lies inside it on disk, whatever names lead to either.
bool is_same_or_inside(const Glib::RefPtr<Gio::File>& item, const Glib::RefPtr<Gio::File>& folder);

// Recursive work that never follows a symbolic link: links are handled as links. A link counts no
// bytes: it is made again, not copied.
struct TreeStats {
  guint64 files = 0;
  guint64 bytes = 0;
  std::set<FileId> folders;  // of a local tree: the folders in it, the root included
};
TreeStats count_tree(Job& job, const Glib::RefPtr<Gio::File>& root);
// Deletes `root` and, when it is a folder (not a link to one), everything in it. False on failure
// (reported). A `cleanup` (of what a failed or cancelled operation left) goes on after a cancel.
bool delete_tree(Job& job, const Glib::RefPtr<Gio::File>& root, bool cleanup = false);
// Copies `source` (file, link or folder tree) to `destination`, asking about taken names inside
// folders. `replace` lets the top file or link overwrite what is there. Returns false when nothing
// or not everything was copied. `done_bytes` counts progress against `total`.
bool copy_tree(Job& job, const Glib::RefPtr<Gio::File>& source, const Glib::RefPtr<Gio::File>& destination,
               bool replace, guint64& done_bytes, guint64 total);

// Puts `replacement` (a complete item beside `old`) in the place of `old` in one step where the file
// system allows it, then deletes the old item. False when the swap failed (reported), with `old`
// untouched.
bool swap_in(Job& job, const Glib::RefPtr<Gio::File>& replacement, const Glib::RefPtr<Gio::File>& old);
// A free hidden name beside `file` for building its replacement.
Glib::RefPtr<Gio::File> temp_sibling(const Glib::RefPtr<Gio::File>& file);

// What the user reads about a location: its display name, or its path.
std::string display_name(const Glib::RefPtr<Gio::File>& file);
std::string format_size(guint64 bytes);

// Copy step hook of the tests (worker thread).
void copy_step();

}  // namespace Vindle::FileOperations::detail
