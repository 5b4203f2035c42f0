/*
 * Overrides three functions of the library class with in-memory versions: the getter hands out a
 * fresh array whose elements carry their own references, so a caller can free it while the
 * library's array stays as it was.
 */
#include "bench-library.h"

G_DEFINE_TYPE(BenchLibrary, bench_library, SONQUE_TYPE_LIBRARY)

namespace {

gpointer ref_copy(gconstpointer object, gpointer) { return g_object_ref(const_cast<gpointer>(object)); }

GPtrArray* bench_get_medias(SonqueLibrary* self) {
  GPtrArray* copy = g_ptr_array_copy(reinterpret_cast<BenchLibrary*>(self)->medias, ref_copy, nullptr);
  g_ptr_array_set_free_func(copy, g_object_unref);
  return copy;
}

void bench_add_files(SonqueLibrary*, GPtrArray*) {}

void bench_add_playlist(SonqueLibrary* self, SonqueStaticPlaylist* p) {
  // The length is all that is read, so the array's reference is dropped again right after.
  GPtrArray* medias = sonque_playlist_get_medias(SONQUE_PLAYLIST(p));
  reinterpret_cast<BenchLibrary*>(self)->playlist_size = medias->len;
  g_ptr_array_unref(medias);
}

}  // namespace

static void bench_library_init(BenchLibrary* self) {
  self->medias = g_ptr_array_new_with_free_func(g_object_unref);
}

static void bench_library_class_init(BenchLibraryClass* klass) {
  klass->parent_class.get_medias = bench_get_medias;
  klass->parent_class.add_files_to_library = bench_add_files;
  klass->parent_class.add_playlist = bench_add_playlist;
}
