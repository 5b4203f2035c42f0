/*
 * Keeps a library's records and playlists in memory as arrays of referenced objects, and logs
 * search texts and file URIs in two string vectors. Class init fills the SonqueLibrary virtual
 * slots, so code under test reaches this state through the parent type, while the SonqueTest
 * functions read and change the fields directly. The add, update and remove helpers also emit the
 * media signals, which the virtual add_medias does not, so a test decides when listeners hear of a
 * change.
 */
#include "test-library.h"

#include <algorithm>

#include "tests/support/main-loop.h"

struct _TestLibrary {
  SonqueLibrary parent_instance;
  GPtrArray* medias;
  GPtrArray* playlists;
  // Held by pointer because GObject hands out zeroed memory and runs no C++ constructors; init
  // creates the vectors and finalize deletes them.
  std::vector<std::string>* searches;
  std::vector<std::string>* files_added;
};

G_DEFINE_TYPE(TestLibrary, test_library, SONQUE_TYPE_LIBRARY)

static gpointer ref_copy(gconstpointer object, gpointer) {
  return g_object_ref(const_cast<gpointer>(object));
}
static GPtrArray* copy_of(GPtrArray* a) { return g_ptr_array_copy(a, ref_copy, nullptr); }

static GPtrArray* test_get_medias(SonqueLibrary* self) {
  GPtrArray* copy = copy_of(TEST_LIBRARY(self)->medias);
  // The copy holds one reference per element, given back when the caller drops the array.
  g_ptr_array_set_free_func(copy, g_object_unref);
  return copy;
}
static GPtrArray* test_get_playlists(SonqueLibrary* self) {
  GPtrArray* copy = copy_of(TEST_LIBRARY(self)->playlists);
  g_ptr_array_set_free_func(copy, g_object_unref);
  return copy;
}
// Matches on the title alone and returns the first hit with a new reference for the caller to
// release. g_strcmp0 counts two NULLs as equal, so an untitled probe finds the first untitled
// record.
static SonqueMedia* test_find_media(SonqueLibrary* self, SonqueMedia* probe) {
  GPtrArray* medias = TEST_LIBRARY(self)->medias;
  for (guint i = 0; i < medias->len; ++i) {
    auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(medias, i));
    if (g_strcmp0(sonque_media_get_title(m), sonque_media_get_title(probe)) == 0)
      return static_cast<SonqueMedia*>(g_object_ref(m));
  }
  return nullptr;
}

static void test_add_medias(SonqueLibrary* self, GPtrArray* medias) {
  for (guint i = 0; i < medias->len; ++i)
    g_ptr_array_add(TEST_LIBRARY(self)->medias, g_object_ref(g_ptr_array_index(medias, i)));
}
static void test_search_medias(SonqueLibrary* self, const gchar* search) {
  // NULL is logged as "", because a std::string cannot be built from a null pointer.
  TEST_LIBRARY(self)->searches->push_back(search ? search : "");
}

static void test_add_files_to_library(SonqueLibrary* self, GPtrArray* uris) {
  for (guint i = 0; i < uris->len; ++i)
    TEST_LIBRARY(self)->files_added->push_back(static_cast<const char*>(g_ptr_array_index(uris, i)));
}
static void test_add_playlist(SonqueLibrary* self, SonqueStaticPlaylist* p) {
  g_ptr_array_add(TEST_LIBRARY(self)->playlists, g_object_ref(p));
}

static void test_library_finalize(GObject* object) {
  auto* self = TEST_LIBRARY(object);
  g_ptr_array_unref(self->medias);
  g_ptr_array_unref(self->playlists);
  delete self->searches;
  delete self->files_added;
  // Chained last, since the parent's finalize ends the life of the instance whose fields are read
  // above.
  G_OBJECT_CLASS(test_library_parent_class)->finalize(object);
}
static void test_library_init(TestLibrary* self) {
  self->medias = g_ptr_array_new_with_free_func(g_object_unref);
  self->playlists = g_ptr_array_new_with_free_func(g_object_unref);
  self->searches = new std::vector<std::string>;
  self->files_added = new std::vector<std::string>;
}
static void test_library_class_init(TestLibraryClass* klass) {
  auto* library_class = SONQUE_LIBRARY_CLASS(klass);
  library_class->get_medias = test_get_medias;
  library_class->get_playlists = test_get_playlists;
  library_class->find_media = test_find_media;
  library_class->add_medias = test_add_medias;
  library_class->search_medias = test_search_medias;
  library_class->add_files_to_library = test_add_files_to_library;
  library_class->add_playlist = test_add_playlist;
  G_OBJECT_CLASS(klass)->finalize = test_library_finalize;
}

namespace SonqueTest {

TestLibrary* new_library() { return TEST_LIBRARY(sonque_library_construct(TEST_TYPE_LIBRARY)); }

void add(TestLibrary* library, const std::vector<SonqueMedia*>& medias) {
  // The records are stored before the signal goes out, so a handler that queries the library
  // already finds them.
  for (SonqueMedia* m : medias) g_ptr_array_add(library->medias, g_object_ref(m));
  GPtrArray* a = array(medias);
  g_signal_emit_by_name(library, "media-added", a);
  g_ptr_array_unref(a);
}

// Leaves the stored array alone: the caller changes the records first, then announces them here.
void update(TestLibrary* library, const std::vector<SonqueMedia*>& medias) {
  GPtrArray* a = array(medias);
  g_signal_emit_by_name(library, "media-updated", a);
  g_ptr_array_unref(a);
}

void remove(TestLibrary* library, const std::vector<SonqueMedia*>& medias) {
  GPtrArray* a = g_ptr_array_new_with_free_func(g_object_unref);
  for (SonqueMedia* m : medias) {
    // This reference must be taken before the removal below, which may drop the last other one;
    // the handlers then still get live objects.
    g_ptr_array_add(a, g_object_ref(m));
    g_ptr_array_remove(library->medias, m);
  }
  g_signal_emit_by_name(library, "media-removed", a);
  g_ptr_array_unref(a);
}

// A reference to the live vector: it grows with later searches and dangles once the library is
// finalized.
const std::vector<std::string>& searches(TestLibrary* library) { return *library->searches; }
const std::vector<std::string>& files_added(TestLibrary* library) { return *library->files_added; }

void add_playlist(TestLibrary* library, SonqueStaticPlaylist* playlist) {
  g_ptr_array_add(library->playlists, g_object_ref(playlist));
}

SonqueMedia* media(const std::string& name) {
  std::string uri = "file:///music/" + name + ".ogg";
  SonqueMedia* m = sonque_media_new(uri.c_str());
  sonque_media_set_title(m, name.c_str());
  return m;
}

std::string owned(gchar* text) {
  // The text is copied before it is freed; g_free accepts NULL.
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

GPtrArray* array(const std::vector<SonqueMedia*>& medias) {
  GPtrArray* a = g_ptr_array_new();
  for (SonqueMedia* m : medias) g_ptr_array_add(a, m);
  return a;
}

// A null array gives an empty vector. The pointers are borrowed, so the array or another owner
// must outlive their use.
std::vector<SonqueMedia*> items(GPtrArray* a) {
  std::vector<SonqueMedia*> out;
  for (guint i = 0; a && i < a->len; ++i) out.push_back(static_cast<SonqueMedia*>(g_ptr_array_index(a, i)));
  return out;
}

bool run_until(const std::function<bool()>& done, unsigned timeout_ms) {
  return Halcyra::Test::run_until(done, timeout_ms);
}

}  // namespace SonqueTest
