/*
 * Runs a file operation on a worker thread and supplies the tree steps it is built from: counting,
 * copying, deleting and swapping in. Job::run starts the work, while errors and questions go back
 * through Job::post to the context the job was made on. The worker blocks until a question is
 * answered, so asking from the thread that runs that context would stall it. Items with local
 * paths are mostly handled through POSIX calls, the others through GIO. The job's cancellable ties
 * this together: the walks look at it, and a refused question trips it.
 */
#include "platform/files-core/core/detail/file-job.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/awaiters.h"
#include "common/log.h"
#include "platform/files-core/core/detail/file-handlers.h"

namespace Vindle::FileOperations::detail {
namespace {

constexpr const char* kTreeAttributes =
    "standard::type,standard::name,standard::size,standard::symlink-target,unix::mode,time::modified,"
    "time::modified-usec";
// 8 MiB: the most that one copy call is asked for, so that a pause or cancellation is noticed
// between blocks, and also the limit up to which a file counts as small.
constexpr size_t kChunk = 8u << 20;

// Owns a GError for one scope. GLib wants the error pointer null on entry, so clear() must run
// before a holder that has caught an error is passed on again.
struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() { clear(); }
  void clear() {
    if (error) g_error_free(error);
    error = nullptr;
  }
  bool is(GIOErrorEnum code) const { return error && g_error_matches(error, G_IO_ERROR, code); }
};

// The meeting point of the worker and the main loop. Both hold it by shared pointer, because a
// cancelled worker stops waiting while the handler may still answer later. T is itself an optional
// here: an empty outer one means no answer yet, an empty inner one means that no handler is
// installed.
template <class T>
struct AskState {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<T> answer;
  void set(T value) {
    std::lock_guard<std::mutex> lock(mutex);
    answer = std::move(value);
    cv.notify_all();
  }
};

Halcyra::Task<void> ask_conflict_on_main(std::shared_ptr<AskState<std::optional<ConflictAnswer>>> state,
                                         Conflict conflict) {
  // A copy, so the handler stays alive across the co_await even if another one is installed
  // meanwhile.
  auto handler = handlers().conflict;
  if (!handler) {
    state->set(std::nullopt);
    co_return;
  }
  try {
    state->set(co_await handler(std::move(conflict)));
  } catch (...) {
    // Each way out must set an answer, or the worker would wait until the job is cancelled. A
    // handler that throws therefore counts as a cancel.
    state->set(ConflictAnswer{ConflictChoice::CANCEL, {}, false});
  }
}

Halcyra::Task<void> confirm_on_main(std::shared_ptr<AskState<std::optional<bool>>> state, Confirmation question) {
  auto handler = handlers().confirm;
  if (!handler) {
    state->set(std::nullopt);
    co_return;
  }
  try {
    state->set(co_await handler(std::move(question)));
  } catch (...) {
    // A handler that throws counts as a no, which Job::ask turns into a cancellation.
    state->set(false);
  }
}

// Waits for the main loop's answer; a cancellation ends the wait with `on_cancel`.
template <class T>
T wait_answer(AskState<T>& state, Job& job, T on_cancel) {
  std::unique_lock<std::mutex> lock(state.mutex);
  // A cancellation does not signal the condition variable, so the wait wakes every 50 ms to look
  // for one. The answer is tested first: one that has arrived wins over a cancellation.
  while (!state.answer) {
    if (job.cancelled()) return on_cancel;
    state.cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  return *state.answer;
}

GFileInfo* query_nofollow(GFile* file, GError** error, GCancellable* cancellable) {
  return g_file_query_info(file, kTreeAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, error);
}

// A link to a folder is not a folder here, and neither is a missing file, whose type is unknown.
bool is_folder_nofollow(GFile* file) {
  return g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) == G_FILE_TYPE_DIRECTORY;
}

std::string parse_name(GFile* file) {
  gchar* name = g_file_get_parse_name(file);
  std::string out(name);
  g_free(name);
  return out;
}

std::string dirname_of(const std::string& path) {
  gchar* d = g_path_get_dirname(path.c_str());
  std::string out(d);
  g_free(d);
  return out;
}

// The mask can only be read by setting it, so it is set and put back at once. The static does this
// a single time; later changes of the mask are not seen.
mode_t process_umask() {
  static const mode_t mask = [] {
    mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

// The file's data copied into an unnamed file of the destination folder, which gets its name only
// when complete: a failed or cancelled copy leaves nothing under the destination name. Holes of a
// sparse source stay holes. Returns 0 or an errno.
int copy_regular_native(Job& job, const std::string& src, const std::string& dst, bool replace, guint64& done,
                        guint64 total) {
  guint32 mode;
  // With O_NOFOLLOW a link that took the file's place gives ELOOP instead of the data of its
  // target. The fstat below then describes the opened file, whatever its name refers to by then.
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return errno;
  struct stat st {};
  if (fstat(in, &st) != 0) {
    int e = errno;
    close(in);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    close(in);
    return EINVAL;
  }
  mode = st.st_mode & 07777;
  const struct timespec mtime = st.st_mtim;
  // A file of one block is written in one step under its name (and removed again if that fails);
  // a larger one goes to an unnamed file first.
  const bool direct = !replace && st.st_size <= static_cast<off_t>(kChunk);
  std::string dir = direct ? std::string() : dirname_of(dst);
  std::string named_temp;
  // O_EXCL turns an existing destination into EEXIST, so this route cannot overwrite and is not
  // used for replacing.
  int out = direct ? open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777)
                   : open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  // Returns without the clean-up of fail(): after EEXIST the file under the destination name
  // belongs to someone else and must not be unlinked.
  if (out < 0 && direct) {
    int e = errno;
    close(in);
    return e;
  }
  if (out < 0) {
    // File systems without unnamed files get a hidden temporary name beside the destination.
    gchar* base = g_path_get_basename(dst.c_str());
    std::string tmpl = dir + "/." + base + ".XXXXXX";
    g_free(base);
    // mkostemp writes the chosen name over the X letters, so it needs a writable, terminated
    // buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    out = mkostemp(buf.data(), O_CLOEXEC);
    if (out < 0) {
      int e = errno;
      close(in);
      return e;
    }
    named_temp = buf.data();
  }
  // The error number is passed by value, so the close and unlink calls here cannot change what is
  // returned.
  auto fail = [&](int e) {
    close(in);
    close(out);
    if (!named_temp.empty()) unlink(named_temp.c_str());
    if (direct) unlink(dst.c_str());
    return e;
  };

  const off_t size = st.st_size;
  off_t pos = 0;
  // Looking for holes pays only beyond one block.
  bool sparse_aware = size > static_cast<off_t>(kChunk);
  while (pos < size) {
    // A 40 MiB file with data in its first and last 8 MiB is copied from 0 to 8, then pos jumps to
    // 32 and the rest is copied. Nothing is written for the 24 MiB between, so they remain a hole
    // in the copy.
    off_t data = sparse_aware ? lseek(in, pos, SEEK_DATA) : pos;
    if (data < 0) {
      if (errno == ENXIO) break;  // the rest is a hole
      // The file system cannot report holes, so the rest is read as plain data.
      sparse_aware = false;
      data = pos;
    }
    off_t hole = sparse_aware ? lseek(in, data, SEEK_HOLE) : size;
    if (hole < 0) hole = size;
    // A skipped hole counts as done, or the progress of a sparse file would not reach its total.
    done += static_cast<guint64>(data - pos);
    pos = data;
    while (pos < hole) {
      size_t want = static_cast<size_t>(std::min<off_t>(hole - pos, static_cast<off_t>(kChunk)));
      // Explicit offsets leave the descriptors' own positions out of the copy; the lseek calls
      // above move the one of the source.
      loff_t in_off = pos, out_off = pos;
      ssize_t n = copy_file_range(in, &in_off, out, &out_off, want, 0);
      // These errors mean that the kernel cannot copy between these two files, so one buffer of up
      // to 1 MiB goes through user space. The next round tries the kernel copy again.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        static thread_local std::vector<char> buffer(1u << 20);
        n = pread(in, buffer.data(), std::min(want, buffer.size()), pos);
        if (n > 0) {
          ssize_t written = 0;
          // pwrite may write less than asked, so the rest is offered again.
          while (written < n) {
            ssize_t w = pwrite(out, buffer.data() + written, static_cast<size_t>(n - written), pos + written);
            if (w < 0) return fail(errno);
            written += w;
          }
        }
      }
      if (n < 0) return fail(errno);
      if (n == 0) break;  // the file shrank meanwhile
      pos += n;
      done += static_cast<guint64>(n);
      // Only large files report from inside the copy; for small ones copy_tree reports after each
      // item.
      if (size > static_cast<off_t>(kChunk) && job.progress()) {
        job.progress()->set_progress(static_cast<double>(done), static_cast<double>(total));
        job.progress()->take_details(format_size(done) + " of " + format_size(total));
        copy_step();
      }
      // Also the place where a paused job waits, with both descriptors open.
      if (!job.checkpoint()) return fail(ECANCELED);
    }
  }
  // A trailing hole was never passed in the loop, so it is counted here, and ftruncate below
  // extends the copy over it.
  done += static_cast<guint64>(size - std::min(pos, size));
  // A trailing hole, or a file that shrank while it was read.
  if (pos != size && ftruncate(out, size) != 0) return fail(errno);
  // A direct file was created with its mode less the umask, so the call is saved when that is
  // already right: with umask 022, 0644 needs nothing, but 0664 came out as 0644 and is set here.
  // An unnamed or temporary file starts as 0600 and needs it in each case.
  if (!direct || (mode & 07777) != ((mode & 0777) & ~process_umask())) fchmod(out, mode & 07777);
  // Set after the data, because writing would move the modification time again. The access time is
  // left alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
  futimens(out, times);

  int rc = 0;
  if (direct) {
    // written under its name already
  } else if (named_temp.empty()) {
    // Linking through /proc gives the unnamed file its name without the privilege that linking a
    // bare descriptor needs. linkat does not overwrite, so an existing destination shows up as
    // EEXIST.
    std::string proc = "/proc/self/fd/" + std::to_string(out);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      rc = errno;
      if (rc == EEXIST && replace) {
        // Replacing: give the copy a temporary name, then rename it over the old file at once.
        std::string tmp = dst + ".vindle-replace-" + std::to_string(getpid());
        // Removes a leftover of the same name, which would make the link below fail.
        unlink(tmp.c_str());
        rc = 0;
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
          rc = errno;
        else if (rename(tmp.c_str(), dst.c_str()) != 0) {
          rc = errno;
          unlink(tmp.c_str());
        }
      }
    }
  } else if (replace) {
    if (rename(named_temp.c_str(), dst.c_str()) != 0) rc = errno;
  } else if (renameat2(AT_FDCWD, named_temp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    // RENAME_NOREPLACE reports a destination that appeared meanwhile as EEXIST instead of
    // overwriting it.
    rc = errno;
  }
  if (rc != 0 && !named_temp.empty()) unlink(named_temp.c_str());
  close(in);
  // Some file systems report a failed write only at close, so its result counts unless an earlier
  // error is known.
  if (close(out) != 0 && rc == 0) rc = errno;
  return rc;
}

// Deletes a native tree through directory descriptors opened without following links, so a link
// (or a folder swapped for one meanwhile) is removed as a link and never entered.
bool delete_native(Job& job, const std::string& root, bool cleanup) {
  // Walks depth first with a stack of open folders and removes each folder once it has been read
  // to its end. With cleanup set the walk ignores cancellation, so that leftovers of a cancelled
  // job can still be removed.
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) {
    job.error("Error while deleting.", "There was an error deleting “" + root + "”: " + g_strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (unlink(root.c_str()) == 0) return true;
    job.error("Error while deleting.", "There was an error deleting “" + root + "”: " + g_strerror(errno));
    return false;
  }
  struct Frame {
    DIR* dir;
    std::string name;  // in the parent frame
  };
  std::vector<Frame> stack;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // The root was a folder a moment ago and is now a link or a plain file, so that is what gets
    // removed.
    if (errno == ELOOP || errno == ENOTDIR) return unlink(root.c_str()) == 0;
    job.error("Error while deleting.", "There was an error deleting “" + root + "”: " + g_strerror(errno));
    return false;
  }
  stack.push_back({fdopendir(fd), root});
  bool ok = true;
  std::string failed;
  while (!stack.empty()) {
    if (!cleanup && job.cancelled()) {
      for (auto& f : stack) closedir(f.dir);
      return false;
    }
    // A push onto the stack may move its frames, so this reference must not be used after one.
    Frame& top = stack.back();
    int top_fd = dirfd(top.dir);
    errno = 0;
    struct dirent* entry = readdir(top.dir);
    if (!entry) {
      // Copied because the pop destroys the frame, while the name is still needed to remove the
      // folder through its parent's descriptor.
      std::string name = top.name;
      closedir(top.dir);
      stack.pop_back();
      int rc =
          stack.empty() ? rmdir(root.c_str()) : unlinkat(dirfd(stack.back().dir), name.c_str(), AT_REMOVEDIR);
      // Only the first failure is kept, and the walk goes on. If b in folder a cannot be deleted,
      // removing a fails as well, but the message names b.
      if (rc != 0 && ok) {
        ok = false;
        failed = name + ": " + g_strerror(errno);
      }
      continue;
    }
    const char* name = entry->d_name;
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    struct stat est {};
    // An entry that has vanished needs no work; if it is still there, removing its folder fails
    // and reports that.
    if (fstatat(top_fd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(est.st_mode)) {
      int child = openat(top_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        DIR* d = fdopendir(child);
        if (d) {
          // The child is emptied first; reading of this folder then resumes where it stopped.
          stack.push_back({d, name});
          continue;
        }
        close(child);
      }
      if (errno == ELOOP || errno == ENOTDIR) {
        unlinkat(top_fd, name, 0);
        continue;
      }
      if (ok) {
        ok = false;
        failed = std::string(name) + ": " + g_strerror(errno);
      }
      continue;
    }
    if (unlinkat(top_fd, name, 0) != 0 && ok) {
      ok = false;
      failed = std::string(name) + ": " + g_strerror(errno);
    }
  }
  if (!ok) job.error("Error while deleting.", "There was an error deleting “" + root + "”: " + failed);
  return ok;
}

// The same for locations without a local path: a post-order walk with queries that do not follow
// links.
bool delete_gio(Job& job, GFile* root, bool cleanup) {
  std::vector<GFile*> order;  // parents before children; deleted back to front
  std::vector<GFile*> todo{G_FILE(g_object_ref(root))};
  GCancellable* cancellable = cleanup ? nullptr : job.cancellable()->gobj();
  bool ok = true;
  // A root holding a and b, with c inside b, may give the order root, b, c, a, so the deletion
  // runs a, c, b, root. Each file is in one of the two lists, which own the references until the
  // end.
  while (!todo.empty() && ok) {
    GFile* f = todo.back();
    todo.pop_back();
    order.push_back(f);
    if (!is_folder_nofollow(f)) continue;
    GErrorHolder e;
    GFileEnumerator* en =
        g_file_enumerate_children(f, "standard::name", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &e.error);
    if (!en) {
      job.error("Error while deleting.", e.error);
      ok = false;
      break;
    }
    while (GFileInfo* info = g_file_enumerator_next_file(en, cancellable, nullptr)) {
      todo.push_back(g_file_get_child(f, g_file_info_get_name(info)));
      g_object_unref(info);
    }
    g_object_unref(en);
  }
  for (auto it = order.rbegin(); it != order.rend() && ok; ++it) {
    GErrorHolder e;
    if (!g_file_delete(*it, cancellable, &e.error)) {
      job.error("Error while deleting.", e.error);
      ok = false;
    }
  }
  for (GFile* f : order) g_object_unref(f);
  for (GFile* f : todo) g_object_unref(f);
  return ok;
}

// Empty unless a test sets it, and not guarded by a lock: set it while no job is copying, since
// copy_step calls it on the worker.
std::function<void()>& step_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void set_copy_step_hook_for_tests(std::function<void()> hook) { step_hook() = std::move(hook); }
void copy_step() {
  if (step_hook()) step_hook()();
}

// Takes the context of the constructing thread, which is where handlers will run. With progress,
// the job adopts the progress entry's cancellable, so a cancellation from either side reaches
// both.
Job::Job(bool with_progress)
    : context_(g_main_context_ref_thread_default()), cancellable_(Gio::Cancellable::create()) {
  if (with_progress) {
    progress_ = ProgressInfoManager::get_default().create_info();
    cancellable_ = progress_->get_cancellable();
  }
}

Job::~Job() { g_main_context_unref(context_); }

// Blocks while the job is paused, and returns false once it should stop.
bool Job::checkpoint() {
  if (progress_ && !progress_->wait_while_paused()) return false;
  return !cancelled();
}

void Job::post(std::function<void()> fn) {
  // The function is moved to the heap because it outlives this call. The destroy notify frees it,
  // also when the context drops the source without running it.
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Records the error and goes on: whether to stop is left to the caller. The strings are copied
// into the posted function, which may run after the job is gone.
void Job::error(const std::string& primary, const std::string& secondary) {
  result.success = false;
  result.errors.push_back(primary + ": " + secondary);
  post([primary, secondary] {
    if (auto handler = handlers().error)
      handler(primary, secondary);
    else
      HLOG_WARNING("%s %s", primary.c_str(), secondary.c_str());
  });
}

std::string Job::failure(const std::string& name) const {
  return std::string("Error while ") + verb() + (name.empty() ? "." : " “" + name + "”.");
}

void Job::error(const std::string& primary, const GError* err) {
  error(primary, err ? std::string(err->message) : std::string("unknown error"));
}

// Returns a remembered answer at once; otherwise the worker sleeps here until the handler on the
// job's context has answered or the job is cancelled.
ConflictAnswer Job::ask_conflict(const Conflict& conflict) {
  if (for_all_) return ConflictAnswer{*for_all_, {}, true};
  auto state = std::make_shared<AskState<std::optional<ConflictAnswer>>>();
  post([state, conflict] { Halcyra::spawn(ask_conflict_on_main(state, conflict), "file-conflict"); });
  if (progress_) progress_->set_asking(true);
  auto answer = wait_answer<std::optional<ConflictAnswer>>(*state, *this,
                                                           ConflictAnswer{ConflictChoice::CANCEL, {}, false});
  if (progress_) progress_->set_asking(false);
  // No handler is installed: the conflict becomes an error and the item is skipped, so the others
  // still get their turn.
  if (!answer) {
    error(failure(display_name(conflict.source)),
          "“" + display_name(conflict.destination) + "” already exists.");
    return ConflictAnswer{ConflictChoice::SKIP, {}, false};
  }
  // Only these choices carry over to later conflicts; any other one holds for this item alone,
  // even with apply_to_all set.
  if (answer->apply_to_all && (answer->choice == ConflictChoice::SKIP || answer->choice == ConflictChoice::REPLACE ||
                               answer->choice == ConflictChoice::KEEP_BOTH))
    for_all_ = answer->choice;
  if (answer->choice == ConflictChoice::CANCEL) cancellable_->cancel();
  return *answer;
}

// Empty means that nobody could be asked and leaves the decision to the caller. A no cancels the
// whole job, and a cancellation during the wait comes back as a no.
std::optional<bool> Job::ask(const Confirmation& question) {
  auto state = std::make_shared<AskState<std::optional<bool>>>();
  post([state, question] { Halcyra::spawn(confirm_on_main(state, question), "file-confirm"); });
  if (progress_) progress_->set_asking(true);
  auto yes = wait_answer<std::optional<bool>>(*state, *this, false);
  if (progress_) progress_->set_asking(false);
  if (yes && !*yes) cancellable_->cancel();
  return yes;
}

// Here a missing handler counts as a refusal.
bool Job::confirm(const Confirmation& question) {
  if (auto yes = ask(question)) return *yes;
  cancellable_->cancel();
  return false;
}

Halcyra::Task<void> Job::run(std::shared_ptr<Job> job, std::function<void(Job&)> work, DoneCallback done) {
  if (job->progress_) job->progress_->start();
  struct Work {
    // Keeps the job alive for the worker, even if the caller lets go of it.
    std::shared_ptr<Job> job;
    std::function<void(Job&)> fn;
  };
  auto* w = new Work{job, std::move(work)};
  auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
    GTask* task = g_task_new(nullptr, nullptr, cb, data);
    g_task_set_task_data(task, w, [](gpointer p) { delete static_cast<Work*>(p); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* work = static_cast<Work*>(data);
      // An exception must not leave this function, since its caller is C code in GLib.
      try {
        work->fn(*work->job);
      } catch (const Glib::Error& e) {
        work->job->error("Error while running a file operation.", e.what());
      } catch (const std::exception& e) {
        HLOG_CRITICAL("file operation failed: %s", e.what());
        work->job->result.success = false;
      }
      // Returns true after a failure as well: the outcome travels in the job's result, and the
      // task only signals the end.
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  });
  auto res = co_await pending;
  g_task_propagate_boolean(G_TASK(res->gobj()), nullptr);
  // Cancelled wins over success, even when the work had just finished by itself. The result must
  // be settled before done sees it.
  if (job->cancelled()) {
    job->result.cancelled = true;
    job->result.success = false;
  }
  if (job->progress_) job->progress_->finish();
  if (done) done(job->result);
}

namespace {
// The count of a local tree, through directory descriptors that never follow links.
TreeStats count_native(Job& job, const std::string& root) {
  // Folders count as files too, so a folder with two files gives 3. Links count without bytes, and
  // a root that cannot be read gives zeros.
  TreeStats stats;
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return stats;
  ++stats.files;
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISLNK(st.st_mode)) stats.bytes += static_cast<guint64>(st.st_size);
    return stats;
  }
  // Device and inode identify a folder whatever path leads to it.
  stats.folders.insert({st.st_dev, st.st_ino});
  // Paths wait, not descriptors: a folder with many sub-folders must not use up the descriptors.
  std::vector<std::string> todo{root};
  while (!todo.empty() && !job.cancelled()) {
    std::string path = std::move(todo.back());
    todo.pop_back();
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      continue;
    }
    while (struct dirent* e = readdir(dir)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      struct stat est {};
      if (fstatat(fd, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ++stats.files;
      if (S_ISDIR(est.st_mode)) {
        todo.push_back(path + "/" + e->d_name);
        stats.folders.insert({est.st_dev, est.st_ino});
      } else if (!S_ISLNK(est.st_mode)) {
        stats.bytes += static_cast<guint64>(est.st_size);
      }
    }
    // Closes fd as well, which belongs to dir since fdopendir.
    closedir(dir);
  }
  return stats;
}
}  // namespace

// For locations without a path, folders are counted when their turn comes and other children as
// they are listed, so nothing counts twice. The folders set stays empty on that route.
TreeStats count_tree(Job& job, const Glib::RefPtr<Gio::File>& root) {
  std::string path = root->get_path();
  if (!path.empty()) return count_native(job, path);
  TreeStats stats;
  std::vector<GFile*> todo{G_FILE(g_object_ref(root->gobj()))};
  while (!todo.empty()) {
    GFile* f = todo.back();
    todo.pop_back();
    GFileInfo* info = query_nofollow(f, nullptr, nullptr);
    if (info) {
      // After a cancellation no further folder is opened, so the list runs empty by itself.
      if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY && !job.cancelled()) {
        ++stats.files;
        GFileEnumerator* en =
            g_file_enumerate_children(f, "standard::type,standard::name,standard::size",
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        while (en) {
          GFileInfo* child = g_file_enumerator_next_file(en, nullptr, nullptr);
          if (!child) break;
          GFileType type = g_file_info_get_file_type(child);
          if (type == G_FILE_TYPE_DIRECTORY) {
            todo.push_back(g_file_get_child(f, g_file_info_get_name(child)));
          } else {
            ++stats.files;
            if (type != G_FILE_TYPE_SYMBOLIC_LINK) stats.bytes += static_cast<guint64>(g_file_info_get_size(child));
          }
          g_object_unref(child);
        }
        if (en) g_object_unref(en);
      } else {
        ++stats.files;
        if (g_file_info_get_file_type(info) != G_FILE_TYPE_SYMBOLIC_LINK)
          stats.bytes += static_cast<guint64>(g_file_info_get_size(info));
      }
      g_object_unref(info);
    }
    g_object_unref(f);
  }
  for (GFile* f : todo) g_object_unref(f);
  return stats;
}

bool delete_tree(Job& job, const Glib::RefPtr<Gio::File>& root, bool cleanup) {
  std::string path = root->get_path();
  if (!path.empty()) return delete_native(job, path, cleanup);
  return delete_gio(job, root->gobj(), cleanup);
}

// With follow a link yields the id of its target, otherwise its own. Empty for a null file, a
// location without a path or a failed stat.
std::optional<FileId> file_id(const Glib::RefPtr<Gio::File>& file, bool follow) {
  if (!file) return std::nullopt;
  std::string path = file->get_path();
  if (path.empty()) return std::nullopt;
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool same_file(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b, bool follow) {
  auto ia = file_id(a, follow), ib = file_id(b, follow);
  // Ids see through different paths to one file, and hard links also compare equal. Without both
  // ids the locations themselves are compared, for which a must not be null.
  if (ia && ib) return *ia == *ib;
  return a->equal(b);
}

bool is_same_or_inside(const Glib::RefPtr<Gio::File>& item, const Glib::RefPtr<Gio::File>& folder) {
  if (item->equal(folder) || item->has_prefix(folder)) return true;
  auto target = file_id(folder, true);
  if (!target) return false;
  // The item is not followed: a link that points to the folder is not the folder itself.
  if (file_id(item, false) == target) return true;
  if (item->get_path().empty()) return false;
  // The folders the item really lies in, with every link on the way resolved.
  std::string parent = dirname_of(item->get_path());
  char* real = realpath(parent.c_str(), nullptr);
  if (!real) return false;
  std::string path = real;
  free(real);
  // Climbs to the root and compares ids. With /link pointing to /data, the item /link/x has the
  // real parent /data and so lies inside /data, though the names do not show it.
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == *target) return true;
    if (path == "/") return false;
    path = dirname_of(path);
  }
}

// Stays in the same folder, so that moving to or from the name is a plain rename. The file must
// have a parent. Unknown type is taken as a free name.
Glib::RefPtr<Gio::File> temp_sibling(const Glib::RefPtr<Gio::File>& file) {
  auto parent = file->get_parent();
  for (;;) {
    auto candidate = parent->get_child("." + file->get_basename() + ".vindle-replace-" +
                                       std::to_string(g_random_int_range(100000, 999999)));
    if (g_file_query_file_type(candidate->gobj(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) ==
        G_FILE_TYPE_UNKNOWN)
      return candidate;
  }
}

bool swap_in(Job& job, const Glib::RefPtr<Gio::File>& replacement, const Glib::RefPtr<Gio::File>& old) {
  std::string from = replacement->get_path(), to = old->get_path();
  if (!from.empty() && !to.empty()) {
    // The exchange is a single step, so the destination name is never missing. Afterwards the
    // replacement's path leads to the old item, which is why that path is deleted.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      // The old item now has the temporary name.
      delete_tree(job, replacement, true);
      return true;
    }
    // These three errors mean that an exchange is not supported here, and the moves below are
    // tried. Others are real failures and end the swap.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      job.error(job.failure(), "There was an error replacing “" + to + "”: " + g_strerror(errno));
      return false;
    }
  }
  // Without an exchange the old item steps aside first, and comes back when the new one cannot go in.
  auto aside = temp_sibling(old);
  // Without the fallback a move is a rename or an error, not a slow copy followed by a delete.
  const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE);
  GErrorHolder e;
  if (!g_file_move(old->gobj(), aside->gobj(), flags, nullptr, nullptr, nullptr, &e.error)) {
    job.error(job.failure(), e.error);
    return false;
  }
  if (!g_file_move(replacement->gobj(), old->gobj(), flags, nullptr, nullptr, nullptr, &e.error)) {
    job.error(job.failure(), e.error);
    g_file_move(aside->gobj(), old->gobj(), flags, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  delete_tree(job, aside, true);
  return true;
}

// Copies with a list of waiting items instead of recursion. A failed item is reported and makes
// the result false, but the others are still copied; only a cancellation ends the walk early.
bool copy_tree(Job& job, const Glib::RefPtr<Gio::File>& source, const Glib::RefPtr<Gio::File>& destination,
               bool replace, guint64& done_bytes, guint64 total) {
  struct Item {
    GFile* src;
    GFile* dst;
    // Replacing applies to this item alone: deeper down, a name that already exists is an error.
    bool top;
    bool finish_dir;  // after the folder's children: give it the source's mode
    guint32 mode;
    GFileInfo* info;  // from the folder's enumeration; null for the top item
  };
  std::vector<Item> todo{{G_FILE(g_object_ref(source->gobj())), G_FILE(g_object_ref(destination->gobj())),
                          true, false, 0, nullptr}};
  bool ok = true;
  const bool native = !source->get_path().empty() && !destination->get_path().empty();
  auto release = [](Item& it) {
    g_object_unref(it.src);
    g_object_unref(it.dst);
    if (it.info) g_object_unref(it.info);
  };
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (it.finish_dir) {
      g_file_set_attribute_uint32(it.dst, "unix::mode", it.mode, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                  nullptr);
      release(it);
      continue;
    }
    if (!job.checkpoint()) {
      release(it);
      ok = false;
      break;
    }
    GErrorHolder e;
    GFileInfo* info = nullptr;
    // The listing is enough for a local regular file, because copy_regular_native reads mode and
    // times from the file it opens. This saves one query per file.
    if (it.info && native && g_file_info_get_file_type(it.info) == G_FILE_TYPE_REGULAR)
      info = G_FILE_INFO(g_object_ref(it.info));
    else
      info = query_nofollow(it.src, &e.error, nullptr);
    if (!info) {
      job.error(job.failure(parse_name(it.src)), e.error);
      release(it);
      ok = false;
      continue;
    }
    GFileType type = g_file_info_get_file_type(info);
    guint32 mode = g_file_info_get_attribute_uint32(info, "unix::mode");
    bool item_ok = true;
    if (type == G_FILE_TYPE_DIRECTORY) {
      if (!g_file_make_directory(it.dst, nullptr, &e.error)) {
        if (e.is(G_IO_ERROR_EXISTS) && it.top && replace && is_folder_nofollow(it.dst)) {
          // The holder is used again for the enumeration below, so it must be empty.
          e.clear();  // replacing a folder by a folder merges into it
        } else {
          job.error(job.failure(parse_name(it.src)), e.error);
          item_ok = false;
        }
      }
      if (item_ok) {
        // Pushed before the children and therefore taken after them: d with a and b runs as b, a,
        // finish d. A mode such as 0555 set earlier would keep the children from being created. A
        // mode of 0 means that none was reported.
        todo.push_back({G_FILE(g_object_ref(it.src)), G_FILE(g_object_ref(it.dst)), false, true,
                        mode ? mode : 0755, nullptr});
        // Name and type come from the folder listing without a stat; a file's mode and times come
        // from the open source, and folders and links are asked for the rest below.
        GFileEnumerator* en = g_file_enumerate_children(
            it.src, "standard::name,standard::type", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &e.error);
        if (!en) {
          job.error(job.failure(parse_name(it.src)), e.error);
          item_ok = false;
        }
        while (en) {
          GFileInfo* child = g_file_enumerator_next_file(en, nullptr, nullptr);
          if (!child) break;
          const char* name = g_file_info_get_name(child);
          // The child's info passes to the item here and is freed by release.
          todo.push_back(
              {g_file_get_child(it.src, name), g_file_get_child(it.dst, name), false, false, 0, child});
        }
        if (en) g_object_unref(en);
      }
    } else if (type == G_FILE_TYPE_SYMBOLIC_LINK) {
      const char* target = g_file_info_get_symlink_target(info);
      bool again = it.top && replace;
      // Creating a link does not overwrite, so the old item must go first.
      if (again) g_file_delete(it.dst, nullptr, nullptr);
      if (!target || !g_file_make_symbolic_link(it.dst, target, nullptr, &e.error)) {
        job.error(job.failure(parse_name(it.src)), e.error);
        item_ok = false;
      }
    } else if (type == G_FILE_TYPE_REGULAR && native) {
      gchar* src_path = g_file_get_path(it.src);
      gchar* dst_path = g_file_get_path(it.dst);
      int rc = copy_regular_native(job, src_path, dst_path, it.top && replace, done_bytes, total);
      if (rc == ECANCELED) {
        // No message, because stopping was asked for.
        item_ok = false;
      } else if (rc != 0) {
        job.error(job.failure(parse_name(it.src)), std::string("There was an error ") + job.verb() +
                                                       " the file into “" + dirname_of(dst_path) +
                                                       "”: " + g_strerror(rc));
        item_ok = false;
      }
      g_free(src_path);
      g_free(dst_path);
    } else {
      GFileCopyFlags flags =
          GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | (it.top && replace ? G_FILE_COPY_OVERWRITE : 0));
      if (!g_file_copy(it.src, it.dst, flags, job.cancellable()->gobj(), nullptr, nullptr, &e.error)) {
        if (!e.is(G_IO_ERROR_CANCELLED)) job.error(job.failure(parse_name(it.src)), e.error);
        item_ok = false;
      }
      // Counted after a failure as well, so that the progress still reaches its total.
      done_bytes += static_cast<guint64>(g_file_info_get_size(info));
    }
    g_object_unref(info);
    if (!item_ok) ok = false;
    if (job.progress())
      job.progress()->set_progress(static_cast<double>(done_bytes), static_cast<double>(total));
    release(it);
  }
  // Items are left over only after a cancellation; their references are dropped here.
  for (auto& it : todo) release(it);
  return ok && !job.cancelled();
}

// Falls back to the parse name when the file cannot be queried, so a missing file still has a name
// for messages.
std::string display_name(const Glib::RefPtr<Gio::File>& file) {
  if (!file) return {};
  GFileInfo* info = g_file_query_info(file->gobj(), "standard::display-name",
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (info) {
    std::string name = g_file_info_get_display_name(info);
    g_object_unref(info);
    return name;
  }
  return file->get_parse_name();
}

// GLib counts in powers of 1000 here: 1500000 bytes read as 1.5 MB.
std::string format_size(guint64 bytes) {
  gchar* s = g_format_size(bytes);
  std::string out(s);
  g_free(s);
  return out;
}

}  // namespace Vindle::FileOperations::detail
