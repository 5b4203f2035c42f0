// The abstract library: dispatchers over the back-end's slots, the defaults that name a missing
// implementation, the two operations built on the slots, and the change signals.
#include "sonque-library.h"

#include <initializer_list>

#include "sonque-media.h"
#include "sonque-smart-playlist.h"
#include "sonque-static-playlist.h"

// Each exported call is a thin dispatcher: it checks self, then calls through the class slot of
// the instance's real type. sonque_library_class_init first puts a reporting default in every
// slot, and a subclass replaces slots in its own class_init, so a forgotten override logs a
// critical and returns the fallback instead of jumping through a null pointer. The type is
// abstract, so just a subclass can be instantiated. The two helpers below the dispatchers call
// them rather than the slots, and so work with whatever back-end is behind the instance.
G_DEFINE_ABSTRACT_TYPE(SonqueLibrary, sonque_library, G_TYPE_OBJECT)

#define NOT_IMPLEMENTED(self, name)                                                    \
  g_critical("Type `%s' does not implement abstract method `sonque_library_" name "'", \
             G_OBJECT_TYPE_NAME(self))

// Each operation: a default that reports the missing override, and the exported dispatcher.
#define OPERATION(ret, fallback, name, params, args)  \
  static ret missing_##name params {                  \
    NOT_IMPLEMENTED(self, #name);                     \
    return fallback;                                  \
  }                                                   \
  ret sonque_library_##name params {                  \
    g_return_val_if_fail(self != NULL, fallback);     \
    return SONQUE_LIBRARY_GET_CLASS(self)->name args; \
  }
#define OPERATION_VOID(name, params, args)                            \
  static void missing_##name params { NOT_IMPLEMENTED(self, #name); } \
  void sonque_library_##name params {                                 \
    g_return_if_fail(self != NULL);                                   \
    SONQUE_LIBRARY_GET_CLASS(self)->name args;                        \
  }

// The defaults ignore their arguments: they only report the missing override.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
OPERATION_VOID(initialize_library, (SonqueLibrary * self), (self))
OPERATION_VOID(add_files_to_library, (SonqueLibrary * self, GPtrArray* uris), (self, uris))
OPERATION(GPtrArray*, nullptr, get_medias, (SonqueLibrary * self), (self))
OPERATION(GPtrArray*, nullptr, get_playlists, (SonqueLibrary * self), (self))
OPERATION(GPtrArray*, nullptr, get_smart_playlists, (SonqueLibrary * self), (self))
OPERATION_VOID(search_medias, (SonqueLibrary * self, const gchar* search), (self, search))
OPERATION(GPtrArray*, nullptr, get_search_result, (SonqueLibrary * self), (self))
OPERATION_VOID(add_media, (SonqueLibrary * self, SonqueMedia* s), (self, s))
OPERATION_VOID(add_medias, (SonqueLibrary * self, GPtrArray* new_media), (self, new_media))
OPERATION(SonqueMedia*, nullptr, find_media, (SonqueLibrary * self, SonqueMedia* to_find), (self, to_find))
OPERATION(SonqueMedia*, nullptr, media_from_file, (SonqueLibrary * self, GFile* file), (self, file))
OPERATION(SonqueMedia*, nullptr, media_from_uri, (SonqueLibrary * self, const gchar* uri), (self, uri))
OPERATION(SonqueMedia*, nullptr, media_from_id, (SonqueLibrary * self, gint64 id), (self, id))
OPERATION(GPtrArray*, nullptr, medias_from_uris, (SonqueLibrary * self, GPtrArray* uris), (self, uris))
OPERATION(GPtrArray*, nullptr, medias_from_ids, (SonqueLibrary * self, GArray* ids), (self, ids))
OPERATION_VOID(update_media, (SonqueLibrary * self, SonqueMedia* s), (self, s))
OPERATION_VOID(update_medias, (SonqueLibrary * self, GPtrArray* updates), (self, updates))
OPERATION_VOID(remove_media, (SonqueLibrary * self, SonqueMedia* s), (self, s))
OPERATION_VOID(remove_medias, (SonqueLibrary * self, GPtrArray* to_remove), (self, to_remove))
OPERATION(gboolean, FALSE, support_smart_playlists, (SonqueLibrary * self), (self))
OPERATION_VOID(add_smart_playlist, (SonqueLibrary * self, SonqueSmartPlaylist* p), (self, p))
OPERATION_VOID(remove_smart_playlist, (SonqueLibrary * self, SonqueSmartPlaylist* p), (self, p))
OPERATION(SonqueSmartPlaylist*, nullptr, smart_playlist_from_id, (SonqueLibrary * self, gint64 id),
          (self, id))
OPERATION(SonqueSmartPlaylist*, nullptr, smart_playlist_from_name, (SonqueLibrary * self, const gchar* name),
          (self, name))
OPERATION(gboolean, FALSE, support_playlists, (SonqueLibrary * self), (self))
OPERATION_VOID(add_playlist, (SonqueLibrary * self, SonqueStaticPlaylist* p), (self, p))
OPERATION_VOID(remove_playlist, (SonqueLibrary * self, SonqueStaticPlaylist* p), (self, p))
OPERATION(SonqueStaticPlaylist*, nullptr, playlist_from_id, (SonqueLibrary * self, gint64 id), (self, id))
OPERATION(SonqueStaticPlaylist*, nullptr, playlist_from_name, (SonqueLibrary * self, const gchar* name),
          (self, name))
OPERATION(gboolean, FALSE, start_file_operations, (SonqueLibrary * self, const gchar* message),
          (self, message))
OPERATION(gboolean, FALSE, doing_file_operations, (SonqueLibrary * self), (self))
OPERATION_VOID(finish_file_operations, (SonqueLibrary * self), (self))

#pragma GCC diagnostic pop
#undef OPERATION
#undef OPERATION_VOID

gint sonque_library_playlist_count_without_read_only(SonqueLibrary* self) {
  // The count is taken afresh from the playlists of the back-end on each call; nothing is cached.
  // A null self logs a critical and counts as zero.
  g_return_val_if_fail(self != NULL, 0);
  GPtrArray* playlists = sonque_library_get_playlists(self);
  // Null is a possible answer here, for instance the fallback of the missing-override default, and
  // must be caught before len is read.
  if (!playlists) return 0;
  gint count = 0;
  for (guint i = 0; i < playlists->len; ++i) {
    auto* p = static_cast<SonqueStaticPlaylist*>(g_ptr_array_index(playlists, i));
    // Null entries are skipped, so they count neither as read-only nor as writable. With three
    // playlists of which one is read-only, the result is 2.
    if (p && !sonque_static_playlist_get_read_only(p)) ++count;
  }
  // get_playlists hands over a reference on the array, so an override has to return one that the
  // caller may drop. Returning an internal array without an extra reference would free it under
  // the back-end.
  g_ptr_array_unref(playlists);
  return count;
}

// Sorts the probes into two lists by asking find_media about each one; what counts as a match is
// decided by the back-end, not here. Both output arrays are appended to, so earlier content stays.
// For probes A, NULL and B, where just A matches a record with row id 7, found gains 7 and
// not_found gains B.
void sonque_library_media_from_name(SonqueLibrary* self, GPtrArray* tests, GArray* found,
                                    GPtrArray* not_found) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(tests != NULL);
  g_return_if_fail(found != NULL);
  g_return_if_fail(not_found != NULL);
  for (guint i = 0; i < tests->len; ++i) {
    auto* probe = static_cast<SonqueMedia*>(g_ptr_array_index(tests, i));
    // A null probe ends up in neither list, so the two results together can be shorter than tests.
    if (!probe) continue;
    SonqueMedia* match = sonque_library_find_media(self, probe);
    if (match) {
      gint64 id = sonque_media_get_rowid(match);
      // g_array_append_val copies as many bytes as the array's element size from the address of
      // id, so found must have been created for gint64 elements. It takes an address, which is why
      // the id sits in a local variable.
      g_array_append_val(found, id);
      // find_media returns an owned reference. The id is already read out, so the record can be
      // let go.
      g_object_unref(match);
    } else {
      // not_found receives its own reference on the probe, independent of the one held by tests.
      // The array needs g_object_unref as its free function, or its owner must release the
      // entries.
      g_ptr_array_add(not_found, g_object_ref(probe));
    }
  }
}

SonqueLibrary* sonque_library_construct(GType object_type) {
  // object_type must be a concrete subclass, since GObject refuses to instantiate an abstract
  // type. No properties are passed, and initialize_library is not called here.
  return static_cast<SonqueLibrary*>(g_object_new(object_type, nullptr));
}

static void sonque_library_init(SonqueLibrary*) {}

// Runs once, before the class_init of a subclass, which starts from a copy of this class
// structure. That order lets the subclass override selected slots and keep the reporting defaults
// in the rest.
static void sonque_library_class_init(SonqueLibraryClass* klass) {
#define SLOT(name) klass->name = missing_##name;
  // A new operation needs a line here as well as its OPERATION line above; without it the slot
  // stays null and the dispatcher would call through a null pointer.
  SLOT(initialize_library)
  SLOT(add_files_to_library)
  SLOT(get_medias)
  SLOT(get_playlists)
  SLOT(get_smart_playlists)
  SLOT(search_medias)
  SLOT(get_search_result)
  SLOT(add_media)
  SLOT(add_medias)
  SLOT(find_media)
  SLOT(media_from_file)
  SLOT(media_from_uri)
  SLOT(media_from_id)
  SLOT(medias_from_uris)
  SLOT(medias_from_ids)
  SLOT(update_media)
  SLOT(update_medias)
  SLOT(remove_media)
  SLOT(remove_medias)
  SLOT(support_smart_playlists)
  SLOT(add_smart_playlist)
  SLOT(remove_smart_playlist)
  SLOT(smart_playlist_from_id)
  SLOT(smart_playlist_from_name)
  SLOT(support_playlists)
  SLOT(add_playlist)
  SLOT(remove_playlist)
  SLOT(playlist_from_id)
  SLOT(playlist_from_name)
  SLOT(start_file_operations)
  SLOT(doing_file_operations)
  SLOT(finish_file_operations)
#undef SLOT

  const GType type = G_TYPE_FROM_CLASS(klass);
  // Signals are registered on the abstract type, so instances of its subclasses inherit them. The
  // class offset of 0 means there is no default handler in the class structure.
  for (const char* name : {"file-operations-started", "file-operations-done"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // The boxed type for pointer arrays is copied by taking a reference, so the handlers of one
  // emission see the same array, and a handler that changes it changes it for the others. The
  // element type is not checked.
  for (const char* name : {"media-added", "media-updated", "media-removed", "media-imported"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
                 G_TYPE_PTR_ARRAY);
  g_signal_new("search-finished", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // These carry the playlist itself as an object argument; the emission holds a reference on it
  // while the handlers run.
  for (const char* name : {"playlist-added", "playlist-name-updated", "playlist-removed"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
                 SONQUE_TYPE_STATIC_PLAYLIST);
  for (const char* name : {"smartplaylist-added", "smartplaylist-name-updated", "smartplaylist-removed"})
    g_signal_new(name, type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
                 SONQUE_TYPE_SMART_PLAYLIST);
}
