// The album: its tracks, its hash key, and the cover kept in the cache folder.
#include "sonque-album.h"

#include <string>

#include "boundary.h"
#include "sonque-file-utils.h"
#include "sonque-media.h"
#include "text.h"

namespace {

// State behind the album's opaque priv pointer, made in init and deleted in finalize. The save
// threads do not touch it: what they need is copied into a SaveJob first.
struct AlbumPrivate {
  // Name and artist are never null: init stores empty strings and set_text turns a null into one.
  gchar* name;
  gchar* artist;
  guint n_discs;
  guint year;
  GIcon* cover_icon;
  GHashTable* medias;  // SonqueMedia* -> itself, one reference each
  GdkPixbuf* cover_pixbuf;
  gint cover_scale;
  // Raised whenever the cover icon changes, so a load started for an older icon is dropped.
  guint cover_generation;
  gint loading_scale;  // 0 when no load runs
};

AlbumPrivate* priv_of(SonqueAlbum* self) { return static_cast<AlbumPrivate*>(self->priv); }

enum {
  PROP_0,
  PROP_NAME,
  PROP_ARTIST,
  PROP_N_DISCS,
  PROP_YEAR,
  PROP_COVER_ICON,
  PROP_N_MEDIA,
  PROP_IS_EMPTY,
  N_PROPS
};
GParamSpec* album_props[N_PROPS];
guint cover_rendered_signal;

// Hashes name and artist joined without a separator, null counting as empty. The result names the
// cover file and is compared with the key of a record in sonque_album_is_compatible, so another
// formula would miss the covers already stored and has to match the records' side.
guint key_of(const char* name, const char* artist) {
  std::string joined = name ? name : "";
  joined += artist ? artist : "";
  return g_str_hash(joined.c_str());
}

GFile* cover_folder() {
  GFile* cache = sonque_file_utils_get_cache_directory();
  GFile* folder = g_file_get_child(cache, "album-art");
  g_object_unref(cache);
  return folder;
}

// Creates the cover folder with its parents; false (after a critical) when it cannot be made.
bool make_cover_folder(GFile* folder) {
  GError* error = nullptr;
  if (g_file_make_directory_with_parents(folder, nullptr, &error)) return true;
  // A folder that is already there counts as success, which is the usual case after the first
  // call.
  bool exists = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS);
  if (!exists) HLOG_CRITICAL("Could not create data directory: %s", error->message);
  g_error_free(error);
  return exists;
}

// The cover's file name is the key in decimal, with no extension. The folder is created even for a
// mere lookup; when that fails the file is still returned, and the error shows when it is read or
// written. The caller owns the result.
GFile* cover_file_for(guint key) {
  GFile* folder = cover_folder();
  make_cover_folder(folder);
  gchar* name = g_strdup_printf("%u", key);
  GFile* file = g_file_get_child(folder, name);
  g_free(name);
  g_object_unref(folder);
  return file;
}

// A finished save, handed to the album's main context.
struct SaveJob {
  SonqueAlbum* album;
  GMainContext* context;
  guint key;  // taken on the caller's thread: the worker never reads the album's texts
  // One of source and pixbuf is set, according to the thread function that runs; the other is
  // null.
  GFile* source;
  GdkPixbuf* pixbuf;
  GFile* cover;
  ~SaveJob() {
    g_object_unref(album);
    g_main_context_unref(context);
    if (source) g_object_unref(source);
    if (pixbuf) g_object_unref(pixbuf);
    if (cover) g_object_unref(cover);
  }
};

// Runs in the caller's context, so the album's fields change there and not on the worker. Setting
// the icon anew also drops the picture of the old file, even when the path is the same as before.
gboolean deliver_cover(gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  Sonque::guarded("album cover", [&] {
    GIcon* icon = g_file_icon_new(job->cover);
    sonque_album_set_cover_icon(job->album, icon);
    g_object_unref(icon);
  });
  return G_SOURCE_REMOVE;
}

// Takes over the job: a failed save frees it here and leaves the album's icon as it was, a good
// one gives it to an idle source.
void finish_save(SaveJob* job, bool saved) {
  if (!saved) {
    delete job;
    return;
  }
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_DEFAULT_IDLE);
  // The destroy function frees the job when the source goes, whether after deliver_cover has run
  // or because the context ended first.
  g_source_set_callback(idle, deliver_cover, job, [](gpointer j) { delete static_cast<SaveJob*>(j); });
  // From here on the other thread may run and free the job, so it must not be used after this
  // line.
  g_source_attach(idle, job->context);
  g_source_unref(idle);
}

gpointer save_file_thread(gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  bool saved = false;
  Sonque::guarded("album cover", [&] {
    job->cover = cover_file_for(job->key);
    GError* error = nullptr;
    saved = g_file_copy(job->source, job->cover, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error);
    if (!saved) {
      HLOG_CRITICAL("%s", error->message);
      g_error_free(error);
    }
  });
  finish_save(job, saved);
  return nullptr;
}

gpointer save_pixbuf_thread(gpointer data) {
  auto* job = static_cast<SaveJob*>(data);
  bool saved = false;
  Sonque::guarded("album cover", [&] {
    job->cover = cover_file_for(job->key);
    GError* error = nullptr;
    gchar* bytes = nullptr;
    gsize size = 0;
    // Creates a new file and gives an error when one exists, unlike the copy in save_file_thread,
    // which overwrites.
    GFileOutputStream* out = g_file_create(job->cover, G_FILE_CREATE_NONE, nullptr, &error);
    // Each step runs only if the one before it succeeded, so error is set at most once. Closing is
    // part of the chain because the last bytes may fail to reach the file only then.
    if (out && gdk_pixbuf_save_to_buffer(job->pixbuf, &bytes, &size, "jpeg", &error, nullptr) &&
        g_output_stream_write_all(G_OUTPUT_STREAM(out), bytes, size, nullptr, nullptr, &error) &&
        g_output_stream_close(G_OUTPUT_STREAM(out), nullptr, &error))
      saved = true;
    if (!saved) {
      HLOG_CRITICAL("%s", error ? error->message : "could not write the cover");
      g_clear_error(&error);
    }
    g_free(bytes);
    if (out) g_object_unref(out);
  });
  finish_save(job, saved);
  return nullptr;
}

// Runs on the caller's thread and gathers all the worker needs: references to the album and the
// picture, the context, and the key, taken now because the texts may change while the worker runs.
void start_save(SonqueAlbum* self, GFile* source, GdkPixbuf* pixbuf, GThreadFunc run) {
  auto* p = priv_of(self);
  auto* job = new SaveJob{G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(self), SONQUE_TYPE_ALBUM, SonqueAlbum),
                          g_main_context_ref_thread_default(),
                          key_of(p->name, p->artist),
                          source ? G_FILE(g_object_ref(source)) : nullptr,
                          pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr,
                          nullptr};
  GError* error = nullptr;
  // The try variant returns null instead of aborting the program; no thread has the job then, so
  // it is deleted here.
  GThread* thread = g_thread_try_new("sonque-album-cover", run, job, &error);
  if (!thread) {
    HLOG_CRITICAL("%s", error->message);
    g_error_free(error);
    delete job;
    return;
  }
  g_thread_unref(thread);
}

// A picture load for one icon and scale.
struct LoadJob {
  SonqueAlbum* album;
  // The album's cover_generation at the start; a different value at the end marks the picture as
  // outdated.
  guint generation;
  gint scale;
  ~LoadJob() { g_object_unref(album); }
};

// Last step of a load, which ends the job on all paths: the returns below leave the lambda, not
// the function.
void loaded(GObject*, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<LoadJob*>(data);
  Sonque::guarded("album cover picture", [&] {
    auto* p = priv_of(job->album);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream_finish(result, &error);
    // For an outdated load the field is left alone, as it may already describe a load for the
    // newer icon.
    if (p->cover_generation == job->generation) p->loading_scale = 0;
    if (!pixbuf) {
      HLOG_CRITICAL("%s", error->message);
      g_error_free(error);
      return;
    }
    // A load started at generation 3 ends here if set_cover_icon has raised the counter to 4
    // meanwhile; its picture shows the old cover.
    if (p->cover_generation != job->generation) {
      g_object_unref(pixbuf);
      return;
    }
    if (p->cover_pixbuf) g_object_unref(p->cover_pixbuf);
    p->cover_pixbuf = pixbuf;
    p->cover_scale = job->scale;
    g_signal_emit(job->album, cover_rendered_signal, 0);
  });
  delete job;
}

// Middle step between sonque_album_get_cached_cover_pixbuf and loaded. On success the job passes
// on to loaded; on failure it ends here, and loading_scale returns to 0 so that a later request
// can try again.
void stream_opened(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<LoadJob*>(data);
  GError* error = nullptr;
  GInputStream* stream = g_loadable_icon_load_finish(G_LOADABLE_ICON(source), result, nullptr, &error);
  if (!stream) {
    if (priv_of(job->album)->cover_generation == job->generation) priv_of(job->album)->loading_scale = 0;
    HLOG_CRITICAL("%s", error->message);
    g_error_free(error);
    delete job;
    return;
  }
  // The picture is fitted into a square of 128 pixels per scale unit with its proportions kept: at
  // scale 2 a cover of 1000 by 500 becomes 256 by 128.
  const gint size = 128 * job->scale;
  gdk_pixbuf_new_from_stream_at_scale_async(stream, size, size, TRUE, nullptr, loaded, job);
  g_object_unref(stream);
}

}  // namespace

G_DEFINE_TYPE(SonqueAlbum, sonque_album, G_TYPE_OBJECT)

static void set_text(gchar** field, const gchar* value) {
  // Copied before the old text is freed, since value may be that very text, as returned by a
  // getter.
  gchar* copy = g_strdup(value ? value : "");
  g_free(*field);
  *field = copy;
}

// Needs name and artist in place, because the file is found by their key; the constructors
// therefore call it last. Later changes of name or artist do not repeat the search.
static void look_up_cover(SonqueAlbum* self) {
  GFile* cover = sonque_album_get_cached_cover_file(self);
  if (!cover) return;
  GIcon* icon = g_file_icon_new(cover);
  sonque_album_set_cover_icon(self, icon);
  g_object_unref(icon);
  g_object_unref(cover);
}

SonqueAlbum* sonque_album_construct(GType object_type, const gchar* name, const gchar* artist) {
  auto* self = static_cast<SonqueAlbum*>(g_object_new(object_type, nullptr));
  sonque_album_set_name(self, name);
  sonque_album_set_artist(self, artist);
  look_up_cover(self);
  return self;
}
SonqueAlbum* sonque_album_new(const gchar* name, const gchar* artist) {
  return sonque_album_construct(SONQUE_TYPE_ALBUM, name, artist);
}

SonqueAlbum* sonque_album_construct_from_media(GType object_type, SonqueMedia* media) {
  g_return_val_if_fail(media != NULL, nullptr);
  auto* self = static_cast<SonqueAlbum*>(g_object_new(object_type, nullptr));
  sonque_album_set_name(self, sonque_media_get_album(media));
  const gchar* artist = sonque_media_get_album_artist(media);
  sonque_album_set_artist(self, Sonque::Text::is_blank(artist) ? sonque_media_get_artist(media) : artist);
  sonque_album_set_year(self, sonque_media_get_year(media));
  look_up_cover(self);
  return self;
}
SonqueAlbum* sonque_album_new_from_media(SonqueMedia* media) {
  return sonque_album_construct_from_media(SONQUE_TYPE_ALBUM, media);
}

const gchar* sonque_album_get_name(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->name;
}
void sonque_album_set_name(SonqueAlbum* self, const gchar* value) {
  g_return_if_fail(self != NULL);
  set_text(&priv_of(self)->name, value);
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_NAME]);
}
const gchar* sonque_album_get_artist(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->artist;
}
void sonque_album_set_artist(SonqueAlbum* self, const gchar* value) {
  g_return_if_fail(self != NULL);
  set_text(&priv_of(self)->artist, value);
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_ARTIST]);
}
guint sonque_album_get_n_discs(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, 0);
  return priv_of(self)->n_discs;
}
void sonque_album_set_n_discs(SonqueAlbum* self, guint value) {
  g_return_if_fail(self != NULL);
  priv_of(self)->n_discs = value;
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_N_DISCS]);
}
guint sonque_album_get_year(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, 0);
  return priv_of(self)->year;
}
void sonque_album_set_year(SonqueAlbum* self, guint value) {
  g_return_if_fail(self != NULL);
  priv_of(self)->year = value;
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_YEAR]);
}
GIcon* sonque_album_get_cover_icon(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return priv_of(self)->cover_icon;
}
void sonque_album_set_cover_icon(SonqueAlbum* self, GIcon* value) {
  g_return_if_fail(self != NULL);
  auto* p = priv_of(self);
  // The new icon is referenced before the old one is released, so setting the same icon again does
  // not destroy it.
  if (value) g_object_ref(value);
  if (p->cover_icon) g_object_unref(p->cover_icon);
  p->cover_icon = value;
  // A new cover: the picture in memory is stale, and so is any load under way.
  g_clear_object(&p->cover_pixbuf);
  ++p->cover_generation;
  p->loading_scale = 0;
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_COVER_ICON]);
}
guint sonque_album_get_n_media(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, 0);
  return g_hash_table_size(priv_of(self)->medias);
}
gboolean sonque_album_get_is_empty(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  return g_hash_table_size(priv_of(self)->medias) == 0;
}

gchar* sonque_album_get_display_name(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return sonque_media_get_simple_display_text(priv_of(self)->name);
}
gchar* sonque_album_get_display_artist(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  return sonque_media_get_simple_display_text(priv_of(self)->artist);
}

gboolean sonque_album_contains(SonqueAlbum* self, SonqueMedia* media) {
  g_return_val_if_fail(self != NULL, FALSE);
  g_return_val_if_fail(media != NULL, FALSE);
  return g_hash_table_contains(priv_of(self)->medias, media);
}

static void notify_size(SonqueAlbum* self) {
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_N_MEDIA]);
  g_object_notify_by_pspec(G_OBJECT(self), album_props[PROP_IS_EMPTY]);
}

void sonque_album_add_media(SonqueAlbum* self, SonqueMedia* media) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(media != NULL);
  // Looked up first, because adding a record twice must neither take a second reference nor
  // announce a new size. The link to this album is set in both cases.
  bool added = !g_hash_table_contains(priv_of(self)->medias, media);
  if (added) g_hash_table_add(priv_of(self)->medias, g_object_ref(media));
  sonque_media_set_album_info(media, self);
  if (added) notify_size(self);
}

void sonque_album_remove_media(SonqueAlbum* self, SonqueMedia* media) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(media != NULL);
  // Done before the table lets go, as its reference may be the last one to the record.
  sonque_media_set_album_info(media, nullptr);
  if (g_hash_table_remove(priv_of(self)->medias, media)) notify_size(self);
}

guint sonque_album_get_hashkey(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, 0);
  return key_of(priv_of(self)->name, priv_of(self)->artist);
}

gboolean sonque_album_is_compatible(SonqueAlbum* self, SonqueMedia* media) {
  g_return_val_if_fail(self != NULL, FALSE);
  g_return_val_if_fail(media != NULL, FALSE);
  return sonque_media_get_album_hashkey(media) == sonque_album_get_hashkey(self);
}

GPtrArray* sonque_album_get_media(SonqueAlbum* self, guint n_disc) {
  g_return_val_if_fail(self != NULL, nullptr);
  g_return_val_if_fail(n_disc > 0, nullptr);
  guint n_discs = priv_of(self)->n_discs;
  g_return_val_if_fail(n_disc <= n_discs, nullptr);
  // The array holds references of its own, so records can be added or removed while a caller walks
  // it. The order is that of the hash table, which is not defined.
  GPtrArray* out = g_ptr_array_new_with_free_func(g_object_unref);
  GHashTableIter it;
  gpointer key;
  g_hash_table_iter_init(&it, priv_of(self)->medias);
  while (g_hash_table_iter_next(&it, &key, nullptr)) g_ptr_array_add(out, g_object_ref(key));
  return out;
}

// Returns a file the caller owns, or null when none is stored. It asks the disk on the calling
// thread.
GFile* sonque_album_get_cached_cover_file(SonqueAlbum* self) {
  g_return_val_if_fail(self != NULL, nullptr);
  GFile* cover = cover_file_for(sonque_album_get_hashkey(self));
  if (g_file_query_exists(cover, nullptr)) return cover;
  g_object_unref(cover);
  return nullptr;
}

// Returns at once; the cover-icon property changes later, from deliver_cover, and stays as it is
// when the copy fails.
void sonque_album_save_cover_file(SonqueAlbum* self, GFile* file) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(file != NULL);
  start_save(self, file, nullptr, save_file_thread);
}

void sonque_album_save_cover_pixbuf(SonqueAlbum* self, GdkPixbuf* pixbuf) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(pixbuf != NULL);
  start_save(self, nullptr, pixbuf, save_pixbuf_thread);
}

// Answers from memory and never waits. With a picture of scale 1 in memory, a request for scale 2
// returns that one for now and starts a load of 256 pixels; cover-rendered then tells the caller
// to ask again. Null means that no picture is in memory. The caller owns the reference.
GdkPixbuf* sonque_album_get_cached_cover_pixbuf(SonqueAlbum* self, gint scale) {
  g_return_val_if_fail(self != NULL, nullptr);
  auto* p = priv_of(self);
  if (p->cover_pixbuf && p->cover_scale == scale) return GDK_PIXBUF(g_object_ref(p->cover_pixbuf));
  if (!p->cover_icon) return nullptr;
  // Only file covers can be loaded here; a themed icon has no picture of its own to load.
  if (G_IS_LOADABLE_ICON(p->cover_icon) && scale > 0 && p->loading_scale != scale) {
    // Noted before the load starts, so repeated requests for this scale do not start another while
    // it runs.
    p->loading_scale = scale;
    auto* job = new LoadJob{G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(self), SONQUE_TYPE_ALBUM, SonqueAlbum),
                            p->cover_generation, scale};
    g_loadable_icon_load_async(G_LOADABLE_ICON(p->cover_icon), 128 * scale, nullptr, stream_opened, job);
  }
  return p->cover_pixbuf ? GDK_PIXBUF(g_object_ref(p->cover_pixbuf)) : nullptr;
}

static void sonque_album_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = SONQUE_ALBUM(object);
  auto* p = priv_of(self);
  switch (id) {
    case PROP_NAME:
      g_value_set_string(value, p->name);
      break;
    case PROP_ARTIST:
      g_value_set_string(value, p->artist);
      break;
    case PROP_N_DISCS:
      g_value_set_uint(value, p->n_discs);
      break;
    case PROP_YEAR:
      g_value_set_uint(value, p->year);
      break;
    case PROP_COVER_ICON:
      g_value_set_object(value, p->cover_icon);
      break;
    case PROP_N_MEDIA:
      g_value_set_uint(value, sonque_album_get_n_media(self));
      break;
    case PROP_IS_EMPTY:
      g_value_set_boolean(value, sonque_album_get_is_empty(self));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void sonque_album_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = SONQUE_ALBUM(object);
  switch (id) {
    case PROP_NAME:
      sonque_album_set_name(self, g_value_get_string(value));
      break;
    case PROP_ARTIST:
      sonque_album_set_artist(self, g_value_get_string(value));
      break;
    case PROP_N_DISCS:
      sonque_album_set_n_discs(self, g_value_get_uint(value));
      break;
    case PROP_YEAR:
      sonque_album_set_year(self, g_value_get_uint(value));
      break;
    case PROP_COVER_ICON:
      sonque_album_set_cover_icon(self, G_ICON(g_value_get_object(value)));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// May run more than once, so it leaves the object usable: the table is emptied here and freed in
// finalize.
static void sonque_album_dispose(GObject* object) {
  auto* p = priv_of(SONQUE_ALBUM(object));
  if (p->medias) {
    // The records forget this album as it goes (their album link is a weak pointer).
    g_hash_table_remove_all(p->medias);
  }
  g_clear_object(&p->cover_icon);
  g_clear_object(&p->cover_pixbuf);
  G_OBJECT_CLASS(sonque_album_parent_class)->dispose(object);
}

static void sonque_album_finalize(GObject* object) {
  auto* p = priv_of(SONQUE_ALBUM(object));
  g_free(p->name);
  g_free(p->artist);
  g_hash_table_unref(p->medias);
  delete p;
  G_OBJECT_CLASS(sonque_album_parent_class)->finalize(object);
}

static void sonque_album_init(SonqueAlbum* self) {
  auto* p = new AlbumPrivate{};
  p->name = g_strdup("");
  p->artist = g_strdup("");
  p->n_discs = 1;
  p->cover_scale = 1;
  // Compares records by address. The key owns the reference; the value is the same pointer and has
  // no free function, or the record would be released twice.
  p->medias = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref, nullptr);
  self->priv = p;
}

static void sonque_album_class_init(SonqueAlbumClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_album_get_property;
  object_class->set_property = sonque_album_set_property;
  object_class->dispose = sonque_album_dispose;
  object_class->finalize = sonque_album_finalize;
  // The setters send the notifications themselves, so GObject is told not to add its own after a
  // property is set.
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  const auto ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  album_props[PROP_NAME] = g_param_spec_string("name", "name", "name", "", rw);
  album_props[PROP_ARTIST] = g_param_spec_string("artist", "artist", "artist", "", rw);
  album_props[PROP_N_DISCS] = g_param_spec_uint("n-discs", "n-discs", "n-discs", 0, G_MAXUINT, 1, rw);
  album_props[PROP_YEAR] = g_param_spec_uint("year", "year", "year", 0, G_MAXUINT, 0, rw);
  album_props[PROP_COVER_ICON] =
      g_param_spec_object("cover-icon", "cover-icon", "cover-icon", G_TYPE_ICON, rw);
  album_props[PROP_N_MEDIA] = g_param_spec_uint("n-media", "n-media", "n-media", 0, G_MAXUINT, 0, ro);
  album_props[PROP_IS_EMPTY] = g_param_spec_boolean("is-empty", "is-empty", "is-empty", TRUE, ro);
  g_object_class_install_properties(object_class, N_PROPS, album_props);
  cover_rendered_signal = g_signal_new("cover-rendered", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                       nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}
