// Playlist files: the m3u and pls writers and readers, the import and export dialogs, and imported
// playlists put into a library.
#include "sonque-playlists-utils.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "boundary.h"
#include "playlist-files.h"
#include "sonque-library.h"
#include "sonque-media.h"
#include "sonque-playlist.h"
#include "sonque-settings.h"
#include "sonque-smart-playlist.h"
#include "sonque-static-playlist.h"
#include "text.h"

namespace {

using Sonque::Text::take;

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ArrayUnref {
  void operator()(GPtrArray* a) const { g_ptr_array_unref(a); }
};
using Array = std::unique_ptr<GPtrArray, ArrayUnref>;

// A tag value on one line (a line break inside it would end the entry early on reading), in UTF-8
// like the rest of the file.
std::string one_line(const char* text) {
  std::string out = take(Sonque::Text::make_valid(text));
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

bool holds_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool has_scheme(const std::string& reference) {
  // One letter before ":" reads as a drive, not a scheme.
  gchar* scheme = g_uri_parse_scheme(reference.c_str());
  bool found = scheme && strlen(scheme) > 1;
  g_free(scheme);
  return found;
}

// A path that a playlist line can hold as it is: on one line, and UTF-8 like the rest of the file
// (a name in another encoding would make the whole file unreadable as text).
bool fits_a_line(const std::string& path) {
  return !holds_line_break(path) && g_utf8_validate(path.data(), path.size(), nullptr);
}

// An entry as the playlist's folder sees it: relative below it, else absolute; the escaped URI when
// the reference has no local path or a path that cannot stand on a line.
std::string entry_reference(GFile* file, GFile* folder) {
  if (!file) return "";
  if (folder) {
    gchar* relative = g_file_get_relative_path(folder, file);
    std::string out = take(relative);
    if (relative && !out.empty() && fits_a_line(out) && out[0] != '#') return out;
  }
  gchar* path = g_file_get_path(file);
  std::string out = take(path);
  if (path && fits_a_line(out)) return out;
  return take(g_file_get_uri(file));
}

// The file of a reference read from a playlist at `playlist`: relative paths lie below its folder.
GFile* resolve(const std::string& reference, GFile* playlist) {
  if (has_scheme(reference)) return g_file_new_for_uri(reference.c_str());
  if (g_path_is_absolute(reference.c_str())) return g_file_new_for_path(reference.c_str());
  GFile* folder = g_file_get_parent(playlist);
  GFile* file = folder ? g_file_resolve_relative_path(folder, reference.c_str())
                       : g_file_new_for_path(reference.c_str());
  if (folder) g_object_unref(folder);
  return file;
}

// Lines without their break, which is LF, CRLF or a lone CR (old Mac files); a leading byte-order
// mark is no part of the first line.
std::vector<std::string> lines_of(const char* contents, gsize length) {
  std::vector<std::string> lines;
  std::string_view rest(contents, length);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// `text` without the spaces and tabs around it.
std::string trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

bool starts_with_nocase(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

bool ends_with_nocase(const std::string& text, const char* suffix) {
  size_t n = strlen(suffix);
  return text.size() >= n && g_ascii_strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool load(GFile* file, std::string& contents, GError** error) {
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_load_contents(file, nullptr, &data, &length, nullptr, error)) return false;
  contents.assign(data, length);
  g_free(data);
  return true;
}

std::string playlist_name(SonquePlaylist* p) {
  const gchar* name = sonque_playlist_get_name(p);
  return Sonque::Text::replace_all(name ? name : "", "/", "_");
}

// Creates the first free name of the series and writes the text; a partly written file is removed.
bool save_text(SonquePlaylist* p, const gchar* folder_uri, const std::string& text, const char* kind,
               const std::function<std::string(const std::string&, int)>& file_name) {
  Ref<GFile> folder(g_file_new_for_uri(folder_uri));
  std::string base = playlist_name(p);
  GError* error = nullptr;
  for (int n = 1;; ++n) {
    Ref<GFile> dest(g_file_get_child(folder.get(), file_name(base, n).c_str()));
    GFileOutputStream* out = g_file_create(dest.get(), G_FILE_CREATE_NONE, nullptr, &error);
    if (!out && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS) && n < G_MAXINT) {
      g_clear_error(&error);
      continue;
    }
    bool written = out && g_output_stream_write_all(G_OUTPUT_STREAM(out), text.data(), text.size(), nullptr,
                                                    nullptr, &error);
    bool closed = out && g_output_stream_close(G_OUTPUT_STREAM(out), nullptr, written ? &error : nullptr);
    if (out) g_object_unref(out);
    if (written && closed) return true;
    if (out) g_file_delete(dest.get(), nullptr, nullptr);
    std::string path = take(g_file_get_path(dest.get()));
    g_warning("Could not save playlist %s to %s file %s: %s", sonque_playlist_get_name(p), kind, path.c_str(),
              error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
}

std::string pls_text(SonquePlaylist* p, GFile* folder) {
  Array medias(sonque_playlist_get_medias(p));
  std::string text = take(g_strdup_printf("[playlist]\nX-GNOME-Title=%s\nNumberOfEntries=%d\nVersion=2",
                                          one_line(sonque_playlist_get_name(p)).c_str(), medias->len));
  for (guint i = 0; i < medias->len; ++i) {
    auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(medias.get(), i));
    std::string reference = entry_reference(sonque_media_get_file(m), folder);
    text += take(g_strdup_printf("\n\nFile%d=%s", i + 1, reference.c_str()));
    text += take(g_strdup_printf("\nTitle%d=%s", i + 1, one_line(sonque_media_get_title(m)).c_str()));
    text += take(g_strdup_printf("\nLength%d=%u", i + 1, sonque_media_get_length(m)));
  }
  return text;
}

int leading_number(const std::string& text) {
  gint64 n = g_ascii_strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(CLAMP(n, G_MININT, G_MAXINT));
}

// Local paths and canonical URIs both name a record; the file's own URI form is the canonical one.
std::string canonical_uri(const std::string& reference) {
  if (!reference.empty() && reference[0] == '/')
    return take(g_filename_to_uri(reference.c_str(), nullptr, nullptr));
  Ref<GFile> file(g_file_new_for_uri(reference.c_str()));
  return take(g_file_get_uri(file.get()));
}

GHashTable* new_import_table() {
  return g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                               reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
}

// The two playlist formats, as the import and export dialogs offer them.
struct PlaylistFilters {
  GtkFileFilter* m3u;
  GtkFileFilter* pls;
};
PlaylistFilters add_playlist_filters(GtkFileChooser* chooser) {
  // The import takes the suffixes in any case, and ".m3u8" as m3u: so do the filters.
  const std::pair<const char*, std::vector<const char*>> filters[] = {
      {_("MPEG Version 3.0 Extended (*.m3u)"), {"*.m3u", "*.[Mm]3[Uu]", "*.[Mm]3[Uu]8"}},
      {_("Shoutcast Playlist Version 2.0 (*.pls)"), {"*.pls", "*.[Pp][Ll][Ss]"}}};
  GtkFileFilter* added[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    added[i] = gtk_file_filter_new();
    gtk_file_filter_set_name(added[i], filters[i].first);
    for (const char* pattern : filters[i].second) gtk_file_filter_add_pattern(added[i], pattern);
    gtk_file_chooser_add_filter(chooser, added[i]);
  }
  return {added[0], added[1]};
}

void find_chooser_widget(GtkWidget* widget, gpointer found) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget))
    *static_cast<GtkWidget**>(found) = widget;
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), find_chooser_widget, found);
}

// GTK's file chooser starts a timer at each change of the name typed, and a chooser destroyed before
// it runs still gets it when a look-up of its own holds the chooser then (a busy machine): the timer
// reaches views already gone (criticals). So the dialog is hidden at its answer and destroyed once that
// timer has run, a fifth of a second at most.
void dismiss_chooser(GtkWidget* dialog) {
  gtk_widget_hide(dialog);
  GtkWidget* widget = nullptr;
  find_chooser_widget(dialog, &widget);
  GSource* timer = widget ? g_main_context_find_source_by_user_data(nullptr, widget) : nullptr;
  if (timer && g_strcmp0(g_source_get_name(timer), "[gtk+] location_changed_timeout_cb") == 0) {
    g_source_ref(timer);
    while (!g_source_is_destroyed(timer)) g_main_context_iteration(nullptr, TRUE);
    g_source_unref(timer);
  }
  gtk_widget_destroy(dialog);
}

// The length of the playlist extension a file name ends with, in any case (".m3u8" is m3u too); 0
// for none.
size_t playlist_extension_length(const std::string& name) {
  for (const char* extension : {".m3u8", ".m3u", ".pls"})
    if (name.size() > strlen(extension) && ends_with_nocase(name, extension)) return strlen(extension);
  return 0;
}

// A change of the export dialog's filter gives the name typed so far that filter's extension.
void on_export_filter_changed(GObject* object, GParamSpec*, gpointer m3u_filter) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
  std::string name = take(gtk_file_chooser_get_current_name(chooser));
  if (name.empty()) return;
  const bool m3u = gtk_file_chooser_get_filter(chooser) == m3u_filter;
  name = name.substr(0, name.size() - playlist_extension_length(name)) + (m3u ? ".m3u" : ".pls");
  gtk_file_chooser_set_current_name(chooser, name.c_str());
}

}  // namespace

GQuark sonque_playlist_error_quark(void) { return g_quark_from_static_string("not-recognized"); }

gchar* sonque_playlists_utils_get_playlist_m3u_file(SonquePlaylist* p, const gchar* without_path) {
  g_return_val_if_fail(p != NULL, nullptr);
  g_return_val_if_fail(without_path != NULL, nullptr);
  return Sonque::guarded("get_playlist_m3u_file", static_cast<gchar*>(nullptr), [&] {
    Array medias(sonque_playlist_get_medias(p));
    std::string text = "#EXTM3U";
    std::string strip = without_path;
    for (guint i = 0; i < medias->len; ++i) {
      auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(medias.get(), i));
      std::string path = entry_reference(sonque_media_get_file(m), nullptr);
      if (!strip.empty() && path.compare(0, strip.size(), strip) == 0) path.erase(0, strip.size());
      // A relative entry must not read as a comment or a blank line.
      if (!path.empty() && (path[0] == '#' || path[0] == ' ')) path.insert(0, "./");
      text += "\n\n#EXTINF:" + std::to_string(sonque_media_get_length(m)) + ", " +
              one_line(sonque_media_get_artist(m)) + " - " + one_line(sonque_media_get_title(m)) + "\n" +
              path;
    }
    return g_strdup(text.c_str());
  });
}

gboolean sonque_playlists_utils_save_playlist_m3u(SonquePlaylist* p, const gchar* folder_uri,
                                                  const gchar* without_path) {
  g_return_val_if_fail(p != NULL && folder_uri != NULL && without_path != NULL, FALSE);
  return Sonque::guarded("save_playlist_m3u", FALSE, [&]() -> gboolean {
    std::string text = take(sonque_playlists_utils_get_playlist_m3u_file(p, without_path));
    return save_text(p, folder_uri, text, "m3u", [](const std::string& base, int n) {
      return n == 1 ? base + ".m3u" : base + take(g_strdup_printf("(%d)", n)) + ".m3u";
    });
  });
}

gboolean sonque_playlists_utils_save_playlist_pls(SonquePlaylist* p, const gchar* folder_uri) {
  g_return_val_if_fail(p != NULL && folder_uri != NULL, FALSE);
  return Sonque::guarded("save_playlist_pls", FALSE, [&]() -> gboolean {
    Ref<GFile> folder(g_file_new_for_uri(folder_uri));
    std::string text = pls_text(p, folder.get());
    return save_text(p, folder_uri, text, "pls", [](const std::string& base, int n) {
      return (n == 1 ? base : take(g_strdup_printf(_("%s (%d)"), base.c_str(), n))) + ".pls";
    });
  });
}

gboolean sonque_playlists_utils_parse_paths_from_m3u(const gchar* uri, GPtrArray* locals) {
  g_return_val_if_fail(uri != NULL && locals != NULL, FALSE);
  return Sonque::guarded("parse_paths_from_m3u", FALSE, [&]() -> gboolean {
    Ref<GFile> file(g_file_new_for_uri(uri));
    if (!g_file_query_exists(file.get(), nullptr)) {
      g_critical("The imported playlist doesn't exist !");
      return FALSE;
    }
    std::string contents;
    GError* error = nullptr;
    if (!load(file.get(), contents, &error)) {
      g_warning("Could not load m3u file at %s: %s", uri, error->message);
      g_error_free(error);
      return FALSE;
    }
    for (const std::string& read : lines_of(contents.data(), contents.size())) {
      std::string line = trimmed(read);
      if (line.empty() || line[0] == '#') continue;
      if (line.find('\0') != std::string::npos) continue;  // no file has such a name
      Ref<GFile> entry(resolve(line, file.get()));
      gchar* entry_uri = g_file_get_uri(entry.get());
      g_debug("Importing %s", entry_uri);
      g_ptr_array_add(locals, entry_uri);
    }
    return TRUE;
  });
}

gboolean sonque_playlists_utils_parse_paths_from_pls(const gchar* uri, GPtrArray* locals, gchar** title) {
  g_return_val_if_fail(uri != NULL && locals != NULL && title != NULL, FALSE);
  return Sonque::guarded("parse_paths_from_pls", FALSE, [&]() -> gboolean {
    Ref<GFile> file(g_file_new_for_uri(uri));
    if (!g_file_query_exists(file.get(), nullptr)) return FALSE;
    std::string contents;
    GError* error = nullptr;
    if (!load(file.get(), contents, &error)) {
      g_warning("Could not load pls file at %s: %s", uri, error->message);
      g_error_free(error);
      return FALSE;
    }
    std::map<int, std::string> references;
    // Keys in any case, with spaces or tabs around "=", as other programs write them.
    for (const std::string& read : lines_of(contents.data(), contents.size())) {
      std::string line = trimmed(read);
      size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string key = trimmed(std::string_view(line).substr(0, equals));
      std::string value = trimmed(std::string_view(line).substr(equals + 1));
      if (g_ascii_strcasecmp(key.c_str(), "X-GNOME-Title") == 0) {
        g_free(*title);
        *title = g_strdup(value.c_str());
      } else if (starts_with_nocase(key, "File")) {
        references[leading_number(trimmed(std::string_view(key).substr(4)))] = value;
      }
    }
    for (const auto& [number, reference] : references) {
      if (reference.empty() || reference.find('\0') != std::string::npos) continue;
      if (reference[0] == '/' || has_scheme(reference)) {
        g_ptr_array_add(locals, g_strdup(reference.c_str()));
        continue;
      }
      Ref<GFile> entry(resolve(reference, file.get()));
      g_ptr_array_add(locals, g_file_get_uri(entry.get()));
    }
    return TRUE;
  });
}

void sonque_playlists_utils_parse_index_and_value(const gchar* prefix, const gchar* line, GHashTable* map) {
  g_return_if_fail(prefix != NULL && line != NULL && map != NULL);
  const gchar* equals = strchr(line, '=');
  if (!equals) return;
  std::string number = Sonque::Text::replace_all(std::string(line, equals - line), prefix, "");
  g_hash_table_replace(map, GINT_TO_POINTER(leading_number(number)), g_strdup(equals + 1));
}

GPtrArray* sonque_playlists_utils_convert_paths_to_uris(GPtrArray* paths) {
  g_return_val_if_fail(paths != NULL, nullptr);
  std::set<std::string> uris;
  for (guint i = 0; i < paths->len; ++i) {
    auto* path = static_cast<const gchar*>(g_ptr_array_index(paths, i));
    gchar* uri = path ? g_filename_to_uri(path, nullptr, nullptr) : nullptr;
    if (uri) uris.insert(take(uri));
  }
  GPtrArray* out = g_ptr_array_new_full(uris.size(), g_free);
  for (const std::string& uri : uris) g_ptr_array_add(out, g_strdup(uri.c_str()));
  return out;
}

GHashTable* Sonque::PlaylistFiles::read_files(const std::vector<std::string>& filenames, GError** error) {
  GHashTable* table = new_import_table();
  for (const std::string& filename : filenames) {
    if (filename.empty()) continue;
    Ref<GFile> file(g_file_new_for_path(filename.c_str()));
    std::string name = take(g_file_get_basename(file.get()));
    std::string uri = take(g_file_get_uri(file.get()));
    GPtrArray* references = g_ptr_array_new_with_free_func(g_free);
    // Suffixes in any case; ".m3u8" is the m3u form that says it is UTF-8, which ours always is.
    const char* m3u = ends_with_nocase(name, ".m3u8")  ? ".m3u8"
                      : ends_with_nocase(name, ".m3u") ? ".m3u"
                                                       : nullptr;
    if (m3u) {
      name = Sonque::Text::replace_all(name.substr(0, name.size() - strlen(m3u)), ".m3u", "");
      sonque_playlists_utils_parse_paths_from_m3u(uri.c_str(), references);
    } else if (ends_with_nocase(name, ".pls")) {
      name = Sonque::Text::replace_all(name.substr(0, name.size() - 4), ".pls", "");
      gchar* title = g_strdup(name.c_str());
      sonque_playlists_utils_parse_paths_from_pls(uri.c_str(), references, &title);
      name = take(title);
    } else {
      g_ptr_array_unref(references);
      g_hash_table_unref(table);
      g_set_error_literal(error, SONQUE_PLAYLIST_ERROR, SONQUE_PLAYLIST_ERROR_NOT_RECOGNIZED,
                          _("Unrecognized playlist file. Import failed."));
      return nullptr;
    }
    g_hash_table_replace(table, g_strdup(name.c_str()), references);
  }
  return table;
}

GHashTable* sonque_playlists_utils_get_playlists_to_import(const gchar* name, GError** error) {
  return Sonque::guarded("get_playlists_to_import", static_cast<GHashTable*>(nullptr), [&]() -> GHashTable* {
    std::string shown = name && *name ? name : _("Playlist");
    std::string title = take(g_strdup_printf(_("Import %s"), shown.c_str()));
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, _("Cancel"),
                                    GTK_RESPONSE_CANCEL, _("Open"), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    add_playlist_filters(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* l = names; l; l = l->next) chosen.push_back(take(static_cast<gchar*>(l->data)));
      g_slist_free(names);
    }
    dismiss_chooser(dialog);
    return Sonque::PlaylistFiles::read_files(chosen, error);
  });
}

void sonque_playlists_utils_import_from_playlist_file_info(GHashTable* playlists, SonqueLibrary* library) {
  g_return_if_fail(playlists != NULL && library != NULL);
  Sonque::guarded("import_from_playlist_file_info", [&] {
    GHashTableIter iter;
    gpointer key, value;
    // Each reference on its own: a list may mix absolute paths, relative entries and URIs.
    g_hash_table_iter_init(&iter, playlists);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      auto* references = static_cast<GPtrArray*>(value);
      if (references->len == 0) continue;
      std::set<std::string> uris;
      for (guint i = 0; i < references->len; ++i) {
        std::string reference = static_cast<const gchar*>(g_ptr_array_index(references, i));
        std::string uri =
            reference[0] == '/' ? take(g_filename_to_uri(reference.c_str(), nullptr, nullptr)) : reference;
        if (!uri.empty()) uris.insert(uri);
      }
      Array to_add(g_ptr_array_new_full(uris.size(), g_free));
      for (const std::string& uri : uris) g_ptr_array_add(to_add.get(), g_strdup(uri.c_str()));
      sonque_library_add_files_to_library(library, to_add.get());
    }

    // One pass over the library per playlist, against a hashed set of the playlist's references.
    Array medias(sonque_library_get_medias(library));
    std::vector<std::string> media_uris(medias->len);
    for (guint i = 0; i < medias->len; ++i) {
      GFile* file = sonque_media_get_file(static_cast<SonqueMedia*>(g_ptr_array_index(medias.get(), i)));
      if (file) media_uris[i] = take(g_file_get_uri(file));
    }
    g_hash_table_iter_init(&iter, playlists);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      auto* references = static_cast<GPtrArray*>(value);
      std::unordered_set<std::string> wanted;
      for (guint i = 0; i < references->len; ++i)
        wanted.insert(canonical_uri(static_cast<const gchar*>(g_ptr_array_index(references, i))));
      Ref<SonqueStaticPlaylist> playlist(sonque_static_playlist_new());
      sonque_playlist_set_name(SONQUE_PLAYLIST(playlist.get()), static_cast<const gchar*>(key));
      Array kept(g_ptr_array_new());
      for (guint i = 0; i < medias->len; ++i)
        if (!media_uris[i].empty() && wanted.count(media_uris[i]))
          g_ptr_array_add(kept.get(), g_ptr_array_index(medias.get(), i));
      sonque_playlist_add_medias(SONQUE_PLAYLIST(playlist.get()), kept.get());
      sonque_library_add_playlist(library, playlist.get());
    }
  });
}

void sonque_playlists_utils_export_playlist(SonquePlaylist* p) {
  g_return_if_fail(p != NULL);
  Sonque::guarded("export_playlist", [&] {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(_("Export Playlist"), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, _("Cancel"),
                                    GTK_RESPONSE_CANCEL, _("Save"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const PlaylistFilters filters = add_playlist_filters(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    std::string suggested =
        std::string(sonque_playlist_get_name(p) ? sonque_playlist_get_name(p) : "") + ".m3u";
    gtk_file_chooser_set_current_name(chooser, suggested.c_str());
    const gchar* music = sonque_settings_main_get_music_folder(sonque_settings_main_get_default());
    bool music_exists = music && g_file_test(music, G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, music_exists ? music : g_get_home_dir());
    g_signal_connect(dialog, "notify::filter", G_CALLBACK(on_export_filter_changed), filters.m3u);
    std::string path;
    bool m3u_selected = true;
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The chooser drops its filter as it goes, and a name set then would start its timer again.
    g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_export_filter_changed), filters.m3u);
    if (response == GTK_RESPONSE_ACCEPT) {
      path = take(gtk_file_chooser_get_filename(chooser));
      m3u_selected = gtk_file_chooser_get_filter(chooser) != filters.pls;
    }
    dismiss_chooser(dialog);
    if (path.empty()) return;
    std::string original = sonque_playlist_get_name(p) ? sonque_playlist_get_name(p) : "";
    Ref<GFile> chosen(g_file_new_for_path(path.c_str()));
    std::string base = take(g_file_get_basename(chosen.get()));
    // A playlist extension the name carries (in any case; ".m3u8" is m3u) says the format; without
    // one the selected filter does, and every dot of the name stays part of it.
    const size_t typed = playlist_extension_length(base);
    const bool m3u = typed ? !ends_with_nocase(base, ".pls") : m3u_selected;
    base.erase(base.size() - typed);
    Ref<GFile> parent(g_file_get_parent(chosen.get()));
    std::string folder_uri = take(g_file_get_uri(parent.get()));
    sonque_playlist_set_name(p, base.c_str());
    if (m3u)
      sonque_playlists_utils_save_playlist_m3u(p, folder_uri.c_str(), "");
    else
      sonque_playlists_utils_save_playlist_pls(p, folder_uri.c_str());
    sonque_playlist_set_name(p, original.c_str());
  });
}

gchar* sonque_playlists_utils_get_new_playlist_name(GPtrArray* playlists, const gchar* name) {
  g_return_val_if_fail(playlists != NULL, nullptr);
  std::unordered_set<std::string> taken;
  for (guint i = 0; i < playlists->len; ++i) {
    const gchar* used = sonque_playlist_get_name(SONQUE_PLAYLIST(g_ptr_array_index(playlists, i)));
    if (used) taken.insert(used);
  }
  std::string base = name ? name : _("New playlist");
  std::string candidate = base;
  for (int n = 2; taken.count(candidate) && n < G_MAXINT; ++n)
    candidate = take(g_strdup_printf(_("%s (%i)"), base.c_str(), n));
  return g_strdup(candidate.c_str());
}

SonqueStaticPlaylist* sonque_playlists_utils_static_playlist_from_smartplaylist(SonqueSmartPlaylist* sp) {
  g_return_val_if_fail(sp != NULL, nullptr);
  SonqueStaticPlaylist* playlist = sonque_static_playlist_new();
  Array medias(sonque_playlist_get_medias(SONQUE_PLAYLIST(sp)));
  sonque_playlist_add_medias(SONQUE_PLAYLIST(playlist), medias.get());
  sonque_playlist_set_name(SONQUE_PLAYLIST(playlist), sonque_playlist_get_name(SONQUE_PLAYLIST(sp)));
  return playlist;
}
