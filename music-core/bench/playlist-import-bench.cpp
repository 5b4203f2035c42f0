// Import of a pls playlist into a library: reading the file and building the playlist from the
// library's records. Run at 10,000 entries against 100,000 records and at a tenth of both: a linear
// import takes about ten times as long at the larger size, a quadratic one about a hundred times.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench-library.h"
#include "common/bench/bench.h"
#include "sonque-core.h"

namespace {

// A library of `records` tracks below `folder`, and a pls playlist in it naming every tenth.
struct Setup {
  BenchLibrary* library;
  std::string pls;
  guint entries;
};

Setup make(const std::string& folder, guint records) {
  auto* library = static_cast<BenchLibrary*>(g_object_new(bench_library_get_type(), nullptr));
  SonqueStaticPlaylist* p = sonque_static_playlist_new();
  std::string name = "list-" + std::to_string(records);
  sonque_playlist_set_name(SONQUE_PLAYLIST(p), name.c_str());
  for (guint i = 0; i < records; ++i) {
    std::string path = folder + "/Artist " + std::to_string(i % 97) + "/Track " + std::to_string(i) + ".ogg";
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    SonqueMedia* m = sonque_media_new(uri);
    g_free(uri);
    g_ptr_array_add(library->medias, m);
    if (i % 10 == 0) sonque_playlist_add_media(SONQUE_PLAYLIST(p), m);
  }
  gchar* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!sonque_playlists_utils_save_playlist_pls(SONQUE_PLAYLIST(p), folder_uri)) g_error("cannot write");
  g_free(folder_uri);
  g_object_unref(p);
  return {library, folder + "/" + name + ".pls", records / 10};
}

double import_once(const Setup& s) {
  return Halcyra::Bench::time_call([&] {
    GPtrArray* references = g_ptr_array_new_with_free_func(g_free);
    gchar* title = g_strdup("");
    gchar* uri = g_filename_to_uri(s.pls.c_str(), nullptr, nullptr);
    sonque_playlists_utils_parse_paths_from_pls(uri, references, &title);
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                              reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
    g_hash_table_insert(table, title, references);
    sonque_playlists_utils_import_from_playlist_file_info(table, SONQUE_LIBRARY(s.library));
    if (s.library->playlist_size != s.entries)
      g_error("imported %u of %u", s.library->playlist_size, s.entries);
    g_hash_table_unref(table);
    g_free(uri);
  });
}

}  // namespace

int main() {
  gchar* folder = g_dir_make_tmp("sonque-import-XXXXXX", nullptr);
  Setup large = make(folder, 100000);
  Setup small = make(folder, 10000);
  auto pair = Halcyra::Bench::interleave(
      5, [&] { return import_once(large); }, [&] { return import_once(small); });
  Halcyra::Bench::report({"import a pls playlist into a library",
                          "10,000 entries, 100,000 records",
                          "in-process",
                          pair.ours,
                          "",
                          {},
                          ""});
  Halcyra::Bench::report({"import a pls playlist into a library",
                          "1,000 entries, 10,000 records",
                          "in-process",
                          pair.peer,
                          "",
                          {},
                          ""});
  std::printf("ratio of medians (10x the input): %.1f\n", pair.ours.median / pair.peer.median);
  g_object_unref(large.library);
  g_object_unref(small.library);
  g_remove(large.pls.c_str());
  g_remove(small.pls.c_str());
  g_rmdir(folder);
  g_free(folder);
  return 0;
}
