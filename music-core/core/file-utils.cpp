// File operations: folders, content types, counting and listing, destinations, asynchronous queries.
#include "sonque-file-utils.h"

#include <string.h>

#include <glib/gi18n-lib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boundary.h"
#include "fundamental.h"
#include "sonque-media.h"
#include "sonque-settings.h"
#include "text.h"

// Finds the application's folders, matches content types, counts and lists files below a folder,
// picks the destination path for a track and runs slow file queries off the caller's thread. There
// are two walks: count_files follows symbolic links and remembers visited folders, while
// list_files doesn't follow them and can be cancelled. Each asynchronous call hands its work to a
// GTask that holds its own references to the input, and the matching finish function reads the
// result from that task. Cancelling a listing or a size query doesn't produce an error; the part
// found so far is reported.
const gchar* const sonque_media_content_types[] = {"audio/3gpp",
                                                   "audio/aac",
                                                   "audio/AMR",
                                                   "audio/AMR-WB",
                                                   "audio/ac3",
                                                   "audio/basic",
                                                   "audio/flac",
                                                   "audio/mp2",
                                                   "audio/mpeg",
                                                   "audio/mp4",
                                                   "audio/ogg",
                                                   "audio/vnd.rn-realaudio",
                                                   "audio/vorbis",
                                                   "audio/x-aac",
                                                   "audio/x-aiff",
                                                   "audio/x-ape",
                                                   "audio/x-flac",
                                                   "audio/x-gsm",
                                                   "audio/x-it",
                                                   "audio/x-m4a",
                                                   "audio/x-matroska",
                                                   "audio/x-mod",
                                                   "audio/x-ms-asf",
                                                   "audio/x-ms-wma",
                                                   "audio/x-mp3",
                                                   "audio/x-mpeg",
                                                   "audio/x-musepack",
                                                   "audio/x-opus+ogg",
                                                   "audio/x-pn-aiff",
                                                   "audio/x-pn-au",
                                                   "audio/x-pn-realaudio",
                                                   "audio/x-pn-realaudio-plugin",
                                                   "audio/x-pn-wav",
                                                   "audio/x-pn-windows-acm",
                                                   "audio/x-realaudio",
                                                   "audio/x-real-audio",
                                                   "audio/x-sbc",
                                                   "audio/x-speex",
                                                   "audio/x-tta",
                                                   "audio/x-vorbis",
                                                   "audio/x-vorbis+ogg",
                                                   "audio/x-wav",
                                                   "audio/x-wavpack",
                                                   "audio/x-xm",
                                                   "application/ogg",
                                                   "application/x-extension-m4a",
                                                   "application/x-extension-mp4",
                                                   "application/x-flac",
                                                   "application/x-ogg",
                                                   nullptr};

// The closing null is required: type_in walks a fallback list until it meets it.
const gchar* const sonque_playlists_content_types[] = {"audio/x-mpegurl", "audio/x-scpls", nullptr};

namespace {

// A content-type filter: none, or the given list (which may be empty).
using Filter = std::optional<std::vector<std::string>>;

// A null array means "no filter", which is different from an empty one, which accepts nothing. A
// negative length means that the array ends at its first null; otherwise exactly that number of
// slots is read and null slots are skipped. So {"audio/flac", null, "audio/ogg"} gives two types
// with length 3, but one with length -1. The strings are copied, so the result doesn't depend on
// the caller's array.
Filter filter_of(gchar** types, gint length) {
  if (!types) return std::nullopt;
  std::vector<std::string> out;
  for (gint i = 0; length < 0 ? types[i] != nullptr : i < length; ++i)
    if (types[i]) out.emplace_back(types[i]);
  return out;
}

// The fallback counts only when there is no filter. A given filter replaces it rather than adding
// to it, and an empty filter rejects every type.
bool type_in(const char* content_type, const Filter& filter, const gchar* const* fallback) {
  if (!filter) {
    for (const gchar* const* t = fallback; *t; ++t)
      if (g_content_type_equals(content_type, *t)) return true;
    return false;
  }
  for (const std::string& t : *filter)
    if (g_content_type_equals(content_type, t.c_str())) return true;
  return false;
}

// A relative path whose every element names something inside its folder: no empty, "." or ".."
// elements (a tag of ".." would climb out of the music folder).
std::string clean_relative(const std::string& path) {
  std::string out;
  size_t start = 0;
  // With "<=" a path ending in "/" yields one more, empty element, which is skipped like the
  // others. For example, "/A//../B/" is split into "", "A", "", "..", "B" and "", and becomes
  // "A/_/B".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    if (element == "." || element == "..") element = "_";
    if (!out.empty()) out += '/';
    out += element;
  }
  // Never empty, so the caller always has a last element to put the extension on.
  return out.empty() ? "_" : out;
}

// The longest file name that the usual file systems take, in bytes.
constexpr size_t kNameMax = 255;

// At most `limit` bytes of `text`, never ending inside a UTF-8 sequence.
std::string cut_utf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped. If it is a continuation byte, the cut would split a
  // character, so the cut moves back to where that character starts: "aé" is three bytes, and a
  // limit of 2 leaves "a".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// `relative` (clean, see clean_relative) with `tail` (a number and the extension) after its last
// element, each element short enough to be created; the last one loses text before the tail, so
// the extension stays.
std::string fit_names(const std::string& relative, const std::string& tail) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = relative.find('/', start)) != std::string::npos; start = end + 1)
    out += cut_utf8(relative.substr(start, end - start), kNameMax) + "/";
  // The tail gets at most 254 bytes, which leaves at least one byte of room for the name. With the
  // 8-byte tail " (2).mp3", a 300-byte title is cut to 247 bytes and the whole element is 255.
  std::string kept_tail = cut_utf8(tail, kNameMax - 1);
  return out + cut_utf8(relative.substr(start), kNameMax - kept_tail.size()) + kept_tail;
}

// The extension stays in the last element: a "/" in it would add folders.
std::string clean_extension(const std::string& extension) {
  std::string out = extension;
  for (char& c : out)
    if (c == '/') c = '_';
  return out;
}

// An absolute path would replace the folder instead of going below it. clean_relative drops
// leading slashes, which keeps the result inside the folder.
GFile* child_path(GFile* folder, const std::string& relative) {
  return g_file_resolve_relative_path(folder, relative.c_str());
}

// Folders already counted, by file identity: a symbolic link back up the tree is counted once.
struct Visited {
  std::set<std::string> ids;
  // The query follows symbolic links, so a link and its target report the same identity. A folder
  // whose identity can't be read counts as new and is still walked.
  bool first_visit(GFile* folder) {
    GFileInfo* info =
        g_file_query_info(folder, G_FILE_ATTRIBUTE_ID_FILE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info) return true;
    const char* id = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILE);
    // The identity string belongs to the info object; the set stores a copy, so the info can be
    // released right after.
    bool first = !id || ids.insert(id).second;
    g_object_unref(info);
    return first;
  }
};

// Counts the accepted files below `top` (following symbolic links), with an explicit stack.
guint count_files(GFile* top, GPtrArray* uris, const gchar* const* types) {
  Visited visited;
  // Every folder on the stack carries one reference. Popping hands it to the loop body, which must
  // release it on each way out.
  std::vector<GFile*> pending{G_FILE(g_object_ref(top))};
  guint count = 0;
  bool first = true;
  while (!pending.empty()) {
    GFile* folder = pending.back();
    pending.pop_back();
    if (!visited.first_visit(folder)) {
      g_object_unref(folder);
      continue;
    }
    GError* error = nullptr;
    GFileEnumerator* children =
        g_file_enumerate_children(folder, "standard::name,standard::type,standard::content-type",
                                  G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!children) {
      HLOG_WARNING("Could not pre-scan music folder. Progress percentage may be off: %s\n", error->message);
      g_error_free(error);
      g_object_unref(folder);
      // If the top folder itself can't be opened, there is nothing to count. A failure further
      // down skips just that folder and keeps the count so far.
      if (first) return 0;
      continue;
    }
    first = false;
    std::vector<GFile*> subfolders;
    for (;;) {
      // Null means either the end or an error. After an error the entries already read still
      // count, and the subfolders already found are still visited.
      GFileInfo* info = g_file_enumerator_next_file(children, nullptr, &error);
      if (!info) {
        if (error) {
          HLOG_WARNING("Could not pre-scan music folder. Progress percentage may be off: %s\n",
                       error->message);
          g_clear_error(&error);
        }
        break;
      }
      GFile* child = g_file_get_child(folder, g_file_info_get_name(info));
      GFileType type = g_file_info_get_file_type(info);
      const char* content_type = g_file_info_get_content_type(info);
      // The type is that of a link's target, so a link to an audio file is counted too. No filter
      // is passed, so type_in compares with the given list.
      if (type == G_FILE_TYPE_REGULAR && content_type && type_in(content_type, std::nullopt, types)) {
        ++count;
        // The array receives newly allocated URI strings, not GFile objects, so it needs g_free as
        // its free function to release them.
        if (uris) g_ptr_array_add(uris, g_file_get_uri(child));
        g_object_unref(child);
      } else if (type == G_FILE_TYPE_DIRECTORY) {
        // The reference to the child moves into the list, and from there onto the stack.
        subfolders.push_back(child);
      } else {
        g_object_unref(child);
      }
      g_object_unref(info);
    }
    g_object_unref(children);
    g_object_unref(folder);
    // Listed in their order: the stack takes them last first.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) pending.push_back(*it);
  }
  return count;
}

// ---- listing ----

struct Listing {
  GFile* folder = nullptr;
  Filter filter;
  bool recursive = false;
  guint count = 0;
  GPtrArray* files = nullptr;
  ~Listing() {
    if (folder) g_object_unref(folder);
    if (files) g_ptr_array_unref(files);
  }
};

// Depth first: a subfolder is listed before the next entry of its parent. Without following symbolic
// links, so the walk ends on any tree.
void list_files(Listing& l, GCancellable* cancellable) {
  // The content type is requested only when a filter will look at it, because working it out can
  // cost extra effort for every file.
  const char* attributes =
      l.filter ? "standard::name,standard::type,standard::content-type" : "standard::name,standard::type";
  struct Level {
    GFile* folder;
    GFileEnumerator* children;
  };
  std::vector<Level> stack;
  // Takes over the caller's reference to the folder. On success the reference goes into the new
  // level; on failure it is released and nothing is pushed, so the walk goes on with the parent's
  // next entry.
  auto open = [&](GFile* folder) {
    GError* error = nullptr;
    GFileEnumerator* children = g_file_enumerate_children(
        folder, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
    if (!children) {
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        HLOG_WARNING("Could not scan folder: %s", error->message);
      g_error_free(error);
      g_object_unref(folder);
      return;
    }
    stack.push_back({folder, children});
  };
  open(G_FILE(g_object_ref(l.folder)));
  while (!stack.empty()) {
    Level& top = stack.back();
    GError* error = nullptr;
    // Once cancelled, each turn takes the null path below and closes one level, so the loop
    // unwinds the whole stack and releases its references instead of leaving at once.
    GFileInfo* info = g_cancellable_is_cancelled(cancellable)
                          ? nullptr
                          : g_file_enumerator_next_file(top.children, cancellable, &error);
    if (!info) {
      // The end of a folder, a read error and cancellation all arrive here. They close the level
      // but keep the files already listed, and cancellation isn't logged.
      if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        HLOG_WARNING("Could not scan folder: %s", error->message);
      g_clear_error(&error);
      g_object_unref(top.children);
      g_object_unref(top.folder);
      stack.pop_back();
      continue;
    }
    GFileType type = g_file_info_get_file_type(info);
    GFile* child = g_file_get_child(top.folder, g_file_info_get_name(info));
    if (type == G_FILE_TYPE_REGULAR) {
      const char* content_type = l.filter ? g_file_info_get_content_type(info) : nullptr;
      // Without a filter every regular file is accepted, whatever its type. The audio list is
      // passed to type_in but has no effect here, since type_in is reached only with a filter.
      if (!l.filter || (content_type && type_in(content_type, l.filter, sonque_media_content_types))) {
        ++l.count;
        g_ptr_array_add(l.files, g_object_ref(child));
      }
      g_object_unref(child);
    } else if (type == G_FILE_TYPE_DIRECTORY && l.recursive) {
      // Pushing may move the levels in memory, so top must not be used after this call; the next
      // turn fetches it again.
      open(child);  // takes the reference
    } else {
      // Symbolic links end up here, as the enumeration reports them as links and not as what they
      // point to.
      g_object_unref(child);
    }
    g_object_unref(info);
  }
}

// Blocks on file access. A symbolic link to a folder gives false, and so does a failed query,
// which is logged.
bool query_is_directory(GFile* file) {
  GError* error = nullptr;
  GFileInfo* info =
      g_file_query_info(file, "standard::type", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
  if (!info) {
    HLOG_WARNING("%s", error->message);
    g_error_free(error);
    return false;
  }
  bool folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
  g_object_unref(info);
  return folder;
}

// Returns 0 both for an empty file and for a failed query, the latter with a warning. For a
// symbolic link the size is that of the link itself.
guint64 size_of(GFile* file, GCancellable* cancellable) {
  GError* error = nullptr;
  GFileInfo* info =
      g_file_query_info(file, "standard::size", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  if (!info) {
    gchar* uri = g_file_get_uri(file);
    HLOG_WARNING("Could not get size of '%s': %s", uri, error->message);
    g_free(uri);
    g_error_free(error);
    return 0;
  }
  auto size = static_cast<guint64>(g_file_info_get_size(info));
  g_object_unref(info);
  return size;
}

// The returned copy belongs to the caller. Null means that the query failed, which the existence
// check below relies on.
gchar* query_name(GFile* file) {
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(file, "standard::name", G_FILE_QUERY_INFO_NONE, nullptr, &error);
  if (!info) {
    gchar* uri = g_file_get_uri(file);
    HLOG_WARNING("Could not query file name for %s: %s", uri, error->message);
    g_free(uri);
    g_error_free(error);
    return nullptr;
  }
  gchar* name = g_strdup(g_file_info_get_name(info));
  g_object_unref(info);
  return name;
}

// Runs `work` on GIO's worker threads and completes on the caller's main context.
template <class Work>
void run_task(GFile* file, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data,
              gpointer tag, Work work) {
  // There is no source object, so the callback receives null as its first argument.
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task, tag);
  // The task keeps its own reference to the file, so the caller may release its one as soon as the
  // call returns.
  g_task_set_task_data(task, g_object_ref(file), g_object_unref);
  g_task_set_check_cancellable(task, FALSE);  // a cancelled walk still reports what it found
  // GTask expects a plain function pointer here, so the lambda can't capture; it finds the file in
  // the task data.
  g_task_run_in_thread(task, work);
  // The running thread holds its own reference, so the task lives on until its callback has run.
  g_object_unref(task);
}

}  // namespace

// Builds the path without creating the folder; with the usual XDG defaults it is
// ~/.local/share/sonque. The caller owns the result.
GFile* sonque_file_utils_get_data_directory(void) {
  gchar* path = g_build_filename(g_get_user_data_dir(), "sonque", nullptr);
  GFile* file = g_file_new_for_path(path);
  g_free(path);
  return file;
}

// Like the data directory, but below the user's cache folder, so ~/.cache/sonque by default.
GFile* sonque_file_utils_get_cache_directory(void) {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "sonque", nullptr);
  GFile* file = g_file_new_for_path(path);
  g_free(path);
  return file;
}

// The dot is part of the result and the last one wins: "a.tar.gz" gives ".gz". A string without a
// dot gives a new empty string, not null, so the result must be freed in either case.
gchar* sonque_file_utils_get_extension(const gchar* filename) {
  g_return_val_if_fail(filename != NULL, nullptr);
  const gchar* dot = strrchr(filename, '.');
  return g_strdup(dot ? dot : "");
}

// Compares locations without file access, so two different paths to the same file through a link
// aren't equal.
gboolean sonque_file_utils_equal_func(GFile* a, GFile* b) {
  g_return_val_if_fail(a != NULL, FALSE);
  g_return_val_if_fail(b != NULL, FALSE);
  return g_file_equal(a, b);
}

// With null types, "audio/flac" is accepted through the built-in list; with an empty array of
// length 0 it is refused.
gboolean sonque_file_utils_is_valid_content_type(const gchar* file_content_type, gchar** types,
                                                 gint types_length) {
  g_return_val_if_fail(file_content_type != NULL, FALSE);
  return type_in(file_content_type, filter_of(types, types_length), sonque_media_content_types);
}

// Follows the same filter rules, with the playlist types as the built-in list.
gboolean sonque_file_utils_is_valid_playlist_type(const gchar* file_content_type, gchar** types,
                                                  gint types_length) {
  g_return_val_if_fail(file_content_type != NULL, FALSE);
  return type_in(file_content_type, filter_of(types, types_length), sonque_playlists_content_types);
}

guint sonque_file_utils_count_music_files(GFile* music_folder, GPtrArray* files) {
  g_return_val_if_fail(music_folder != NULL, 0);
  g_return_val_if_fail(files != NULL, 0);
  return Sonque::guarded<guint>("sonque_file_utils_count_music_files", 0,
                                [&] { return count_files(music_folder, files, sonque_media_content_types); });
}

// Both the pointer and the array it points to must exist: URIs are appended to that array, and it
// is never replaced by a new one.
guint sonque_file_utils_count_playlists_files(GFile* playlist_folder, GPtrArray** files) {
  g_return_val_if_fail(playlist_folder != NULL, 0);
  g_return_val_if_fail(files != NULL, 0);
  g_return_val_if_fail(*files != NULL, 0);
  return Sonque::guarded<guint>("sonque_file_utils_count_playlists_files", 0, [&] {
    return count_files(playlist_folder, *files, sonque_playlists_content_types);
  });
}

// Returns a path where no file existed when it was checked, owned by the caller, or null if the
// track is already at its place. It blocks on file access and may create folders and store a
// default template in the settings.
GFile* sonque_file_utils_get_new_destination(SonqueMedia* s) {
  g_return_val_if_fail(s != NULL, nullptr);
  return Sonque::guarded<GFile*>("sonque_file_utils_get_new_destination", nullptr, [&]() -> GFile* {
    std::string uri = Sonque::Text::take(sonque_media_get_uri(s));
    GFile* source = sonque_media_get_file(s);
    // Tracks on an audio CD have no file extension in their URI, so they get a fixed one.
    std::string extension = g_str_has_prefix(uri.c_str(), "cdda://")
                                ? std::string(".mp3")
                                : Sonque::Text::take(sonque_file_utils_get_extension(uri.c_str()));
    extension = clean_extension(extension);

    SonqueSettingsMain* settings = sonque_settings_main_get_default();
    const gchar* stored = sonque_settings_main_get_path_string(settings);
    std::string path_template = stored ? stored : "";
    // An empty setting is filled with the default and stored, so the settings show the template
    // that is really in use.
    if (path_template.empty()) {
      path_template = "$ALBUM_ARTIST/$ALBUM/$TRACK - $TITLE";
      sonque_settings_main_set_path_string(settings, path_template.c_str());
    }
    const gchar* folder_setting = sonque_settings_main_get_music_folder(settings);
    GFile* music_folder = g_file_new_for_path(folder_setting ? folder_setting : "");
    // By now both setting strings have been turned into a std::string and a GFile, so neither is
    // needed after the settings are released.
    g_object_unref(settings);

    // A slash inside a tag becomes "_": the album "Live/Studio" turns into "Live_Studio" and stays
    // one folder. The slashes of the template itself remain and separate folders.
    auto tag = [](gchar* text) { return Sonque::Text::replace_all(Sonque::Text::take(text), "/", "_"); };
    // $ALBUM_ARTIST has to be replaced before $ALBUM, which is its beginning; the other way round,
    // its start would be swallowed and "_ARTIST" left behind in the path.
    std::string text = path_template;
    text =
        Sonque::Text::replace_all(text, "$ALBUM_ARTIST", tag(sonque_media_get_display_album_artist(s, TRUE)));
    text = Sonque::Text::replace_all(text, "$ARTIST", tag(sonque_media_get_display_artist(s)));
    text = Sonque::Text::replace_all(text, "$ALBUM", tag(sonque_media_get_display_album(s)));
    text = Sonque::Text::replace_all(text, "$TITLE", tag(sonque_media_get_display_title(s)));
    text = Sonque::Text::replace_all(text, "$TRACK", std::to_string(sonque_media_get_track(s)));
    // Must follow the replacements, because it is the tags that can bring in empty or ".."
    // elements. With album artist "Trio", album "..", track 3 and title "Song", the default
    // template gives "Trio/../3 - Song", which becomes "Trio/_/3 - Song".
    text = clean_relative(text);

    GFile* target = child_path(music_folder, fit_names(text, extension));
    // The whole path, not a part of it: a track elsewhere whose path merely contains the target's is
    // still copied.
    if (source && g_file_equal(source, target)) {
      HLOG_DEBUG("File is already in correct location\n");
      g_object_unref(target);
      g_object_unref(music_folder);
      return nullptr;
    }
    // Each round starts again from the unnumbered text, so numbers don't pile up: "3 - Song.mp3"
    // is followed by "3 - Song (2).mp3" and then "3 - Song (3).mp3".
    for (int n = 2; g_file_query_exists(target, nullptr); ++n) {
      g_object_unref(target);
      gchar* suffix = g_strdup_printf(_(" (%d)"), n);
      target = child_path(music_folder, fit_names(text, suffix + extension));
      g_free(suffix);
    }
    g_object_unref(music_folder);

    GFile* parent = g_file_get_parent(target);
    // A failure here is only logged and the target is still returned, so a non-null result doesn't
    // prove that its folder exists.
    if (parent && !g_file_query_exists(parent, nullptr)) {
      GError* error = nullptr;
      if (!g_file_make_directory_with_parents(parent, nullptr, &error)) {
        HLOG_DEBUG("Could not find new destination!: %s\n", error->message);
        g_error_free(error);
      }
    }
    if (parent) g_object_unref(parent);
    return target;
  });
}

// Blocks, and for a folder gives the size of the folder entry itself; the asynchronous version
// adds up the files below it.
guint64 sonque_file_utils_get_size(GFile* file, GCancellable* cancellable) {
  g_return_val_if_fail(file != NULL, 0);
  return size_of(file, cancellable);
}

void sonque_file_utils_query_name_async(GFile* file, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(file != NULL);
  run_task(file, nullptr, callback, user_data, reinterpret_cast<gpointer>(sonque_file_utils_query_name_async),
           [](GTask* task, gpointer, gpointer data, GCancellable*) {
             // g_free is the cleanup for a name that is never collected by the finish function.
             g_task_return_pointer(task, query_name(G_FILE(data)), g_free);
           });
}

// The name passes to the caller, who frees it. The task carries no error, so null is the sign of a
// failed query.
gchar* sonque_file_utils_query_name_finish(GAsyncResult* res) {
  g_return_val_if_fail(res != NULL, nullptr);
  return static_cast<gchar*>(g_task_propagate_pointer(G_TASK(res), nullptr));
}

// A file exists if its name can be queried. Any other reason for a failed query, such as a denied
// permission, therefore also gives FALSE.
void sonque_file_utils_query_exists_async(GFile* file, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(file != NULL);
  run_task(file, nullptr, callback, user_data,
           reinterpret_cast<gpointer>(sonque_file_utils_query_exists_async),
           [](GTask* task, gpointer, gpointer data, GCancellable*) {
             gchar* name = query_name(G_FILE(data));
             g_task_return_boolean(task, name != nullptr);
             g_free(name);
           });
}

gboolean sonque_file_utils_query_exists_finish(GAsyncResult* res) {
  g_return_val_if_fail(res != NULL, FALSE);
  return g_task_propagate_boolean(G_TASK(res), nullptr);
}

// A symbolic link to a folder counts as no folder, as in query_is_directory.
void sonque_file_utils_is_directory_async(GFile* file, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(file != NULL);
  run_task(file, nullptr, callback, user_data,
           reinterpret_cast<gpointer>(sonque_file_utils_is_directory_async),
           [](GTask* task, gpointer, gpointer data, GCancellable*) {
             g_task_return_boolean(task, query_is_directory(G_FILE(data)));
           });
}

// FALSE stands both for something that isn't a folder and for a failed query.
gboolean sonque_file_utils_is_directory_finish(GAsyncResult* res) {
  g_return_val_if_fail(res != NULL, FALSE);
  return g_task_propagate_boolean(G_TASK(res), nullptr);
}

// For a folder, the result is the sum of the regular files in its whole tree, of whatever type,
// without the size of the folders themselves; for anything else it is the size of the entry.
// Cancelling gives the sum so far: with files of 10, 20 and 30 bytes, stopping after the second
// reports 30.
void sonque_file_utils_get_size_async(GFile* file, GCancellable* cancellable, GAsyncReadyCallback callback,
                                      gpointer user_data) {
  g_return_if_fail(file != NULL);
  run_task(file, cancellable, callback, user_data,
           reinterpret_cast<gpointer>(sonque_file_utils_get_size_async),
           [](GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
             GFile* file = G_FILE(data);
             guint64 total = 0;
             Sonque::guarded("sonque_file_utils_get_size_async", [&] {
               std::vector<GFile*> files;
               if (query_is_directory(file)) {
                 Listing l;
                 l.folder = G_FILE(g_object_ref(file));
                 l.recursive = true;
                 // list_files appends without checking the array, so it must exist before the
                 // call.
                 l.files = g_ptr_array_new_with_free_func(g_object_unref);
                 list_files(l, cancellable);
                 for (guint i = 0; i < l.files->len; ++i) {
                   // Without this check, a cancelled run would still try every remaining file and
                   // log a warning for each.
                   if (g_cancellable_is_cancelled(cancellable)) break;
                   total += size_of(G_FILE(g_ptr_array_index(l.files, i)), cancellable);
                 }
               } else if (!g_cancellable_is_cancelled(cancellable)) {
                 total = size_of(file, cancellable);
               }
             });
             // The sum is passed in allocated memory because a pointer may be too narrow for 64
             // bits.
             auto* result = g_new(guint64, 1);
             *result = total;
             g_task_return_pointer(task, result, g_free);
           });
}

guint64 sonque_file_utils_get_size_finish(GAsyncResult* res) {
  g_return_val_if_fail(res != NULL, 0);
  auto* size = static_cast<guint64*>(g_task_propagate_pointer(G_TASK(res), nullptr));
  guint64 out = size ? *size : 0;
  g_free(size);
  return out;
}

// ---- the enumerator ----

struct _SonqueFileUtilsFileEnumeratorPrivate {
  guint file_count;
  bool started;
};

namespace {
// Supplies the class and instance setup for the reference-counted type. A new instance starts with
// one reference, which belongs to its creator, and with its own private data, which finalize
// deletes.
GType enumerator_type_once() {
  return Sonque::Fundamental::register_type(
      "SonqueFileUtilsFileEnumerator", sizeof(SonqueFileUtilsFileEnumeratorClass),
      [](gpointer klass, gpointer) {
        reinterpret_cast<SonqueFileUtilsFileEnumeratorClass*>(klass)->finalize =
            [](SonqueFileUtilsFileEnumerator* self) { delete self->priv; };
      },
      sizeof(SonqueFileUtilsFileEnumerator),
      [](GTypeInstance* instance, gpointer) {
        auto* self = reinterpret_cast<SonqueFileUtilsFileEnumerator*>(instance);
        self->ref_count = 1;
        self->priv = new SonqueFileUtilsFileEnumeratorPrivate{0, false};
      });
}
}  // namespace

GType sonque_file_utils_file_enumerator_get_type(void) {
  static gsize type = 0;
  // Threads that arrive together wait for one registration, and all get the same type.
  if (g_once_init_enter(&type)) g_once_init_leave(&type, enumerator_type_once());
  return type;
}

SonqueFileUtilsFileEnumerator* sonque_file_utils_file_enumerator_construct(GType object_type) {
  return reinterpret_cast<SonqueFileUtilsFileEnumerator*>(g_type_create_instance(object_type));
}
SonqueFileUtilsFileEnumerator* sonque_file_utils_file_enumerator_new(void) {
  return sonque_file_utils_file_enumerator_construct(SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR);
}
gpointer sonque_file_utils_file_enumerator_ref(gpointer instance) {
  g_return_val_if_fail(instance != NULL, nullptr);
  return Sonque::Fundamental::ref(instance);
}
void sonque_file_utils_file_enumerator_unref(gpointer instance) {
  g_return_if_fail(instance != NULL);
  Sonque::Fundamental::unref(instance);
}

GParamSpec* sonque_file_utils_param_spec_file_enumerator(const gchar* name, const gchar* nick,
                                                         const gchar* blurb, GType object_type,
                                                         GParamFlags flags) {
  // Refuses a type that isn't the enumerator type or derived from it, and returns null.
  g_return_val_if_fail(g_type_is_a(object_type, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR), nullptr);
  return Sonque::Fundamental::param_spec(
      Sonque::Fundamental::param_type(SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR), object_type, name, nick, blurb,
      flags);
}
void sonque_file_utils_value_set_file_enumerator(GValue* value, gpointer v_object) {
  Sonque::Fundamental::value_set(value, v_object, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR, false);
}
void sonque_file_utils_value_take_file_enumerator(GValue* value, gpointer v_object) {
  Sonque::Fundamental::value_set(value, v_object, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR, true);
}
gpointer sonque_file_utils_value_get_file_enumerator(const GValue* value) {
  g_return_val_if_fail(G_VALUE_HOLDS(value, SONQUE_FILE_UTILS_TYPE_FILE_ENUMERATOR), nullptr);
  return Sonque::Fundamental::value_get(value);
}

namespace {
// Task data of one enumeration. It holds a reference to the enumerator and the listing, and lives
// as long as the task, which is how the finish functions can still read the result.
struct EnumeratorTask {
  SonqueFileUtilsFileEnumerator* enumerator;
  Listing listing;
  ~EnumeratorTask() { sonque_file_utils_file_enumerator_unref(enumerator); }
};
}  // namespace

void sonque_file_utils_file_enumerator_enumerate_files_async(SonqueFileUtilsFileEnumerator* self,
                                                             GFile* folder, gchar** types, gint types_length,
                                                             gboolean recursive, GCancellable* cancellable,
                                                             GAsyncReadyCallback callback,
                                                             gpointer user_data) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(folder != NULL);
  // The job takes its own reference to the enumerator, so the caller may drop its one while the
  // walk is still running.
  auto* job = new EnumeratorTask{
      static_cast<SonqueFileUtilsFileEnumerator*>(sonque_file_utils_file_enumerator_ref(self)), {}};
  job->listing.folder = G_FILE(g_object_ref(folder));
  // Copied before the thread starts, because the caller's array may be gone once this function
  // returns.
  job->listing.filter = filter_of(types, types_length);
  job->listing.recursive = recursive;
  GTask* task = g_task_new(nullptr, cancellable, callback, user_data);
  g_task_set_source_tag(task,
                        reinterpret_cast<gpointer>(sonque_file_utils_file_enumerator_enumerate_files_async));
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_task_data(task, job, [](gpointer j) { delete static_cast<EnumeratorTask*>(j); });
  // The task is complete before this check, so a refused second call still gets its callback, with
  // no files and a count of 0.
  if (self->priv->started) {
    HLOG_CRITICAL(
        "sonque_file_utils_file_enumerator_enumerate_files_async: an enumerator serves one enumeration");
    g_task_return_boolean(task, FALSE);
    g_object_unref(task);
    return;
  }
  // Set before the worker starts, so a second call is refused even while the first is still
  // running.
  self->priv->started = true;
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* cancellable) {
    // The worker touches the listing but not the enumerator's private data; file_count is written
    // later, in the finish function.
    auto& l = static_cast<EnumeratorTask*>(data)->listing;
    Sonque::guarded("sonque_file_utils_enumerate_files_async", [&] {
      // If the path isn't a folder, the array stays null and the count 0, whereas an empty folder
      // gives an empty array.
      if (!query_is_directory(l.folder)) {
        HLOG_CRITICAL("sonque_file_utils_enumerate_files_async: assertion 'is_directory (folder)' failed");
        return;
      }
      l.files = g_ptr_array_new_with_free_func(g_object_unref);
      list_files(l, cancellable);
    });
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

guint sonque_file_utils_file_enumerator_enumerate_files_finish(SonqueFileUtilsFileEnumerator* self,
                                                               GAsyncResult* res, GPtrArray** files) {
  g_return_val_if_fail(self != NULL, 0);
  g_return_val_if_fail(res != NULL, 0);
  // The boolean is ignored; the outcome is in the task data. That data is cast without a check, so
  // the result must come from the enumerator's asynchronous call.
  g_task_propagate_boolean(G_TASK(res), nullptr);
  auto* job = static_cast<EnumeratorTask*>(g_task_get_task_data(G_TASK(res)));
  // The caller gets a reference of its own and must release it, as the job keeps the first one
  // until the task is freed.
  if (files) *files = job->listing.files ? g_ptr_array_ref(job->listing.files) : nullptr;
  // An enumerator that didn't start this task keeps its own count, though the return value is
  // still the task's.
  if (job->enumerator == self) self->priv->file_count = job->listing.count;
  return job->listing.count;
}

// The plain pair: a new enumerator per call, its result handed on as the caller's own.
void sonque_file_utils_enumerate_files_async(GFile* folder, gchar** types, gint types_length,
                                             gboolean recursive, GCancellable* cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(folder != NULL);
  SonqueFileUtilsFileEnumerator* enumerator = sonque_file_utils_file_enumerator_new();
  sonque_file_utils_file_enumerator_enumerate_files_async(enumerator, folder, types, types_length, recursive,
                                                          cancellable, callback, user_data);
  // Drops the creator's reference; the job's own reference keeps the enumerator alive until the
  // task is freed.
  sonque_file_utils_file_enumerator_unref(enumerator);
}

guint sonque_file_utils_enumerate_files_finish(GAsyncResult* res, GPtrArray** files) {
  g_return_val_if_fail(res != NULL, 0);
  // The callback receives the enumerator's task directly, so the enumerator to finish with can be
  // taken from its data.
  auto* job = static_cast<EnumeratorTask*>(g_task_get_task_data(G_TASK(res)));
  return sonque_file_utils_file_enumerator_enumerate_files_finish(job->enumerator, res, files);
}
