// The abstract playlist: its queue, name and row identity, and the dispatch of the content operations.
#include <new>

#include "boundary.h"
#include "playlist-private.h"

// Keeps a playlist's queue of medias, name and row id, and offers them through functions,
// properties and signals. Most public functions check their arguments and call a class slot:
// reading and replacing the medias or the name have working defaults, while the adding, removing
// and clearing slots just log a critical until a subclass fills them. Subclasses reach the queue
// and emit signals through the PlaylistBase functions. The private struct holds a C++ object, so
// it is constructed in init and destroyed by hand in finalize.
struct _SonquePlaylistPrivate {
  Sonque::MediaQueue queue;
  gint64 rowid = 0;
  // Owned, and freed with g_free by real_set_name and finalize, so it must be a GLib allocation.
  gchar* name = nullptr;
};

enum { PROP_0, PROP_MEDIAS, PROP_ROWID, PROP_NAME, N_PROPS };
static GParamSpec* playlist_props[N_PROPS];

enum {
  SIGNAL_REQUEST_PLAY,
  SIGNAL_MEDIA_ADDED,
  SIGNAL_MEDIA_REMOVED,
  SIGNAL_UPDATED,
  SIGNAL_CLEARED,
  N_SIGNALS
};
// Filled in by class_init, which runs before an instance exists, so the emitters can use the ids
// unchecked.
static guint playlist_signals[N_SIGNALS];

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(SonquePlaylist, sonque_playlist, G_TYPE_OBJECT)

namespace Sonque::PlaylistBase {
// A reference into the private struct, valid until finalize. Access through it emits no playlist
// signal, so the caller sends the fitting one itself.
MediaQueue& queue(SonquePlaylist* self) { return self->priv->queue; }
void emit_media_added(SonquePlaylist* self, GPtrArray* medias) {
  g_signal_emit(self, playlist_signals[SIGNAL_MEDIA_ADDED], 0, medias);
}
void emit_media_removed(SonquePlaylist* self, GPtrArray* medias) {
  g_signal_emit(self, playlist_signals[SIGNAL_MEDIA_REMOVED], 0, medias);
}
void emit_updated(SonquePlaylist* self, const char* old_name) {
  g_signal_emit(self, playlist_signals[SIGNAL_UPDATED], 0, old_name);
}
void emit_cleared(SonquePlaylist* self) { g_signal_emit(self, playlist_signals[SIGNAL_CLEARED], 0); }
}  // namespace Sonque::PlaylistBase

#define NOT_IMPLEMENTED(self, name)                                                     \
  g_critical("Type `%s' does not implement abstract method `sonque_playlist_" name "'", \
             G_OBJECT_TYPE_NAME(self))

static void missing_add_media(SonquePlaylist* self, SonqueMedia*) { NOT_IMPLEMENTED(self, "add_media"); }
static void missing_add_medias(SonquePlaylist* self, GPtrArray*) { NOT_IMPLEMENTED(self, "add_medias"); }
static void missing_remove_media(SonquePlaylist* self, SonqueMedia*) {
  NOT_IMPLEMENTED(self, "remove_media");
}
static void missing_remove_medias(SonquePlaylist* self, GPtrArray*) {
  NOT_IMPLEMENTED(self, "remove_medias");
}
static void missing_clear(SonquePlaylist* self) { NOT_IMPLEMENTED(self, "clear"); }

// The caller owns the returned array reference and must release it or hand it on.
static GPtrArray* real_get_medias(SonquePlaylist* self) {
  return Sonque::guarded<GPtrArray*>("sonque_playlist_get_medias", nullptr,
                                     [&] { return self->priv->queue.to_array(); });
}
// Announces the new contents by notify::medias, not by media-added or media-removed, and does so
// even when nothing changed.
static void real_set_medias(SonquePlaylist* self, GPtrArray* value) {
  Sonque::guarded("sonque_playlist_set_medias", [&] { self->priv->queue.assign(value); });
  g_object_notify_by_pspec(G_OBJECT(self), playlist_props[PROP_MEDIAS]);
}
// Lends the internal string; the next real_set_name frees it, so copy it if the name may change
// meanwhile.
static const gchar* real_get_name(SonquePlaylist* self) { return self->priv->name; }
static void real_set_name(SonquePlaylist* self, const gchar* value) {
  // The old string is freed after the copy and the signal, so value may be the current name itself
  // and handlers can still read old. Renaming "Rock" to "Jazz" emits updated with "Rock" while
  // get_name already returns "Jazz".
  gchar* old = self->priv->name;
  self->priv->name = g_strdup(value);
  Sonque::PlaylistBase::emit_updated(self, old);
  g_free(old);
  g_object_notify_by_pspec(G_OBJECT(self), playlist_props[PROP_NAME]);
}

void sonque_playlist_add_media(SonquePlaylist* self, SonqueMedia* m) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(m != NULL);
  // The slot is called unchecked: class_init gives it a default, and a subclass must not set it to
  // null.
  SONQUE_PLAYLIST_GET_CLASS(self)->add_media(self, m);
}
void sonque_playlist_add_medias(SonquePlaylist* self, GPtrArray* to_add) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(to_add != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->add_medias(self, to_add);
}
void sonque_playlist_remove_media(SonquePlaylist* self, SonqueMedia* m) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(m != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->remove_media(self, m);
}
void sonque_playlist_remove_medias(SonquePlaylist* self, GPtrArray* to_remove) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(to_remove != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->remove_medias(self, to_remove);
}
void sonque_playlist_clear(SonquePlaylist* self) {
  g_return_if_fail(self != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->clear(self);
}
GPtrArray* sonque_playlist_get_medias(SonquePlaylist* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return SONQUE_PLAYLIST_GET_CLASS(self)->get_medias(self);
}
void sonque_playlist_set_medias(SonquePlaylist* self, GPtrArray* value) {
  g_return_if_fail(self != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->set_medias(self, value);
}
gboolean sonque_playlist_is_empty(SonquePlaylist* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  // Asks the base queue directly, so a subclass that overrides get_medias does not alter the
  // answer.
  return self->priv->queue.size() < 1;
}
gint64 sonque_playlist_get_rowid(SonquePlaylist* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->rowid;
}
void sonque_playlist_set_rowid(SonquePlaylist* self, gint64 value) {
  g_return_if_fail(self != NULL);
  self->priv->rowid = value;
  g_object_notify_by_pspec(G_OBJECT(self), playlist_props[PROP_ROWID]);
}
const gchar* sonque_playlist_get_name(SonquePlaylist* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return SONQUE_PLAYLIST_GET_CLASS(self)->get_name(self);
}
void sonque_playlist_set_name(SonquePlaylist* self, const gchar* value) {
  g_return_if_fail(self != NULL);
  // A null name is refused with a critical log and the old one stays, also for writes through the
  // name property.
  g_return_if_fail(value != NULL);
  SONQUE_PLAYLIST_GET_CLASS(self)->set_name(self, value);
}

// For subclasses, which pass their own type; the abstract SonquePlaylist type itself cannot be
// instantiated.
SonquePlaylist* sonque_playlist_construct(GType object_type) {
  return static_cast<SonquePlaylist*>(g_object_new(object_type, nullptr));
}

static void sonque_playlist_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  SonquePlaylist* self = SONQUE_PLAYLIST(object);
  switch (id) {
    case PROP_MEDIAS:
      // Takes over the reference get_medias returned; g_value_set_boxed would add another and leak
      // this one.
      g_value_take_boxed(value, sonque_playlist_get_medias(self));
      break;
    case PROP_ROWID:
      g_value_set_int64(value, sonque_playlist_get_rowid(self));
      break;
    case PROP_NAME:
      g_value_set_string(value, sonque_playlist_get_name(self));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_playlist_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  SonquePlaylist* self = SONQUE_PLAYLIST(object);
  switch (id) {
    case PROP_MEDIAS:
      sonque_playlist_set_medias(self, static_cast<GPtrArray*>(g_value_get_boxed(value)));
      break;
    case PROP_ROWID:
      sonque_playlist_set_rowid(self, g_value_get_int64(value));
      break;
    case PROP_NAME:
      sonque_playlist_set_name(self, g_value_get_string(value));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_playlist_init(SonquePlaylist* self) {
  self->priv = static_cast<SonquePlaylistPrivate*>(sonque_playlist_get_instance_private(self));
  // GLib hands out zeroed raw memory, so the queue's constructor has to run in place before the
  // first use.
  new (self->priv) SonquePlaylistPrivate();
  self->priv->name = g_strdup("");
}

// May run more than once, and methods can still be called afterwards, so the name and the private
// struct are left for finalize.
static void sonque_playlist_dispose(GObject* object) {
  SonquePlaylist* self = SONQUE_PLAYLIST(object);
  self->priv->queue.clear();
  g_clear_object(&self->icon);
  G_OBJECT_CLASS(sonque_playlist_parent_class)->dispose(object);
}

static void sonque_playlist_finalize(GObject* object) {
  SonquePlaylist* self = SONQUE_PLAYLIST(object);
  g_free(self->priv->name);
  // Runs the queue's destructor, which GLib would not do. The name is a plain pointer this does
  // not free, hence the g_free before it.
  self->priv->~SonquePlaylistPrivate();
  G_OBJECT_CLASS(sonque_playlist_parent_class)->finalize(object);
}

static void sonque_playlist_class_init(SonquePlaylistClass* klass) {
  klass->add_media = missing_add_media;
  klass->add_medias = missing_add_medias;
  klass->remove_media = missing_remove_media;
  klass->remove_medias = missing_remove_medias;
  klass->clear = missing_clear;
  klass->get_medias = real_get_medias;
  klass->set_medias = real_set_medias;
  klass->get_name = real_get_name;
  klass->set_name = real_set_name;

  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_playlist_get_property;
  object_class->set_property = sonque_playlist_set_property;
  object_class->dispose = sonque_playlist_dispose;
  object_class->finalize = sonque_playlist_finalize;

  // EXPLICIT_NOTIFY keeps g_object_set from emitting notify by itself; the setters do it, so
  // function calls and property writes are announced alike. A subclass that overrides set_name or
  // set_medias has to notify too.
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  playlist_props[PROP_MEDIAS] = g_param_spec_boxed("medias", "medias", "medias", G_TYPE_PTR_ARRAY, rw);
  playlist_props[PROP_ROWID] = g_param_spec_int64("rowid", "rowid", "rowid", G_MININT64, G_MAXINT64, 0, rw);
  playlist_props[PROP_NAME] = g_param_spec_string("name", "name", "name", "", rw);
  g_object_class_install_properties(object_class, N_PROPS, playlist_props);

  const GType type = G_TYPE_FROM_CLASS(klass);
  playlist_signals[SIGNAL_REQUEST_PLAY] =
      g_signal_new("request-play", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  // Boxing a GPtrArray adds a reference instead of copying the elements, so handlers share one
  // array and should not modify it.
  playlist_signals[SIGNAL_MEDIA_ADDED] = g_signal_new("media-added", type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                                      nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_PTR_ARRAY);
  playlist_signals[SIGNAL_MEDIA_REMOVED] = g_signal_new("media-removed", type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                                        nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_PTR_ARRAY);
  playlist_signals[SIGNAL_UPDATED] = g_signal_new("updated", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                                  nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  playlist_signals[SIGNAL_CLEARED] =
      g_signal_new("cleared", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}
