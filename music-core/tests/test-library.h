#pragma once
// A small in-memory library back-end for the tests, and helpers to build records and collections.
#include <functional>
#include <string>
#include <vector>

#include "sonque-core.h"

G_BEGIN_DECLS
#define TEST_TYPE_LIBRARY (test_library_get_type())
G_DECLARE_FINAL_TYPE(TestLibrary, test_library, TEST, LIBRARY, SonqueLibrary)
G_END_DECLS

namespace SonqueTest {

TestLibrary* new_library();
// Adds the records and emits "media-added" with them.
void add(TestLibrary* library, const std::vector<SonqueMedia*>& medias);
// Emits "media-updated" with the records.
void update(TestLibrary* library, const std::vector<SonqueMedia*>& medias);
// Drops the records and emits "media-removed" with them.
void remove(TestLibrary* library, const std::vector<SonqueMedia*>& medias);
// The texts that reached search_medias, in order. (add_medias keeps the records.)
const std::vector<std::string>& searches(TestLibrary* library);
// The URIs that reached add_files_to_library, in order. (add_playlist keeps the playlist.)
const std::vector<std::string>& files_added(TestLibrary* library);
// The library keeps static playlists for the playlist-count operations.
void add_playlist(TestLibrary* library, SonqueStaticPlaylist* playlist);

SonqueMedia* media(const std::string& name);
// The contents of a string the caller owns (NULL reads as ""), which is freed.
std::string owned(gchar* text);
// A borrowed-element array (no free function) over `medias`.
GPtrArray* array(const std::vector<SonqueMedia*>& medias);
std::vector<SonqueMedia*> items(GPtrArray* array);

// Runs the thread's main context until `done()` holds; false after a time-out.
bool run_until(const std::function<bool()>& done, unsigned timeout_ms = 20000);

}  // namespace SonqueTest
