#pragma once
// File operations: copy, move, link, trash, delete, create, rename, empty the trash, mount.
//
// Each operation runs its file-system work on a worker thread and ends on the main loop with its
// done callback, once, whatever happened. Failures are reported to the user through the error
// handler as they happen (and listed in the result); the toolkit layer installs handlers that show
// dialogs, tests install their own. Operations that take long announce a ProgressInfo. Successful
// operations are recorded with the undo manager unless they are themselves an undo or a redo.
//
// Safety rules every operation keeps: symbolic links are copied, moved and deleted as links and
// never followed, so a recursive delete or copy stays inside the tree it was given; locations are
// compared by what they are on disk, so a folder is never copied or moved into itself nor replaced
// by itself, whatever links or bind mounts lead there; a copy reaches its destination name only once
// complete, and what replaces a folder is built beside it and swapped in only then.
#include <giomm/file.h>
#include <giomm/mount.h>
#include <giomm/mountoperation.h>
#include <giomm/volume.h>

#include <functional>
#include <string>
#include <vector>

#include "common/task.h"

namespace Vindle {

// The drag actions, with GDK's values (a drop hands its action through unchanged).
enum class DragAction : int { NONE = 0, DEFAULT = 1, COPY = 2, MOVE = 4, LINK = 8, PRIVATE = 16, ASK = 32 };
constexpr int operator&(int set, DragAction a) { return set & static_cast<int>(a); }
constexpr int operator|(DragAction a, DragAction b) { return static_cast<int>(a) | static_cast<int>(b); }

namespace FileOperations {

struct Result {
  bool success = true;  // everything asked for was done (skipped conflicts do not count as failures)
  bool cancelled = false;
  std::vector<std::string> errors;               // what was reported, "primary: secondary"
  std::vector<Glib::RefPtr<Gio::File>> sources;  // the items that were handled, in order
  std::vector<Glib::RefPtr<Gio::File>> created;  // their new locations (same order)
  // Of a trashing: the items deleted for good instead (already in a trash, or on a file system
  // without one), and those left where they are because that was declined or nobody could be asked.
  std::vector<Glib::RefPtr<Gio::File>> deleted;
  std::vector<Glib::RefPtr<Gio::File>> not_trashed;
  // Of a move: those of `created` that came out of a trash, restored as it were (their information
  // files are gone with them).
  std::vector<Glib::RefPtr<Gio::File>> out_of_trash;
};
using DoneCallback = std::function<void(const Result&)>;

// A name that is taken, and what to do about it.
struct Conflict {
  Glib::RefPtr<Gio::File> source;
  Glib::RefPtr<Gio::File> destination;
  bool source_is_folder = false;
  bool destination_is_folder = false;
};
// KEEP_BOTH puts the item beside the one there under the next free "name (copy)" variant.
enum class ConflictChoice { SKIP, REPLACE, RENAME, CANCEL, KEEP_BOTH };
struct ConflictAnswer {
  ConflictChoice choice = ConflictChoice::SKIP;
  std::string new_name;       // for RENAME: the name to use in the same folder
  bool apply_to_all = false;  // SKIP, REPLACE or KEEP_BOTH every later conflict of this operation
};
using ConflictHandler = std::function<Halcyra::Task<ConflictAnswer>(Conflict)>;
// primary and secondary text of a failure.
using ErrorHandler = std::function<void(const std::string& primary, const std::string& secondary)>;
// A question before something that cannot be undone (deleting, emptying the trash): `action` names
// the step asked for ("Delete", "Empty Trash"), as the button that goes on would say it.
struct Confirmation {
  std::string primary;
  std::string secondary;
  std::string action;
};
// True goes on.
using ConfirmHandler = std::function<Halcyra::Task<bool>(Confirmation)>;

// Without handlers a conflict skips the item and reports it, an error is logged as a warning, and a
// confirmation is answered no: nothing is destroyed that nobody agreed to.
void set_conflict_handler(ConflictHandler handler);
void set_error_handler(ErrorHandler handler);
void set_confirm_handler(ConfirmHandler handler);
void reset_handlers_for_tests();

// Copies (COPY), moves (MOVE) or links (LINK) `files` into `target_dir`. A copy into the folder
// the file is in makes "name (copy)". ASK and DEFAULT count as COPY. Copied or moved into the trash
// (any trash: location), items are trashed as by trash_or_delete, except that those already in a
// trash stay where they are: nothing is deleted for good and nothing is asked.
void copy_move(std::vector<Glib::RefPtr<Gio::File>> files, Glib::RefPtr<Gio::File> target_dir,
               DragAction action, DoneCallback done = {});
// Moves `files` to the trash; files already in the trash, or on a file system without one, are
// deleted after a confirmation (declined, or without a confirm handler, they stay, listed as not
// trashed). Only what went to a trash is recorded for undo.
void trash_or_delete(std::vector<Glib::RefPtr<Gio::File>> files, DoneCallback done = {});
// Whether `file` is in a trash already: a trash: location, or an item of a trash folder.
bool is_in_trash(const Glib::RefPtr<Gio::File>& file);
// Deletes `files` for good (folders with their contents), after a confirmation.
void delete_files(std::vector<Glib::RefPtr<Gio::File>> files, DoneCallback done = {});
// "untitled folder" (or the next free "untitled folder N") in `parent_dir`; created holds it.
void new_folder(Glib::RefPtr<Gio::File> parent_dir, DoneCallback done = {});
// A new file named `name` ("new file" when empty, the next free variant when taken) with `contents`.
void new_file(Glib::RefPtr<Gio::File> parent_dir, std::string name, std::string contents,
              DoneCallback done = {});
// A copy of `template_file` named `name` (the next free variant when taken) in `parent_dir`.
void new_file_from_template(Glib::RefPtr<Gio::File> parent_dir, std::string name,
                            Glib::RefPtr<Gio::File> template_file, DoneCallback done = {});
// Empties the user's trash (the home trash and the trash folders of mounted volumes), after a
// confirmation.
void empty_trash(DoneCallback done = {});
// Empties the given trash folders (see get_trash_dirs_for_mount), after a confirmation.
void empty_trash_dirs(std::vector<Glib::RefPtr<Gio::File>> dirs, DoneCallback done = {});
// The trash folders on `mount` that belong to the user, and whether any of them holds files.
std::vector<Glib::RefPtr<Gio::File>> get_trash_dirs_for_mount(const Glib::RefPtr<Gio::Mount>& mount);
bool has_trash_files(const Glib::RefPtr<Gio::Mount>& mount);

// Mounts `volume`; `done` gets the volume once it is mounted (not after a failure, which is
// reported). `mount_operation` may be null.
void mount_volume_full(const Glib::RefPtr<Gio::Volume>& volume,
                       const Glib::RefPtr<Gio::MountOperation>& mount_operation,
                       std::function<void(const Glib::RefPtr<Gio::Volume>&)> done = {});
void mount_volume(const Glib::RefPtr<Gio::Volume>& volume,
                  const Glib::RefPtr<Gio::MountOperation>& mount_operation);

// The undo manager's own runs: the same work, not recorded again.
namespace detail {
void copy_move_unrecorded(std::vector<Glib::RefPtr<Gio::File>> files,
                          std::vector<Glib::RefPtr<Gio::File>> destinations, DragAction action,
                          DoneCallback done);
void trash_unrecorded(std::vector<Glib::RefPtr<Gio::File>> files, DoneCallback done);
void rename_unrecorded(Glib::RefPtr<Gio::File> file, std::string new_name, DoneCallback done);
void restore_unrecorded(std::vector<Glib::RefPtr<Gio::File>> original_locations, gint64 since,
                        DoneCallback done);
// Tests: called on the worker thread after each block of data a copy writes.
void set_copy_step_hook_for_tests(std::function<void()> hook);
}  // namespace detail

}  // namespace FileOperations

// Puts trashed files (trash:/// locations or items of a trash folder's "files") back where they
// were deleted from; a missing folder on the way is made again.
void restore_files_from_trash(std::vector<Glib::RefPtr<Gio::File>> files,
                              FileOperations::DoneCallback done = {});

}  // namespace Vindle

namespace Zilm::FileUtils {
// Renames `old_location` to `new_name` in its folder; `done` gets the old location and the new one,
// or null when the rename failed (the failure is reported to the user).
void set_file_display_name(
    Glib::RefPtr<Gio::File> old_location, std::string new_name,
    std::function<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)> done = {});
}  // namespace Zilm::FileUtils
