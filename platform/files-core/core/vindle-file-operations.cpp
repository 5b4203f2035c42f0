/*
 * Runs copies, moves, links, trashing, deleting, restoring, renaming and file creation as jobs,
 * and mounts volumes. A public call captures its arguments by value and hands a work function to
 * start(); that function fills job.result, which the done callback receives. Copies and restores
 * share one path for a taken name: resolve_conflict, then check_replace, then transfer. Undoable
 * calls wrap the caller's callback so that the undo step is recorded before the caller hears of
 * the result, while the _unrecorded variants leave the undo list alone. The conflict, error and
 * confirm handlers are shared by the whole process.
 */
#include "platform/files-core/core/vindle-file-operations.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <ctime>

#include "common/awaiters.h"
#include "common/gio-volumes.h"
#include "common/log.h"
#include "platform/files-core/core/detail/file-handlers.h"
#include "platform/files-core/core/detail/file-job.h"
#include "platform/files-core/core/vindle-trash-monitor.h"
#include "platform/files-core/core/vindle-undo-manager.h"

namespace Vindle::FileOperations {

namespace detail {
// A function-local static is built on first use, so a setter called during start-up does not
// depend on the initialization order of other files.
Handlers& handlers() {
  static Handlers h;
  return h;
}
}  // namespace detail

using detail::Job;
using Files = std::vector<Glib::RefPtr<Gio::File>>;

void set_conflict_handler(ConflictHandler handler) { detail::handlers().conflict = std::move(handler); }
void set_error_handler(ErrorHandler handler) { detail::handlers().error = std::move(handler); }
void set_confirm_handler(ConfirmHandler handler) { detail::handlers().confirm = std::move(handler); }
// Assigning a default-built value drops every handler at once, including one a previous test
// installed.
void reset_handlers_for_tests() { detail::handlers() = {}; }

namespace {

// Job, work and callback are moved into the coroutine because the caller's frame is usually gone
// before the work ends. For the same reason the lambdas passed here must capture by value.
void start(std::shared_ptr<Job> job, std::function<void(Job&)> work, DoneCallback done) {
  Halcyra::spawn(Job::run(std::move(job), std::move(work), std::move(done)), "file-operation");
}

using detail::same_file;

std::string basename_of(const Glib::RefPtr<Gio::File>& f) { return f->get_basename(); }

// "name (copy)", "name (copy 2)", …, keeping the extension of a file at the end.
std::string copy_name(const std::string& name, int n, bool is_folder) {
  std::string stem = name, ext;
  auto dot = name.rfind('.');
  // Only the last dot splits: "photo.jpg" with n = 2 gives "photo (copy 2).jpg". A leading dot
  // (".bashrc") or a trailing one ("notes.") does not start an extension, and a folder "v1.2"
  // becomes "v1.2 (copy)".
  if (!is_folder && dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  return stem + (n == 1 ? " (copy)" : " (copy " + std::to_string(n) + ")") + ext;
}

// "untitled folder", "untitled folder 2", … with the number before a file's extension.
std::string numbered_name(const std::string& name, int n) {
  // The first try is the plain name, so a number appears only once that name is taken.
  if (n == 1) return name;
  auto dot = name.rfind('.');
  // "report.txt" with n = 3 becomes "report 3.txt". Folder names get the same split, since nothing
  // here tells the two apart.
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
  return name + " " + std::to_string(n);
}

// Links are not followed, so a dangling link still counts as existing: it occupies the name even
// though its target is gone.
bool exists_nofollow(const Glib::RefPtr<Gio::File>& f) {
  return g_file_query_file_type(f->gobj(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) !=
         G_FILE_TYPE_UNKNOWN;
}
// A link to a folder is not a folder here, so it is handled as a single item and its target's
// contents are left out of it.
bool is_folder(const Glib::RefPtr<Gio::File>& f) {
  return g_file_query_file_type(f->gobj(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) ==
         G_FILE_TYPE_DIRECTORY;
}

const char* verb_title(DragAction action) {
  switch (action) {
    case DragAction::MOVE:
      return "Moving Files";
    case DragAction::LINK:
      return "Creating Links";
    default:
      return "Copying Files";
  }
}

// Resolves a taken destination name. Returns false to skip the item (or on cancel); may rename
// `dst` or set `replace`.
bool resolve_conflict(Job& job, const Glib::RefPtr<Gio::File>& src, Glib::RefPtr<Gio::File>& dst,
                      bool& replace) {
  // Loops because a name typed by the user may be taken as well, in which case the question is
  // asked again for the new name.
  while (exists_nofollow(dst)) {
    Conflict c{src, dst, is_folder(src), is_folder(dst)};
    ConflictAnswer a = job.ask_conflict(c);
    switch (a.choice) {
      case ConflictChoice::SKIP:
        return false;
      // The caller sees the same false as for a skip; its loop ends early only when
      // job.checkpoint() says so.
      case ConflictChoice::CANCEL:
        return false;
      case ConflictChoice::RENAME:
        // A slash or a dot name would lead out of the destination folder, so such an answer fails
        // this item instead of being asked for again.
        if (a.new_name.empty() || a.new_name.find('/') != std::string::npos || a.new_name == "." ||
            a.new_name == "..") {
          job.error(job.failure(detail::display_name(src)), "“" + a.new_name + "” is not a valid file name.");
          return false;
        }
        dst = dst->get_parent()->get_child(a.new_name);
        continue;
      case ConflictChoice::REPLACE:
        // `dst` still exists on this return, so the caller has to pass through check_replace
        // before it writes anything.
        replace = true;
        return true;
      case ConflictChoice::KEEP_BOTH: {
        // The name is taken before the loop changes `dst`, so suffixes do not pile up: "a.txt"
        // leads to "a (copy).txt" and then "a (copy 2).txt".
        const std::string name = dst->get_basename();
        const bool folder = is_folder(src);
        auto parent = dst->get_parent();
        for (int n = 1; exists_nofollow(dst) && n < 10000; ++n) dst = parent->get_child(copy_name(name, n, folder));
        // The search gives up after number 9999; if that name is taken too, the item is skipped.
        return !exists_nofollow(dst);
      }
    }
  }
  return true;
}

// Checks a replacing copy or move: a file over a file is swapped in at once by the copy itself
// (`atomic_file_replace`); anything else is built beside the old item and swapped in when complete.
// Refuses to replace a folder holding the source.
bool check_replace(Job& job, const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dst,
                   bool& atomic_file_replace) {
  // Both sides must be non-folders. A folder over a folder, a file over a folder and a folder over
  // a file all take the slower way, built aside first.
  atomic_file_replace = !is_folder(src) && !is_folder(dst);
  if (atomic_file_replace) return true;
  // Replacing /a/b with /a/b/c would remove the source along with the old folder, so it is refused
  // before anything is touched.
  if (detail::is_same_or_inside(src, dst)) {
    job.error(job.failure(detail::display_name(src)),
              "You cannot replace “" + detail::display_name(dst) + "” with something that is inside it.");
    return false;
  }
  return true;
}

// Moves (or copies) `src` to `dst`. What replaces a folder, or a file by a folder, is made under a
// temporary name beside it and swapped in only when complete, so a failure, a full disk or a cancel
// leaves the old item as it was. A move across file systems copies, then removes the original.
bool transfer(Job& job, const Glib::RefPtr<Gio::File>& src, const Glib::RefPtr<Gio::File>& dst, bool moving,
              bool replace, bool atomic, guint64& done, guint64 total, const std::string& move_failed) {
  // From here on, `aside` means the work goes to a temporary sibling and `dst` stays untouched
  // until swap_in.
  const bool aside = replace && !atomic;
  auto target = aside ? detail::temp_sibling(dst) : dst;
  bool ok = false, moved = false;
  if (moving) {
    GError* error = nullptr;
    // Without NO_FALLBACK_FOR_MOVE, GIO would copy across file systems by itself. With it the move
    // fails with NOT_SUPPORTED, and copy_tree does the copying with the job's own byte count.
    GFileCopyFlags flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE |
                                          (atomic ? G_FILE_COPY_OVERWRITE : 0));
    moved = g_file_move(src->gobj(), target->gobj(), flags, nullptr, nullptr, nullptr, &error);
    if (moved) {
      ok = true;
      // A rename copies no bytes, so the item's size is added in one go. It is counted at the
      // target, because the source path no longer exists.
      done += detail::count_tree(job, target).bytes;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
               g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE)) {
      ok = detail::copy_tree(job, src, target, atomic, done, total);
    } else {
      // Other errors, such as a missing permission, are final: a copy is not tried in their place.
      job.error(move_failed, error);
    }
    if (error) g_error_free(error);
  } else {
    ok = detail::copy_tree(job, src, target, atomic, done, total);
  }
  if (aside) {
    if (ok && !detail::swap_in(job, target, dst)) ok = false;
    // After a rename the temporary item is the only one left, so it goes back to the source's
    // place. After a copy the source is still there, and the unfinished temporary tree can be
    // deleted.
    if (!ok && moved)
      g_file_move(target->gobj(), src->gobj(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, nullptr);
    else if (!ok)
      detail::delete_tree(job, target, true);
  }
  // The original goes only once its copy is complete and in place.
  if (ok && moving && !moved) ok = detail::delete_tree(job, src);
  return ok;
}

// `dst` is the full destination with the item's name, not the folder it goes into.
struct Pair {
  Glib::RefPtr<Gio::File> src, dst;
};

// Works in two passes: the first sizes every source, the second handles the pairs one by one. A
// pair that fails or is skipped does not stop the ones after it.
void copy_move_work(Job& job, const std::vector<Pair>& pairs, DragAction action) {
  const bool moving = action == DragAction::MOVE;
  const bool linking = action == DragAction::LINK;
  job.set_moving(moving);
  auto* progress = job.progress();
  progress->take_title(verb_title(action));
  progress->take_status("Preparing");
  // Per item: its bytes for the progress, and the folders it holds for the "into itself" check.
  std::vector<detail::TreeStats> stats(pairs.size());
  guint64 total = 0;
  // A link copies no data, so nothing is counted and the total stays 0.
  if (!linking)
    for (size_t i = 0; i < pairs.size(); ++i) {
      stats[i] = detail::count_tree(job, pairs[i].src);
      total += stats[i].bytes;
    }
  guint64 done = 0;
  // The first pair's folder stands for the whole job in the status text; pairs from plan_pairs
  // share one target folder.
  std::string target = pairs.empty() ? "" : detail::display_name(pairs[0].dst->get_parent());
  if (pairs.size() == 1)
    progress->take_status(std::string(moving    ? "Moving"
                                      : linking ? "Linking"
                                                : "Copying") +
                          " “" + detail::display_name(pairs[0].src) + "” to “" + target + "”");
  else
    progress->take_status(std::string(moving    ? "Moving"
                                      : linking ? "Linking"
                                                : "Copying") +
                          " " + std::to_string(pairs.size()) + " files to “" + target + "”");
  progress->set_progress(0, static_cast<double>(total));

  for (size_t i = 0; i < pairs.size(); ++i) {
    // Stopping here keeps what is already done: the finished items stay in job.result and can be
    // recorded for undo.
    if (!job.checkpoint()) break;
    const auto& src = pairs[i].src;
    auto dst = pairs[i].dst;
    // The source may have gone since the job was asked for. A dangling link passes, since it can
    // be copied as a link.
    if (!exists_nofollow(src)) {
      job.error(job.failure(), "“" + src->get_parse_name() + "” does not exist.");
      continue;
    }
    // The destination folder may lie inside the source under another name: through a link on its
    // way, or a bind mount of one of the source's folders.
    auto into = dst->get_parent();
    auto into_id = detail::file_id(into, true);
    // Copying /a into /a/b would make the copy walk into its own output. The path tests catch the
    // plain case; comparing folder ids with those counted in the first pass catches the same
    // folder reached by another path. A link does not descend, so it is let through.
    if (!linking && is_folder(src) &&
        (same_file(src, into, true) || into->has_prefix(src) || detail::is_same_or_inside(into, src) ||
         (into_id && stats[i].folders.count(*into_id)))) {
      job.error(moving ? "You cannot move a folder into itself." : "You cannot copy a folder into itself.",
                "The destination folder is inside the source folder.");
      continue;
    }
    if (moving && same_file(src, dst, false)) continue;  // already there
    // Moved out of a trash, an item takes its information file with it, as a restore does.
    const auto trashed = moving ? Trash::entry_for(src) : std::nullopt;
    bool replace = false;
    if (!resolve_conflict(job, src, dst, replace)) continue;
    bool atomic = false;
    if (replace && !check_replace(job, src, dst, atomic)) continue;

    bool ok = false;
    if (linking) {
      // A location without a local path is linked by its URI.
      std::string target_path = src->get_path().empty() ? src->get_uri() : src->get_path();
      // Making a symbolic link cannot overwrite, so a replacing link is first made under a
      // temporary name and then swapped in.
      auto link = replace ? detail::temp_sibling(dst) : dst;
      GError* error = nullptr;
      ok = g_file_make_symbolic_link(link->gobj(), target_path.c_str(), nullptr, &error);
      if (!ok) job.error("Error while creating a link.", error);
      if (error) g_error_free(error);
      if (ok && replace && !detail::swap_in(job, link, dst)) {
        // The swap failed, so the temporary link must not stay behind in the folder.
        g_file_delete(link->gobj(), nullptr, nullptr);
        ok = false;
      }
    } else {
      ok = transfer(job, src, dst, moving, replace, atomic, done, total, job.failure(src->get_parse_name()));
    }
    progress->set_progress(static_cast<double>(done), static_cast<double>(total));
    progress->take_details(detail::format_size(done) + " of " + detail::format_size(total));
    if (ok) {
      // The two lists grow together, so entry i of `sources` belongs to entry i of `created`. Undo
      // and record_transfer rely on that pairing.
      job.result.sources.push_back(src);
      job.result.created.push_back(dst);
      // The entry was looked up before the move, while the item was still in the trash. Its
      // information file goes only after success, so a failed move leaves the item restorable.
      if (trashed) {
        g_unlink(trashed->info_path.c_str());
        job.result.out_of_trash.push_back(dst);
      }
    }
  }
}

std::vector<Pair> plan_pairs(const Files& files, const Glib::RefPtr<Gio::File>& target_dir,
                             DragAction action) {
  std::vector<Pair> pairs;
  for (const auto& f : files) {
    if (!f) continue;
    std::string name = basename_of(f);
    // Two files with the same name from different folders get the same destination here; the
    // second one then meets the first in resolve_conflict.
    auto dst = target_dir->get_child(name);
    // A move into its own folder keeps its name and is passed over later by copy_move_work. A file
    // with no parent is compared as itself.
    if (action != DragAction::MOVE && same_file(f->get_parent() ? f->get_parent() : f, target_dir, true)) {
      // Into its own folder: a copy gets a new name, a link is "Link to …".
      bool folder = is_folder(f);
      // Counts up to the first free name: "Link to a.txt", then "Link to a.txt 2"; for a copy, "a
      // (copy).txt", then "a (copy 2).txt".
      for (int n = 1;; ++n) {
        std::string candidate =
            action == DragAction::LINK
                ? (n == 1 ? "Link to " + name : "Link to " + name + " " + std::to_string(n))
                : copy_name(name, n, folder);
        dst = target_dir->get_child(candidate);
        if (!exists_nofollow(dst)) break;
      }
    }
    pairs.push_back({f, dst});
  }
  return pairs;
}

// Whatever is neither a move nor a link is carried out as a copy, so the code after this has three
// cases to handle.
DragAction normalize(DragAction action) {
  return action == DragAction::MOVE || action == DragAction::LINK ? action : DragAction::COPY;
}

UndoActionType undo_type(DragAction action) {
  switch (action) {
    case DragAction::MOVE:
      return UndoActionType::MOVE;
    case DragAction::LINK:
      return UndoActionType::CREATE_LINK;
    default:
      return UndoActionType::COPY;
  }
}

// With no sources nothing was done, so no empty undo step appears after a failed or cancelled job.
// The trashing calls pass `when`, the time they were asked for; the others leave it at 0.
void record(UndoActionType type, const Result& result, gint64 when = 0) {
  if (result.sources.empty()) return;
  UndoActionData data;
  data.type = type;
  data.sources = result.sources;
  data.destinations = result.created;
  data.time = when;
  UndoManager::get().add_action(std::move(data));
}

// A copy, a move or a link; the items a move took out of a trash are a restore, which an undo
// trashes again (moved back into the trash's folder they would have no information file).
void record_transfer(DragAction action, const Result& result) {
  if (result.out_of_trash.empty()) {
    record(undo_type(action), result);
    return;
  }
  // Moving three items of which one came out of a trash gives two undo steps: a move of two and a
  // restore of one.
  Result moved, restored;
  for (size_t i = 0; i < result.sources.size() && i < result.created.size(); ++i) {
    // The search finds its item because copy_move_work puts the same `dst` object into both
    // `created` and `out_of_trash`.
    const bool out = std::find(result.out_of_trash.begin(), result.out_of_trash.end(), result.created[i]) !=
                     result.out_of_trash.end();
    Result& part = out ? restored : moved;
    part.sources.push_back(result.sources[i]);
    part.created.push_back(result.created[i]);
  }
  record(undo_type(action), moved);
  record(UndoActionType::RESTORE_FROM_TRASH, restored);
}

// Trashes what it can and collects the rest, then asks one question for all the collected items
// before it deletes any of them.
void trash_work(Job& job, const Files& files) {
  auto* progress = job.progress();
  progress->take_title("Moving Files to Trash");
  progress->take_status("Moving " + std::to_string(files.size()) + " files to the trash");
  Files to_delete;
  bool without_trash = false;  // some of them are on a file system that has none
  double n = 0;
  for (const auto& f : files) {
    if (!job.checkpoint()) break;
    GError* error = nullptr;
    // Tested before trashing is tried: an item already in a trash can only be deleted for good.
    if (is_in_trash(f)) {
      to_delete.push_back(f);
    } else if (g_file_trash(f->gobj(), nullptr, &error)) {
      job.result.sources.push_back(f);
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
      // The file system offers no trash. Other errors are reported and the item stays where it is,
      // without an offer to delete it.
      to_delete.push_back(f);
      without_trash = true;
    } else {
      job.error("Cannot move “" + detail::display_name(f) + "” to the trash.", error);
    }
    if (error) g_error_free(error);
    progress->set_progress(++n, static_cast<double>(files.size()));
  }
  // A cancelled job does not go on to ask; what was trashed before the cancel stays in the result.
  if (to_delete.empty() || job.cancelled()) return;
  const std::string what = to_delete.size() == 1 ? "“" + detail::display_name(to_delete[0]) + "”"
                                                 : std::to_string(to_delete.size()) + " items";
  const std::string why = without_trash ? "The volume has no trash. " : "";
  auto answer = job.ask({"Cannot move file to trash, do you want to delete immediately?",
                         why + what + " will be deleted permanently. This cannot be undone.", "Delete"});
  // Deleting for good needs someone's yes.
  if (!answer.value_or(false)) {
    // Tells the caller which items are still in place, so that a refusal differs from a finished
    // job.
    job.result.not_trashed = to_delete;
    job.result.success = false;
    return;
  }
  for (const auto& f : to_delete) {
    if (job.cancelled()) break;
    // Kept apart from `sources`, because that list becomes the undo step for the trashing and a
    // deleted item cannot be brought back.
    if (detail::delete_tree(job, f)) job.result.deleted.push_back(f);
    if (auto entry = Trash::entry_for(f)) g_unlink(entry->info_path.c_str());
  }
}

// With `ask` set and no confirmation, it returns with an empty result and nothing deleted.
void delete_work(Job& job, const Files& files, bool ask) {
  auto* progress = job.progress();
  progress->take_title("Deleting Files");
  if (ask) {
    std::string what = files.size() == 1 ? "“" + detail::display_name(files[0]) + "”"
                                         : "the " + std::to_string(files.size()) + " selected items";
    if (!job.confirm({"Are you sure you want to permanently delete " + what + "?",
                      "If you delete an item, it will be permanently lost. This cannot be undone.", "Delete"}))
      return;
  }
  double n = 0;
  for (const auto& f : files) {
    if (!job.checkpoint()) break;
    progress->take_status("Deleting “" + detail::display_name(f) + "”");
    if (detail::delete_tree(job, f)) {
      job.result.sources.push_back(f);
      // An item deleted from the trash takes its information file along.
      if (auto entry = Trash::entry_for(f)) g_unlink(entry->info_path.c_str());
    }
    progress->set_progress(++n, static_cast<double>(files.size()));
  }
}

void empty_dirs_work(Job& job, const Files& dirs) {
  job.progress()->take_title("Emptying Trash");
  job.progress()->take_status("Emptying Trash");
  if (!job.confirm({"Empty all items from Trash?",
                    "All items in the Trash will be permanently deleted. This cannot be undone.", "Empty Trash"}))
    return;
  for (const auto& dir : dirs) {
    // Only what lies inside these subfolders is deleted; the subfolders and the trash folder
    // itself remain.
    for (const char* sub : {"files", "info", "expunged"}) {
      auto folder = dir->get_child(sub);
      GFileEnumerator* en = g_file_enumerate_children(folder->gobj(), "standard::name",
                                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
      // A subfolder that is missing or cannot be read is passed over without an error.
      if (!en) continue;
      while (GFileInfo* info = g_file_enumerator_next_file(en, nullptr, nullptr)) {
        // The name belongs to `info`, so the child is built before `info` is released.
        auto child = folder->get_child(g_file_info_get_name(info));
        g_object_unref(info);
        // Leaves the inner loop only, so the enumerator is still released below. The folders after
        // it are opened too, but each stops at its first child.
        if (job.cancelled()) break;
        detail::delete_tree(job, child);
      }
      g_object_unref(en);
    }
  }
}

// Puts trash entries back; `match` selects entries by original location (restore by location).
void restore_entries(Job& job, const std::vector<Trash::Entry>& entries) {
  job.set_moving(true);
  auto* progress = job.progress();
  progress->take_title("Restoring Files");
  progress->take_status("Restoring " + std::to_string(entries.size()) + " files from the trash");
  guint64 total = 0, done = 0;
  // Sizes are added up before the first item moves, so the progress bar has its full range from
  // the start.
  for (const auto& e : entries) total += detail::count_tree(job, Gio::File::create_for_path(e.files_path)).bytes;
  progress->set_progress(0, static_cast<double>(total));
  for (const auto& e : entries) {
    if (!job.checkpoint()) break;
    auto src = Gio::File::create_for_path(e.files_path);
    auto dst = Gio::File::create_for_path(e.original_path);
    auto parent = dst->get_parent();
    // The folder the item came from may have been deleted since, so it is made again. A failure
    // here is not reported on its own; the transfer that follows then fails and reports.
    if (parent && !exists_nofollow(parent))
      g_file_make_directory_with_parents(parent->gobj(), nullptr, nullptr);
    bool replace = false;
    if (!resolve_conflict(job, src, dst, replace)) continue;
    bool atomic = false;
    if (replace && !check_replace(job, src, dst, atomic)) continue;
    bool ok = transfer(job, src, dst, true, replace, atomic, done, total,
                       "Could not restore “" + detail::display_name(src) + "”.");
    progress->set_progress(static_cast<double>(done), static_cast<double>(total));
    if (ok) {
      // The information file holds the original path, so it goes only once the item is back. After
      // a skip or a failure the entry can still be restored.
      g_unlink(e.info_path.c_str());
      job.result.sources.push_back(src);
      job.result.created.push_back(dst);
    }
  }
}

// Creates `name` or its next free variant with `make` (false with EXISTS tries the next one).
void create_work(Job& job, const Glib::RefPtr<Gio::File>& parent, const std::string& name,
                 const std::function<bool(const Glib::RefPtr<Gio::File>&, GError**)>& make) {
  // Tries to create and looks at the error, instead of testing for the name first; another program
  // could take the name between a test and the creation. `make` must set the error whenever it
  // returns false, since it is read and freed here.
  for (int n = 1; n < 10000; ++n) {
    auto candidate = parent->get_child(numbered_name(name, n));
    GError* error = nullptr;
    if (make(candidate, &error)) {
      // Entered in both lists because record() ignores a result without sources.
      job.result.created.push_back(candidate);
      job.result.sources.push_back(candidate);
      return;
    }
    bool taken = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS);
    if (!taken) {
      job.error("Error while creating “" + numbered_name(name, n) + "”.", error);
      g_error_free(error);
      return;
    }
    g_error_free(error);
  }
  job.error("Error while creating “" + name + "”.", "No free name is left.");
}

// A NUL byte is refused because the C calls would stop at it and use a shorter name than the one
// given.
bool valid_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

namespace detail {

void copy_move_unrecorded(Files files, Files destinations, DragAction action, DoneCallback done) {
  std::vector<Pair> pairs;
  // Pairs are matched by index; entries beyond the shorter list are ignored. Destinations are full
  // locations and no new names are planned here.
  for (size_t i = 0; i < files.size() && i < destinations.size(); ++i)
    pairs.push_back({files[i], destinations[i]});
  auto job = std::make_shared<Job>(true);
  start(
      job, [pairs, action](Job& j) { copy_move_work(j, pairs, normalize(action)); }, std::move(done));
}

void trash_unrecorded(Files files, DoneCallback done) {
  auto job = std::make_shared<Job>(true);
  start(
      job, [files](Job& j) { trash_work(j, files); }, std::move(done));
}

void rename_unrecorded(Glib::RefPtr<Gio::File> file, std::string new_name, DoneCallback done) {
  auto job = std::make_shared<Job>(false);
  start(
      job,
      [file, new_name](Job& j) {
        if (!valid_name(new_name)) {
          j.error("Could not rename “" + detail::display_name(file) + "” to “" + new_name + "”.",
                  "The name “" + new_name + "” is not valid.");
          return;
        }
        // A location with no parent has no sibling that could clash, so the test below is left out
        // for it.
        auto target =
            file->get_parent() ? file->get_parent()->get_child(new_name) : Glib::RefPtr<Gio::File>();
        // The new name may lead to the very same location; that is not a clash with another file.
        if (target && !target->equal(file) && exists_nofollow(target)) {
          j.error(
              "Could not rename “" + detail::display_name(file) + "” to “" + new_name + "”.",
              "The name “" + new_name + "” is already used in this location. Please use a different name.");
          return;
        }
        GError* error = nullptr;
        // Returns a new location, as the old one still points to the former name. The reference is
        // handed to Glib::wrap below, which takes it over.
        GFile* renamed = g_file_set_display_name(file->gobj(), new_name.c_str(), nullptr, &error);
        if (!renamed) {
          j.error("Could not rename “" + detail::display_name(file) + "” to “" + new_name + "”.", error);
          g_error_free(error);
          return;
        }
        j.result.sources.push_back(file);
        j.result.created.push_back(Glib::wrap(renamed));
      },
      std::move(done));
}

void restore_unrecorded(Files original_locations, gint64 since, DoneCallback done) {
  auto job = std::make_shared<Job>(true);
  start(
      job,
      [original_locations, since](Job& j) {
        std::vector<Trash::Entry> chosen;
        for (const auto& loc : original_locations) {
          // GIO trashes an item of another volume at the top of that volume.
          std::vector<Trash::Entry> entries;
          for (const auto& dir : Trash::dirs_for(loc->get_path())) {
            auto some = Trash::list(dir);
            entries.insert(entries.end(), some.begin(), some.end());
          }
          // Points into `entries`, which lives for one round of the loop, so the chosen entry is
          // copied into `chosen` before the round ends.
          const Trash::Entry* best = nullptr;
          // The same path may have been trashed several times: the latest deletion wins. One
          // second of slack is allowed, so with `since` = 100 an entry from 99 is accepted and one
          // from 98 is not.
          for (const auto& e : entries)
            if (e.original_path == loc->get_path() && e.deletion_time + 1 >= since &&
                (!best || e.deletion_time > best->deletion_time))
              best = &e;
          if (best)
            chosen.push_back(*best);
          else
            j.error("Could not restore “" + loc->get_parse_name() + "”.", "It is no longer in the trash.");
        }
        restore_entries(j, chosen);
      },
      std::move(done));
}

}  // namespace detail

// Covers three forms: a trash: URI, a path under the home trash, and an item in another volume's
// trash, which entry_for recognizes.
bool is_in_trash(const Glib::RefPtr<Gio::File>& f) {
  if (!f) return false;
  if (f->has_uri_scheme("trash")) return true;
  auto trash = Gio::File::create_for_path(Trash::home_trash_dir());
  return f->has_prefix(trash) || Trash::entry_for(f).has_value();
}

void copy_move(Files files, Glib::RefPtr<Gio::File> target_dir, DragAction action, DoneCallback done) {
  action = normalize(action);
  // Into the trash (a drop on its place or its folder, a paste there), items are trashed: the trash
  // has no folder of its own to copy into, and only a trashing knows where each came from. Those in
  // it already stay: to a trashing they are items to delete for good, which nobody asked for here.
  if (target_dir && target_dir->has_uri_scheme("trash") && (action == DragAction::MOVE || action == DragAction::COPY)) {
    // Taken before the job starts, so no deletion is older than the time recorded with the undo
    // step.
    const gint64 when = static_cast<gint64>(time(nullptr));
    auto job = std::make_shared<Job>(true);
    start(
        job,
        [files](Job& j) {
          Files outside;
          for (const auto& f : files)
            if (f && !is_in_trash(f)) outside.push_back(f);
          if (!outside.empty()) trash_work(j, outside);
        },
        [when, done = std::move(done)](const Result& r) {
          record(UndoActionType::TRASH, r, when);
          if (done) done(r);
        });
    return;
  }
  auto job = std::make_shared<Job>(true);
  // The error is raised on the job, and an empty work function is still started, so that `done` is
  // called as for any other failure.
  if (!target_dir) {
    job->set_moving(action == DragAction::MOVE);
    job->error(job->failure(), "There is no destination folder.");
    start(
        job, [](Job&) {}, std::move(done));
    return;
  }
  start(
      job,
      [files, target_dir, action](Job& j) {
        // Names are planned inside the job, so they are checked against the folder as it is when
        // the work begins.
        copy_move_work(j, plan_pairs(files, target_dir, action), action);
      },
      [action, done = std::move(done)](const Result& r) {
        record_transfer(action, r);
        if (done) done(r);
      });
}

void trash_or_delete(Files files, DoneCallback done) {
  gint64 when = static_cast<gint64>(time(nullptr));
  auto job = std::make_shared<Job>(true);
  start(
      job, [files](Job& j) { trash_work(j, files); },
      [when, done = std::move(done)](const Result& r) {
        record(UndoActionType::TRASH, r, when);
        if (done) done(r);
      });
}

// No undo step is recorded, since a permanent deletion has nothing to go back to.
void delete_files(Files files, DoneCallback done) {
  auto job = std::make_shared<Job>(true);
  start(
      job, [files](Job& j) { delete_work(j, files, true); }, std::move(done));
}

void new_folder(Glib::RefPtr<Gio::File> parent_dir, DoneCallback done) {
  auto job = std::make_shared<Job>(false);
  start(
      job,
      [parent_dir](Job& j) {
        // Making a folder whose name is taken fails with EXISTS, which leads create_work on to
        // "untitled folder 2".
        create_work(j, parent_dir, "untitled folder", [](const Glib::RefPtr<Gio::File>& f, GError** e) {
          return g_file_make_directory(f->gobj(), nullptr, e);
        });
      },
      [done = std::move(done)](const Result& r) {
        record(UndoActionType::CREATE_FOLDER, r);
        if (done) done(r);
      });
}

void new_file(Glib::RefPtr<Gio::File> parent_dir, std::string name, std::string contents, DoneCallback done) {
  if (name.empty()) name = "new file";
  auto job = std::make_shared<Job>(false);
  start(
      job,
      [parent_dir, name, contents](Job& j) {
        if (!valid_name(name)) {
          j.error("Error while creating a file.", "The name “" + name + "” is not valid.");
          return;
        }
        // Capturing by reference is enough here: create_work calls the lambda before it returns
        // and does not keep it.
        create_work(j, parent_dir, name, [&contents](const Glib::RefPtr<Gio::File>& f, GError** e) {
          // g_file_create refuses an existing file, so nothing is overwritten and the next number
          // is tried.
          GFileOutputStream* out = g_file_create(f->gobj(), G_FILE_CREATE_NONE, nullptr, e);
          if (!out) return false;
          gsize written = 0;
          // The close is checked too, since a failed write may show up only then.
          bool ok = g_output_stream_write_all(G_OUTPUT_STREAM(out), contents.data(), contents.size(),
                                              &written, nullptr, e) &&
                    g_output_stream_close(G_OUTPUT_STREAM(out), nullptr, e);
          g_object_unref(out);
          return ok;
        });
      },
      [done = std::move(done)](const Result& r) {
        record(UndoActionType::CREATE_FILE, r);
        if (done) done(r);
      });
}

void new_file_from_template(Glib::RefPtr<Gio::File> parent_dir, std::string name,
                            Glib::RefPtr<Gio::File> template_file, DoneCallback done) {
  // Without a name or a template the name stays empty, and the work function reports the error.
  if (name.empty() && template_file) name = template_file->get_basename();
  auto job = std::make_shared<Job>(false);
  start(
      job,
      [parent_dir, name, template_file](Job& j) {
        if (!template_file || !valid_name(name)) {
          j.error("Error while creating a file.", "The name “" + name + "” is not valid.");
          return;
        }
        create_work(j, parent_dir, name, [&template_file](const Glib::RefPtr<Gio::File>& f, GError** e) {
          // Copies without the overwrite flag, so a taken name gives EXISTS and moves on to the
          // next number.
          return g_file_copy(template_file->gobj(), f->gobj(), G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr,
                             nullptr, nullptr, e);
        });
      },
      [done = std::move(done)](const Result& r) {
        record(UndoActionType::CREATE_FILE, r);
        if (done) done(r);
      });
}

std::vector<Glib::RefPtr<Gio::File>> get_trash_dirs_for_mount(const Glib::RefPtr<Gio::Mount>& mount) {
  Files out;
  if (!mount) return out;
  auto root = Halcyra::GioVolumes::root(mount);
  // A mount without a local path cannot be searched for trash folders.
  if (!root || root->get_path().empty()) return out;
  std::string uid = std::to_string(getuid());
  // For user id 1000 these are ".Trash/1000" and ".Trash-1000", the two places the freedesktop.org
  // trash layout allows at the top of a volume. is_folder does not follow links, so a link under
  // either name is left out.
  for (auto dir : {root->get_child(".Trash")->get_child(uid), root->get_child(".Trash-" + uid)})
    if (is_folder(dir)) out.push_back(dir);
  return out;
}

bool has_trash_files(const Glib::RefPtr<Gio::Mount>& mount) {
  for (const auto& dir : get_trash_dirs_for_mount(mount)) {
    GDir* d = g_dir_open(dir->get_child("files")->get_path().c_str(), 0, nullptr);
    // One name is enough, and g_dir_read_name leaves out "." and "..". A trash whose "files"
    // folder cannot be opened counts as empty.
    bool any = d && g_dir_read_name(d);
    if (d) g_dir_close(d);
    if (any) return true;
  }
  return false;
}

void empty_trash_dirs(Files dirs, DoneCallback done) {
  auto job = std::make_shared<Job>(true);
  start(
      job, [dirs](Job& j) { empty_dirs_work(j, dirs); }, std::move(done));
}

// Gathers the home trash and those of the mounted volumes into one job, so the user is asked once
// for all of them.
void empty_trash(DoneCallback done) {
  Files dirs{Gio::File::create_for_path(Trash::home_trash_dir())};
  GList* mounts = g_volume_monitor_get_mounts(g_volume_monitor_get());
  for (GList* l = mounts; l; l = l->next) {
    auto mount = Glib::wrap(G_MOUNT(l->data));  // takes the list's reference
    for (auto& d : get_trash_dirs_for_mount(mount)) dirs.push_back(d);
  }
  // Frees just the list itself; the mounts' references went to the wrappers above.
  g_list_free(mounts);
  empty_trash_dirs(std::move(dirs), std::move(done));
}

namespace {
// The parameters are taken by value so that the coroutine's frame owns them: the caller's
// references may be gone by the time the mount finishes.
Halcyra::Task<void> mount_task(Glib::RefPtr<Gio::Volume> volume, Glib::RefPtr<Gio::MountOperation> op,
                               std::function<void(const Glib::RefPtr<Gio::Volume>&)> done) {
  auto pending = Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
    g_volume_mount(volume->gobj(), G_MOUNT_MOUNT_NONE, op ? op->gobj() : nullptr, nullptr, cb, data);
  });
  auto res = co_await pending;
  GError* error = nullptr;
  if (!g_volume_mount_finish(volume->gobj(), res->gobj(), &error)) {
    // FAILED_HANDLED means the mount operation has already told the user, so a second message is
    // left out.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED)) {
      std::string name = volume->get_name();
      // Copied out so that the text no longer depends on `error`, which is freed below.
      std::string message = error->message;
      if (auto handler = detail::handlers().error)
        handler("Unable to mount “" + name + "”", message);
      else
        HLOG_WARNING("Unable to mount %s: %s", name.c_str(), message.c_str());
    }
    g_error_free(error);
    // `done` runs only after a successful mount; a caller learns of a failure through the error
    // handler or the log.
    co_return;
  }
  if (done) done(volume);
}
}  // namespace

void mount_volume_full(const Glib::RefPtr<Gio::Volume>& volume, const Glib::RefPtr<Gio::MountOperation>& op,
                       std::function<void(const Glib::RefPtr<Gio::Volume>&)> done) {
  // With no volume nothing is started, and `done` is not called.
  if (!volume) return;
  Halcyra::spawn(mount_task(volume, op, std::move(done)), "mount-volume");
}

void mount_volume(const Glib::RefPtr<Gio::Volume>& volume, const Glib::RefPtr<Gio::MountOperation>& op) {
  mount_volume_full(volume, op, {});
}

}  // namespace Vindle::FileOperations

namespace Vindle {

void restore_files_from_trash(std::vector<Glib::RefPtr<Gio::File>> files, FileOperations::DoneCallback done) {
  auto job = std::make_shared<FileOperations::detail::Job>(true);
  FileOperations::start(
      job,
      [files](FileOperations::detail::Job& j) {
        std::vector<Trash::Entry> entries;
        for (const auto& f : files) {
          // An item without a trash entry is reported and left where it is, while the others are
          // still restored.
          if (auto e = Trash::entry_for(f))
            entries.push_back(*e);
          else
            j.error("Could not restore “" + f->get_parse_name() + "”.",
                    "Its original location is not known.");
        }
        FileOperations::restore_entries(j, entries);
      },
      [done = std::move(done)](const FileOperations::Result& r) {
        FileOperations::record(UndoActionType::RESTORE_FROM_TRASH, r);
        if (done) done(r);
      });
}

}  // namespace Vindle

namespace Zilm::FileUtils {

void set_file_display_name(
    Glib::RefPtr<Gio::File> old_location, std::string new_name,
    std::function<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)> done) {
  Vindle::FileOperations::detail::rename_unrecorded(
      old_location, new_name,
      [old_location, done = std::move(done)](const Vindle::FileOperations::Result& r) {
        Vindle::FileOperations::record(Vindle::UndoActionType::RENAME, r);
        // After a failed rename `created` is empty: record() adds no undo step, and the caller
        // gets a null new location as the sign of failure.
        if (done) done(old_location, r.created.empty() ? Glib::RefPtr<Gio::File>() : r.created[0]);
      });
}

}  // namespace Zilm::FileUtils
