// The hand-managed playlist. Single-record operations report the membership change before
// "updated"; collection operations report it after.
#include "sonque-static-playlist.h"

#include <vector>

#include "boundary.h"
#include "playlist-private.h"

// Adds, removes and clears songs in a playlist's queue and tells listeners what changed.
// class_init puts the real_ functions into the base class's method table, so calls on the base
// type arrive here; each works on the queue that Base::queue returns and reports through the Base
// emitters. Of the three flags kept here, only allow_duplicate alters what these operations do.
// Properties and plain setters share one path: set_property calls the setter, which stores the
// value and notifies. The private pointer is filled in by init, before any other function uses it.
struct _SonqueStaticPlaylistPrivate {
  gboolean read_only;
  gboolean show_badge;
  gboolean allow_duplicate;
};

// Property ids double as indexes into static_props. Id 0 is reserved by GObject, so slot 0 stays
// null and real properties start at 1.
enum { PROP_0, PROP_READ_ONLY, PROP_SHOW_BADGE, PROP_ALLOW_DUPLICATE, N_PROPS };
// Filled once in class_init, which runs before the first instance exists, so the setters can index
// it without a check.
static GParamSpec* static_props[N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE(SonqueStaticPlaylist, sonque_static_playlist, SONQUE_TYPE_PLAYLIST)

namespace Base = Sonque::PlaylistBase;

// Wraps a single record in an array because the emitters take arrays. The array is released right
// after the signal, so a listener that wants to keep it must take its own reference.
static void emit_one(SonquePlaylist* self, void (*emit)(SonquePlaylist*, GPtrArray*), SonqueMedia* m) {
  GPtrArray* one = Sonque::media_array({m});
  emit(self, one);
  g_ptr_array_unref(one);
}

static void real_add_media(SonquePlaylist* base, SonqueMedia* m) {
  auto* self = SONQUE_STATIC_PLAYLIST(base);
  Sonque::guarded("sonque_playlist_add_media", [&] {
    auto& queue = Base::queue(base);
    // With allow_duplicate off, a record already in the queue is skipped and no added signal goes
    // out; "updated" below still follows.
    if (self->priv->allow_duplicate || !queue.contains(m)) {
      queue.append(m);
      emit_one(base, Base::emit_media_added, m);
    }
  });
  Base::emit_updated(base, nullptr);
}

static void real_add_medias(SonquePlaylist* base, GPtrArray* to_add) {
  auto* self = SONQUE_STATIC_PLAYLIST(base);
  GPtrArray* added = nullptr;
  Sonque::guarded("sonque_playlist_add_medias", [&] {
    auto& queue = Base::queue(base);
    std::vector<SonqueMedia*> joined;
    for (guint i = 0; i < to_add->len; ++i) {
      auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(to_add, i));
      if (!m) continue;
      // The check runs against the live queue, after earlier records of the same batch were
      // appended, so it also catches repeats inside the batch. Adding A, A, B to an empty queue
      // with duplicates off appends and reports A, B.
      if (self->priv->allow_duplicate || !queue.contains(m)) {
        queue.append(m);
        joined.push_back(m);
      }
    }
    added = Sonque::media_array(joined);
  });
  Base::emit_updated(base, nullptr);
  // Stands in when the guarded block did not get as far as building the array, so the emitter and
  // the unref below have an array to work on. If nothing joined the queue, an empty array is
  // reported as well.
  if (!added) added = g_ptr_array_new_with_free_func(g_object_unref);
  Base::emit_media_added(base, added);
  g_ptr_array_unref(added);
}

static void real_remove_media(SonquePlaylist* base, SonqueMedia* m) {
  Sonque::guarded("sonque_playlist_remove_media", [&] {
    // Held until the signal is out: the queue's reference may have been the last one.
    g_object_ref(m);
    // Takes out one occurrence only. A queue of A, B, A becomes B, A, and a record that is not in
    // the queue gives no removed signal.
    if (Base::queue(base).remove_first(m)) emit_one(base, Base::emit_media_removed, m);
    g_object_unref(m);
  });
  Base::emit_updated(base, nullptr);
}

static void real_remove_medias(SonquePlaylist* base, GPtrArray* to_remove) {
  GPtrArray* removed = nullptr;
  Sonque::guarded("sonque_playlist_remove_medias", [&] {
    auto& queue = Base::queue(base);
    // The array's reference keeps each record alive past its removal from the queue.
    removed = g_ptr_array_new_with_free_func(g_object_unref);
    for (guint i = 0; i < to_remove->len; ++i) {
      auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(to_remove, i));
      // Tested again for each entry, so a record listed twice is removed twice only if the queue
      // holds it twice. With A, B in the queue and A, A to remove, the second A is skipped and the
      // report holds a single A.
      if (!m || !queue.contains(m)) continue;
      // The reference has to be taken before remove_first, which may drop the last other one. The
      // array releases it when it is freed after the signal.
      g_ptr_array_add(removed, g_object_ref(m));
      queue.remove_first(m);
    }
  });
  Base::emit_updated(base, nullptr);
  if (!removed) removed = g_ptr_array_new_with_free_func(g_object_unref);
  Base::emit_media_removed(base, removed);
  g_ptr_array_unref(removed);
}

// Empties the queue first, so handlers of both signals already see it empty. The removed records
// are not reported one by one.
static void real_clear(SonquePlaylist* base) {
  Base::queue(base).clear();
  Base::emit_cleared(base);
  Base::emit_updated(base, nullptr);
}

// Generates a getter and a setter for one flag; FLAG(show_badge, PROP_SHOW_BADGE) yields
// sonque_static_playlist_get_show_badge and sonque_static_playlist_set_show_badge. The setter
// notifies even when the value is unchanged. Its notify is the one listeners get, since the
// properties are installed with G_PARAM_EXPLICIT_NOTIFY and g_object_set adds none of its own.
#define FLAG(name, prop)                                                               \
  gboolean sonque_static_playlist_get_##name(SonqueStaticPlaylist* self) {             \
    g_return_val_if_fail(self != NULL, FALSE);                                         \
    return self->priv->name;                                                           \
  }                                                                                    \
  void sonque_static_playlist_set_##name(SonqueStaticPlaylist* self, gboolean value) { \
    g_return_if_fail(self != NULL);                                                    \
    self->priv->name = value;                                                          \
    g_object_notify_by_pspec(G_OBJECT(self), static_props[prop]);                      \
  }
FLAG(read_only, PROP_READ_ONLY)
FLAG(show_badge, PROP_SHOW_BADGE)
FLAG(allow_duplicate, PROP_ALLOW_DUPLICATE)
#undef FLAG

SonqueStaticPlaylist* sonque_static_playlist_construct(GType object_type) {
  return static_cast<SonqueStaticPlaylist*>(g_object_new(object_type, nullptr));
}
SonqueStaticPlaylist* sonque_static_playlist_new(void) {
  return sonque_static_playlist_construct(SONQUE_TYPE_STATIC_PLAYLIST);
}
SonqueStaticPlaylist* sonque_static_playlist_construct_with_info(GType object_type, gint rowid,
                                                                 const gchar* name) {
  // Checked before the object is created, so a NULL name returns nullptr with nothing to release.
  g_return_val_if_fail(name != NULL, nullptr);
  SonqueStaticPlaylist* self = sonque_static_playlist_construct(object_type);
  sonque_playlist_set_rowid(SONQUE_PLAYLIST(self), rowid);
  sonque_playlist_set_name(SONQUE_PLAYLIST(self), name);
  return self;
}
SonqueStaticPlaylist* sonque_static_playlist_new_with_info(gint rowid, const gchar* name) {
  return sonque_static_playlist_construct_with_info(SONQUE_TYPE_STATIC_PLAYLIST, rowid, name);
}

static void sonque_static_playlist_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = SONQUE_STATIC_PLAYLIST(object);
  switch (id) {
    case PROP_READ_ONLY:
      g_value_set_boolean(value, self->priv->read_only);
      break;
    case PROP_SHOW_BADGE:
      g_value_set_boolean(value, self->priv->show_badge);
      break;
    case PROP_ALLOW_DUPLICATE:
      g_value_set_boolean(value, self->priv->allow_duplicate);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_static_playlist_set_property(GObject* object, guint id, const GValue* value,
                                                GParamSpec* pspec) {
  auto* self = SONQUE_STATIC_PLAYLIST(object);
  switch (id) {
    case PROP_READ_ONLY:
      // Goes through the public setter so that g_object_set and a direct call store and notify in
      // the same way.
      sonque_static_playlist_set_read_only(self, g_value_get_boolean(value));
      break;
    case PROP_SHOW_BADGE:
      sonque_static_playlist_set_show_badge(self, g_value_get_boolean(value));
      break;
    case PROP_ALLOW_DUPLICATE:
      sonque_static_playlist_set_allow_duplicate(self, g_value_get_boolean(value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_static_playlist_init(SonqueStaticPlaylist* self) {
  self->priv = static_cast<SonqueStaticPlaylistPrivate*>(sonque_static_playlist_get_instance_private(self));
  SONQUE_PLAYLIST(self)->icon = g_themed_icon_new("playlist");
}

static void sonque_static_playlist_class_init(SonqueStaticPlaylistClass* klass) {
  SonquePlaylistClass* playlist_class = SONQUE_PLAYLIST_CLASS(klass);
  playlist_class->add_media = real_add_media;
  playlist_class->add_medias = real_add_medias;
  playlist_class->remove_media = real_remove_media;
  playlist_class->remove_medias = real_remove_medias;
  playlist_class->clear = real_clear;

  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_static_playlist_get_property;
  object_class->set_property = sonque_static_playlist_set_property;
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  // The FALSE defaults match the zeroed private data GObject hands out, so init need not set the
  // flags. The names are literals, as G_PARAM_STATIC_STRINGS requires: GObject keeps the pointers
  // without copying.
  static_props[PROP_READ_ONLY] = g_param_spec_boolean("read-only", "read-only", "read-only", FALSE, rw);
  static_props[PROP_SHOW_BADGE] = g_param_spec_boolean("show-badge", "show-badge", "show-badge", FALSE, rw);
  static_props[PROP_ALLOW_DUPLICATE] =
      g_param_spec_boolean("allow-duplicate", "allow-duplicate", "allow-duplicate", FALSE, rw);
  g_object_class_install_properties(object_class, N_PROPS, static_props);
}
