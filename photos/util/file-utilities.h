#pragma once
// File helpers shared by import, export, the library files, thumbnails and start-up upgrades.
// None of them follows symbolic links: a link is never taken for its target. Errors are Glib::Error
// (Gio::Error kinds) and reach the caller unless a function says otherwise.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <giomm/inputstream.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Creates the file exclusively and closes it, leaving it empty. False when it already exists; any
// other error is logged and thrown.
bool claim_file(const Glib::RefPtr<Gio::File>& file);

// Gives `to` the extended attributes of `from` (both paths of files, links followed), for a file
// written anew in place of another. An attribute of the user's own ("user.") that cannot be set
// fails it, with that errno; the system's own (security labels, access lists) are set where they may
// be and otherwise left to the system. 0 when done, also where the file system has none.
int copy_extended_attributes(const std::string& from, const std::string& to);
// Gives `to` the owner and group of `from` where this process may give them (root any, another user
// a group of its own), then its permissions: a file written anew and renamed in place of another
// would otherwise be the writer's. An owner or mode this process may not give stays the writer's. 0
// when done, else the errno of what failed.
int copy_owner_and_mode(const std::string& from, const std::string& to);

// Splits at the last dot: "archive.tar.gz" gives ("archive.tar", "gz"). A name without a dot, or
// whose only dot leads it (".hidden"), has no extension; "name." has the empty extension.
std::pair<std::string, std::optional<std::string>> disassemble_filename(const std::string& name);

// Claims folder/name, else the first free "base_N.ext" (or "base_N") for N = 1, 2, ...; the claimed
// file exists, empty, for the caller to write over. `collision` tells whether a number was needed.
// Null when every number is taken.
Glib::RefPtr<Gio::File> generate_unique_file(const Glib::RefPtr<Gio::File>& folder, const std::string& name,
                                             bool& collision);

// Bytes of a regular file, or of everything below a folder. A folder that may not be listed counts
// as 0, as do links and special files; cancellation always reaches the caller.
int64_t query_total_file_size(const Glib::RefPtr<Gio::File>& file,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

// Deletes the regular files directly inside the folder whose names are not in `keep`; sub-folders and
// the folder itself stay. A failed deletion is logged and the rest go on. After each attempt the
// monitor (when given, and when expected_total is above 0) is told (attempts so far, expected_total).
void delete_all_files(const Glib::RefPtr<Gio::File>& folder, const std::vector<std::string>& keep,
                      const std::function<bool(uint64_t, uint64_t, bool)>& monitor, uint64_t expected_total,
                      const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

// Seconds since the epoch of the last modification.
int64_t query_file_modified(const Glib::RefPtr<Gio::File>& file);
bool query_is_directory(const Glib::RefPtr<Gio::File>& file);
// False for anything that is not a folder.
bool query_is_directory_empty(const Glib::RefPtr<Gio::File>& folder);
// Entries of every kind directly inside the folder; 0 for anything that is not a folder.
int count_files_in_directory(const Glib::RefPtr<Gio::File>& folder);

// The parse name with the home folder shown as "~" (a plain text prefix test).
std::string get_display_pathname(const Glib::RefPtr<Gio::File>& file);
// The reverse: a leading "~" becomes the home folder.
std::string strip_pretty_path(const std::string& path);

// The "id::file" attribute, none when the info does not carry it.
std::optional<std::string> get_file_info_id(const Glib::RefPtr<Gio::FileInfo>& info);

// Skips `count` bytes in requests the stream can take (at most 2^63 - 1 each).
void skip_uint64(const Glib::RefPtr<Gio::InputStream>& stream, uint64_t count);

// Hash and equality of files for the program's maps and sets; a null file equals nothing.
bool file_equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b);
unsigned file_hash(const Glib::RefPtr<Gio::File>& file);
