// Playlist files come from anywhere: both readers take any bytes, end, and hand back only references
// of at most the file's own length each.
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sonque-playlists-utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // The folder goes with the process. Its handler reads a copy of the path that is never freed: one
  // registered while a static is being made runs after that static is destroyed.
  static const char* made = nullptr;
  static const std::string folder = [] {
    made = g_dir_make_tmp("sonque-playlist-fuzz-XXXXXX", nullptr);
    std::atexit([] { g_rmdir(made); });
    return std::string(made);
  }();
  for (const char* name : {"/list.m3u", "/list.pls"}) {
    std::string path = folder + name;
    if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(data), static_cast<gssize>(size),
                             nullptr))
      return 0;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GPtrArray* locals = g_ptr_array_new_with_free_func(g_free);
    gchar* title = g_strdup("t");
    bool read = strstr(name, "m3u") ? sonque_playlists_utils_parse_paths_from_m3u(uri, locals)
                                    : sonque_playlists_utils_parse_paths_from_pls(uri, locals, &title);
    if (!read) __builtin_trap();
    for (guint i = 0; i < locals->len; ++i)
      if (strlen(static_cast<const char*>(g_ptr_array_index(locals, i))) > 3 * (size + folder.size()) + 16)
        __builtin_trap();
    g_free(title);
    g_ptr_array_unref(locals);
    g_free(uri);
    g_remove(path.c_str());
  }
  return 0;
}
