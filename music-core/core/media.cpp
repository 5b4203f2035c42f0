// The track record: storage, property plumbing through the virtual accessors, and display texts.
#include "sonque-media.h"

#include <glib/gi18n-lib.h>

#include <string>

#include "sonque-album.h"
#include "text.h"

// Fields by kind, in declaration order; each expands into storage, the base accessors, the exported
// dispatchers and the property. (cname, "property-name", default)
#define SONQUE_MEDIA_BOOL_FIELDS(X)              \
  X(isPreview, "isPreview", FALSE)               \
  X(isTemporary, "isTemporary", FALSE)           \
  X(location_unknown, "location-unknown", FALSE) \
  X(has_embedded, "has-embedded", FALSE)         \
  X(showIndicator, "showIndicator", FALSE)

// The setter duplicates the new text before it frees the old one, so handing a getter's own result
// back to the setter is valid. Getters return the stored pointer, which is good until the next
// set. Null can be stored, though a new record starts with empty strings.
#define SONQUE_MEDIA_STRING_FIELDS(X) \
  X(title, "title")                   \
  X(composer, "composer")             \
  X(artist, "artist")                 \
  X(album_artist, "album-artist")     \
  X(album, "album")                   \
  X(grouping, "grouping")             \
  X(genre, "genre")                   \
  X(comment, "comment")               \
  X(lyrics, "lyrics")

// rating has its own setter (it clamps).
#define SONQUE_MEDIA_UINT_FIELDS(X)  \
  X(track, "track", 0)               \
  X(track_count, "track-count", 0)   \
  X(album_number, "album-number", 1) \
  X(album_count, "album-count", 1)   \
  X(year, "year", 0)                 \
  X(bitrate, "bitrate", 0)           \
  X(bpm, "bpm", 0)                   \
  X(samplerate, "samplerate", 0)     \
  X(length, "length", 0)             \
  X(play_count, "play-count", 0)     \
  X(skip_count, "skip-count", 0)     \
  X(date_added, "date-added", 0)     \
  X(last_played, "last-played", 0)   \
  X(last_modified, "last-modified", 0)

// GObject hands out this block zero-filled, so the members that sonque_media_init does not assign
// start as 0, FALSE or null. The string members and the two object references, file and
// unique_status_image, are owned and released in finalize.
struct _SonqueMediaPrivate {
  gint64 rowid;
  guint64 file_size;
  GFile* file;
  GIcon* unique_status_image;
  SonqueAlbum* album_info;  // weak: cleared when the album goes
  guint rating;
  gint resume_pos;
// FIELD is redefined before each expansion of a list and dropped afterwards, so one list can yield
// storage here and functions, switch cases and property specs further down.
#define FIELD(c, p, d) gboolean c;
  SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p) gchar* c;
  SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d) guint c;
  SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
};

// The values double as property ids and as indexes into media_props. The mixed-case names are
// deliberate in effect: PROP_##c pastes the field name onto the prefix, so a field added to a list
// above needs an enumerator spelled exactly like it.
enum {
  // GObject reserves property id 0, so the first usable id is 1 and slot 0 of media_props stays
  // null.
  PROP_0,
  PROP_ROWID,
  PROP_URI,
  PROP_FILE_SIZE,
  PROP_FILE_EXISTS,
  PROP_FILE,
  PROP_isPreview,
  PROP_isTemporary,
  PROP_location_unknown,
  PROP_has_embedded,
  PROP_unique_status_image,
  PROP_showIndicator,
  PROP_title,
  PROP_track,
  PROP_track_count,
  PROP_composer,
  PROP_artist,
  PROP_album_artist,
  PROP_album,
  PROP_album_number,
  PROP_album_count,
  PROP_album_info,
  PROP_grouping,
  PROP_genre,
  PROP_comment,
  PROP_lyrics,
  PROP_year,
  PROP_bitrate,
  PROP_bpm,
  PROP_samplerate,
  PROP_length,
  PROP_rating,
  PROP_play_count,
  PROP_skip_count,
  PROP_date_added,
  PROP_last_played,
  PROP_last_modified,
  PROP_resume_pos,
  N_PROPS
};

// Filled once in class_init and read by notify. Each enumerator before N_PROPS needs a spec here,
// as a missing one would make its notification pass null.
static GParamSpec* media_props[N_PROPS];

// Stays null until the class is first initialised. Code that already has a record may read it
// directly; code without one has to go through unknown_text.
gchar* sonque_media_UNKNOWN = nullptr;

G_DEFINE_TYPE_WITH_PRIVATE(SonqueMedia, sonque_media, G_TYPE_OBJECT)

#define SONQUE_MEDIA_CHECK(fallback) g_return_val_if_fail(self != NULL, fallback)
#define SONQUE_MEDIA_CHECK_VOID() g_return_if_fail(self != NULL)

static void notify(SonqueMedia* self, int prop) {
  g_object_notify_by_pspec(G_OBJECT(self), media_props[prop]);
}

// ---- base accessors ----

static gchar* real_get_uri(SonqueMedia* self) {
  // The uri is not stored but derived from the file, so the two cannot disagree. Asking through
  // the dispatcher honours a subclass that overrides get_file. The result is a new string that the
  // caller frees.
  GFile* file = sonque_media_get_file(self);
  return file ? g_file_get_uri(file) : nullptr;
}
// Replaces the file by one built from the uri; a null uri clears it. With the base set_file,
// listeners get a notification for "file" first and then one for "uri".
static void real_set_uri(SonqueMedia* self, const gchar* value) {
  GFile* file = value ? g_file_new_for_uri(value) : nullptr;
  sonque_media_set_file(self, file);
  // set_file has taken its own reference, so the one from g_file_new_for_uri is dropped here.
  if (file) g_object_unref(file);
  notify(self, PROP_URI);
}
// A field kept as it is given, its property notified on every set.
#define PLAIN_FIELD(type, c, prop)                                      \
  static type real_get_##c(SonqueMedia* self) { return self->priv->c; } \
  static void real_set_##c(SonqueMedia* self, type value) {             \
    self->priv->c = value;                                              \
    notify(self, prop);                                                 \
  }
// A reference to an object, taken before the old one is dropped; notified on every set.
#define OBJECT_FIELD(type, c, prop)                                      \
  static type* real_get_##c(SonqueMedia* self) { return self->priv->c; } \
  static void real_set_##c(SonqueMedia* self, type* value) {             \
    if (value) g_object_ref(value);                                      \
    if (self->priv->c) g_object_unref(self->priv->c);                    \
    self->priv->c = value;                                               \
    notify(self, prop);                                                  \
  }

PLAIN_FIELD(guint64, file_size, PROP_FILE_SIZE)
static gboolean real_get_file_exists(SonqueMedia* self) {
  // The file system is asked on each call, so the answer is current but the call can block on a
  // slow mount. No file gives FALSE.
  GFile* file = sonque_media_get_file(self);
  return file ? g_file_query_exists(file, nullptr) : FALSE;
}
// Taking the new reference first matters when the same object is set again: with the old one
// dropped first, the object could be freed before it is stored.
OBJECT_FIELD(GFile, file, PROP_FILE)
OBJECT_FIELD(GIcon, unique_status_image, PROP_unique_status_image)
static SonqueAlbum* real_get_album_info(SonqueMedia* self) { return self->priv->album_info; }
// Points the record at an album without keeping that album alive. GObject writes null into the
// field when the album goes, and that write raises no property notification.
static void real_set_album_info(SonqueMedia* self, SonqueAlbum* value) {
  SonqueMediaPrivate* priv = self->priv;
  // Setting the same album again must not register a second weak pointer, since a later removal
  // takes away just one registration. The notification below is still sent.
  if (priv->album_info != value) {
    // The old registration has to go before the field is reused. Otherwise the end of the old
    // album would null a field that by then points to the new one.
    if (priv->album_info)
      g_object_remove_weak_pointer(G_OBJECT(priv->album_info),
                                   reinterpret_cast<gpointer*>(&priv->album_info));
    priv->album_info = value;
    if (value) g_object_add_weak_pointer(G_OBJECT(value), reinterpret_cast<gpointer*>(&priv->album_info));
  }
  notify(self, PROP_album_info);
}
static guint real_get_rating(SonqueMedia* self) { return self->priv->rating; }
static void real_set_rating(SonqueMedia* self, guint value) {
  // Values above 5 are stored as 5, so 9 becomes 5 while 3 stays 3. Listeners are notified even if
  // the stored value did not change.
  self->priv->rating = value > 5 ? 5 : value;
  notify(self, PROP_rating);
}
PLAIN_FIELD(gint, resume_pos, PROP_resume_pos)

#define FIELD(c, p, d) PLAIN_FIELD(gboolean, c, PROP_##c)
SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD

#define FIELD(c, p)                                                             \
  static const gchar* real_get_##c(SonqueMedia* self) { return self->priv->c; } \
  static void real_set_##c(SonqueMedia* self, const gchar* value) {             \
    gchar* copy = g_strdup(value);                                              \
    g_free(self->priv->c);                                                      \
    self->priv->c = copy;                                                       \
    notify(self, PROP_##c);                                                     \
  }
SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD

#define FIELD(c, p, d) PLAIN_FIELD(guint, c, PROP_##c)
SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
#undef PLAIN_FIELD
#undef OBJECT_FIELD

// ---- exported dispatchers ----

gint64 sonque_media_get_rowid(SonqueMedia* self) {
  // The row id is read straight from storage and has no class slot, so a subclass cannot override
  // it, unlike the accessors generated below. A null self yields 0, the same value as a record
  // whose id was never set.
  SONQUE_MEDIA_CHECK(0);
  return self->priv->rowid;
}
void sonque_media_set_rowid(SonqueMedia* self, gint64 value) {
  SONQUE_MEDIA_CHECK_VOID();
  self->priv->rowid = value;
  notify(self, PROP_ROWID);
}

// Getters return whatever the slot returns, with its ownership: the uri is a fresh string for the
// caller to free, while strings and objects from the other base getters are borrowed from the
// record.
#define DISPATCH(c, type, fallback)                     \
  type sonque_media_get_##c(SonqueMedia* self) {        \
    SONQUE_MEDIA_CHECK(fallback);                       \
    return SONQUE_MEDIA_GET_CLASS(self)->get_##c(self); \
  }
// Setters do not notify by themselves; the base implementation does. An override that does not
// chain up has to send the notification on its own.
#define DISPATCH_SET(c, type)                                \
  void sonque_media_set_##c(SonqueMedia* self, type value) { \
    SONQUE_MEDIA_CHECK_VOID();                               \
    SONQUE_MEDIA_GET_CLASS(self)->set_##c(self, value);      \
  }

// file_exists has a getter and no setter, because it is computed from the file.
DISPATCH(uri, gchar*, nullptr)
DISPATCH_SET(uri, const gchar*)
DISPATCH(file_size, guint64, 0)
DISPATCH_SET(file_size, guint64)
DISPATCH(file_exists, gboolean, FALSE)
DISPATCH(file, GFile*, nullptr)
DISPATCH_SET(file, GFile*)
DISPATCH(unique_status_image, GIcon*, nullptr)
DISPATCH_SET(unique_status_image, GIcon*)
DISPATCH(album_info, SonqueAlbum*, nullptr)
DISPATCH_SET(album_info, SonqueAlbum*)
DISPATCH(rating, guint, 0)
DISPATCH_SET(rating, guint)
DISPATCH(resume_pos, gint, 0)
DISPATCH_SET(resume_pos, gint)
#define FIELD(c, p, d) DISPATCH(c, gboolean, FALSE) DISPATCH_SET(c, gboolean)
SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p) DISPATCH(c, const gchar*, nullptr) DISPATCH_SET(c, const gchar*)
SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d) DISPATCH(c, guint, 0) DISPATCH_SET(c, guint)
SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
#undef DISPATCH
#undef DISPATCH_SET

// ---- object plumbing ----

static void sonque_media_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  // Properties are read through the exported getters rather than from the private block, so an
  // override in a subclass also decides what the property shows.
  SonqueMedia* self = SONQUE_MEDIA(object);
  switch (id) {
    case PROP_ROWID:
      g_value_set_int64(value, sonque_media_get_rowid(self));
      break;
    case PROP_URI:
      // The getter returns a new string, so the value takes it over. g_value_set_string would copy
      // it and leave the first one unfreed.
      g_value_take_string(value, sonque_media_get_uri(self));
      break;
    case PROP_FILE_SIZE:
      g_value_set_uint64(value, sonque_media_get_file_size(self));
      break;
    case PROP_FILE_EXISTS:
      g_value_set_boolean(value, sonque_media_get_file_exists(self));
      break;
    case PROP_FILE:
      // The getter's result is borrowed; g_value_set_object adds the reference that the value
      // needs for itself.
      g_value_set_object(value, sonque_media_get_file(self));
      break;
    case PROP_unique_status_image:
      g_value_set_object(value, sonque_media_get_unique_status_image(self));
      break;
    case PROP_album_info:
      g_value_set_object(value, sonque_media_get_album_info(self));
      break;
    case PROP_rating:
      g_value_set_uint(value, sonque_media_get_rating(self));
      break;
    case PROP_resume_pos:
      g_value_set_int(value, sonque_media_get_resume_pos(self));
      break;
// Each list expands into its own case labels, which is why the field lists must not contain a
// field that is handled by hand above: a duplicate case would not compile.
#define FIELD(c, p, d)                                      \
  case PROP_##c:                                            \
    g_value_set_boolean(value, sonque_media_get_##c(self)); \
    break;
      SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p)                                        \
  case PROP_##c:                                           \
    g_value_set_string(value, sonque_media_get_##c(self)); \
    break;
      SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d)                                   \
  case PROP_##c:                                         \
    g_value_set_uint(value, sonque_media_get_##c(self)); \
    break;
      SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_media_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  // Writes take the same route as direct calls, through the exported setters, so the rating clamp,
  // string copies and notifications apply to g_object_set as well.
  SonqueMedia* self = SONQUE_MEDIA(object);
  switch (id) {
    case PROP_ROWID:
      sonque_media_set_rowid(self, g_value_get_int64(value));
      break;
    case PROP_URI:
      sonque_media_set_uri(self, g_value_get_string(value));
      break;
    case PROP_FILE_SIZE:
      sonque_media_set_file_size(self, g_value_get_uint64(value));
      break;
    case PROP_FILE:
      // The cast macros let null through, so setting an object property to null clears the field.
      sonque_media_set_file(self, G_FILE(g_value_get_object(value)));
      break;
    case PROP_unique_status_image:
      sonque_media_set_unique_status_image(self, G_ICON(g_value_get_object(value)));
      break;
    case PROP_album_info:
      sonque_media_set_album_info(self, SONQUE_ALBUM(g_value_get_object(value)));
      break;
    case PROP_rating:
      sonque_media_set_rating(self, g_value_get_uint(value));
      break;
    case PROP_resume_pos:
      sonque_media_set_resume_pos(self, g_value_get_int(value));
      break;
#define FIELD(c, p, d)                                      \
  case PROP_##c:                                            \
    sonque_media_set_##c(self, g_value_get_boolean(value)); \
    break;
      SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p)                                        \
  case PROP_##c:                                           \
    sonque_media_set_##c(self, g_value_get_string(value)); \
    break;
      SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d)                                   \
  case PROP_##c:                                         \
    sonque_media_set_##c(self, g_value_get_uint(value)); \
    break;
      SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
    default:
      // file-exists has no case here. Its spec is read-only, so GObject turns a write away before
      // it gets this far.
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_media_finalize(GObject* object) {
  // Releases what the private block owns. The block itself goes with the instance, and the
  // parent's finalize is chained to last, when nothing here needs the object any more.
  SonqueMediaPrivate* priv = SONQUE_MEDIA(object)->priv;
  g_clear_object(&priv->file);
  g_clear_object(&priv->unique_status_image);
  // The album may outlive the record. If the weak pointer stayed registered, the end of the album
  // would write null into freed memory. An album that went first has already nulled the field.
  if (priv->album_info)
    g_object_remove_weak_pointer(G_OBJECT(priv->album_info), reinterpret_cast<gpointer*>(&priv->album_info));
#define FIELD(c, p) g_free(priv->c);
  SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
  G_OBJECT_CLASS(sonque_media_parent_class)->finalize(object);
}

static void sonque_media_init(SonqueMedia* self) {
  // priv must be set before anything else, since the accessors reach their storage through it.
  self->priv = static_cast<SonqueMediaPrivate*>(sonque_media_get_instance_private(self));
// Each field gets its own allocated empty string, because the setter and finalize pass it to
// g_free. The assignments bypass the setters, so nothing is notified during construction.
#define FIELD(c, p) self->priv->c = g_strdup("");
  SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d) self->priv->c = d;
  SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
}

static void sonque_media_class_init(SonqueMediaClass* klass) {
  // The text domain must be bound before the lookup of "Unknown" below, or the translation would
  // not be found in this directory. The codeset call makes the texts arrive as UTF-8.
  bindtextdomain(GETTEXT_PACKAGE, SONQUE_LOCALEDIR);
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  // Translated once, in the locale in force when the class is initialised; a later change of
  // locale does not alter it. The copy is not freed, so pointers to it stay valid.
  sonque_media_UNKNOWN = g_strdup(_("Unknown"));

  // The base accessors go into the slots first, so a subclass that overrides one of them inherits
  // the others.
  klass->get_uri = real_get_uri;
  klass->set_uri = real_set_uri;
  klass->get_file_size = real_get_file_size;
  klass->set_file_size = real_set_file_size;
  klass->get_file_exists = real_get_file_exists;
  klass->get_file = real_get_file;
  klass->set_file = real_set_file;
  klass->get_unique_status_image = real_get_unique_status_image;
  klass->set_unique_status_image = real_set_unique_status_image;
  klass->get_album_info = real_get_album_info;
  klass->set_album_info = real_set_album_info;
  klass->get_rating = real_get_rating;
  klass->set_rating = real_set_rating;
  klass->get_resume_pos = real_get_resume_pos;
  klass->set_resume_pos = real_set_resume_pos;
// The variadic parameter swallows the property name and the default, so this one macro serves the
// lists with two columns as well as those with three.
#define FIELD(c, ...)            \
  klass->get_##c = real_get_##c; \
  klass->set_##c = real_set_##c;
  SONQUE_MEDIA_BOOL_FIELDS(FIELD)
  SONQUE_MEDIA_STRING_FIELDS(FIELD)
  SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD

  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_media_get_property;
  object_class->set_property = sonque_media_set_property;
  object_class->finalize = sonque_media_finalize;

  // Explicit notify leaves notification to the setters; without it g_object_set would add one of
  // its own on top. Static strings tells GObject to keep the names without copying, which holds
  // because they are literals.
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  media_props[PROP_ROWID] = g_param_spec_int64("rowid", "rowid", "rowid", G_MININT64, G_MAXINT64, 0, rw);
  media_props[PROP_URI] = g_param_spec_string("uri", "uri", "uri", nullptr, rw);
  media_props[PROP_FILE_SIZE] =
      g_param_spec_uint64("file-size", "file-size", "file-size", 0, G_MAXUINT64, 0, rw);
  // Readable without being writable, and no setter here notifies it, so a listener that depends on
  // it has to ask again after the file changes.
  media_props[PROP_FILE_EXISTS] =
      g_param_spec_boolean("file-exists", "file-exists", "file-exists", FALSE,
                           static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  media_props[PROP_FILE] = g_param_spec_object("file", "file", "file", G_TYPE_FILE, rw);
  media_props[PROP_unique_status_image] = g_param_spec_object("unique-status-image", "unique-status-image",
                                                              "unique-status-image", G_TYPE_ICON, rw);
  media_props[PROP_album_info] =
      g_param_spec_object("album-info", "album-info", "album-info", SONQUE_TYPE_ALBUM, rw);
  // The spec admits the full guint range, so a value such as 9 reaches the setter, and the limit
  // of 5 is applied in one place for both properties and direct calls.
  media_props[PROP_rating] = g_param_spec_uint("rating", "rating", "rating", 0, G_MAXUINT, 0, rw);
  media_props[PROP_resume_pos] =
      g_param_spec_int("resume-pos", "resume-pos", "resume-pos", G_MININT, G_MAXINT, 0, rw);
// The default from the list appears in the spec here, but sonque_media_init does not assign the
// boolean fields: they rely on zeroed memory. A boolean with a default of TRUE would also need an
// assignment there.
#define FIELD(c, p, d) media_props[PROP_##c] = g_param_spec_boolean(p, p, p, d, rw);
  SONQUE_MEDIA_BOOL_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p) media_props[PROP_##c] = g_param_spec_string(p, p, p, "", rw);
  SONQUE_MEDIA_STRING_FIELDS(FIELD)
#undef FIELD
#define FIELD(c, p, d) media_props[PROP_##c] = g_param_spec_uint(p, p, p, 0, G_MAXUINT, d, rw);
  SONQUE_MEDIA_UINT_FIELDS(FIELD)
#undef FIELD
  g_object_class_install_properties(object_class, N_PROPS, media_props);
}

// ---- construction ----

SonqueMedia* sonque_media_construct(GType object_type, const gchar* uri) {
  // A uri is mandatory here. A record without a file has to be made with g_object_new directly, as
  // sonque_media_copy does.
  g_return_val_if_fail(uri != NULL, nullptr);
  auto* self = static_cast<SonqueMedia*>(g_object_new(object_type, nullptr));
  // Set after the object exists, because uri is not a construct property. The slot of the final
  // type is therefore used, with its init functions already run.
  sonque_media_set_uri(self, uri);
  return self;
}

SonqueMedia* sonque_media_new(const gchar* uri) { return sonque_media_construct(SONQUE_TYPE_MEDIA, uri); }

SonqueMedia* sonque_media_construct_from_file(GType object_type, GFile* file) {
  g_return_val_if_fail(file != NULL, nullptr);
  auto* self = static_cast<SonqueMedia*>(g_object_new(object_type, nullptr));
  // The record takes its own reference, so the caller keeps the one it passed in. The uri is
  // available at once, as it is derived from the file.
  sonque_media_set_file(self, file);
  return self;
}

SonqueMedia* sonque_media_new_from_file(GFile* file) {
  return sonque_media_construct_from_file(SONQUE_TYPE_MEDIA, file);
}

// The new record is a plain SONQUE_TYPE_MEDIA even when self is of a subclass, and the caller owns
// it. Values are read through the getters of self, overrides included. Fields not set below keep
// their initial values; the row id, for one, stays 0.
SonqueMedia* sonque_media_copy(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(nullptr);
  gchar* uri = sonque_media_get_uri(self);
  SonqueMedia* copy;
  // A record without a file has no uri, and sonque_media_new rejects null, so that case starts
  // from an empty object.
  if (uri) {
    copy = sonque_media_new(uri);
  } else {
    copy = static_cast<SonqueMedia*>(g_object_new(SONQUE_TYPE_MEDIA, nullptr));
  }
  g_free(uri);
  sonque_media_set_file_size(copy, sonque_media_get_file_size(self));
  sonque_media_set_track(copy, sonque_media_get_track(self));
  sonque_media_set_track_count(copy, sonque_media_get_track_count(self));
  sonque_media_set_album_number(copy, sonque_media_get_album_number(self));
  sonque_media_set_album_count(copy, sonque_media_get_album_count(self));
  // The setter duplicates the text, so the copy does not depend on the strings of self. The same
  // holds for the other text fields.
  sonque_media_set_title(copy, sonque_media_get_title(self));
  sonque_media_set_artist(copy, sonque_media_get_artist(self));
  sonque_media_set_composer(copy, sonque_media_get_composer(self));
  sonque_media_set_album_artist(copy, sonque_media_get_album_artist(self));
  sonque_media_set_album(copy, sonque_media_get_album(self));
  sonque_media_set_genre(copy, sonque_media_get_genre(self));
  sonque_media_set_grouping(copy, sonque_media_get_grouping(self));
  sonque_media_set_comment(copy, sonque_media_get_comment(self));
  sonque_media_set_year(copy, sonque_media_get_year(self));
  sonque_media_set_bitrate(copy, sonque_media_get_bitrate(self));
  sonque_media_set_length(copy, sonque_media_get_length(self));
  sonque_media_set_samplerate(copy, sonque_media_get_samplerate(self));
  sonque_media_set_bpm(copy, sonque_media_get_bpm(self));
  sonque_media_set_rating(copy, sonque_media_get_rating(self));
  sonque_media_set_play_count(copy, sonque_media_get_play_count(self));
  sonque_media_set_skip_count(copy, sonque_media_get_skip_count(self));
  sonque_media_set_date_added(copy, sonque_media_get_date_added(self));
  sonque_media_set_last_played(copy, sonque_media_get_last_played(self));
  sonque_media_set_lyrics(copy, sonque_media_get_lyrics(self));
  sonque_media_set_isPreview(copy, sonque_media_get_isPreview(self));
  sonque_media_set_isTemporary(copy, sonque_media_get_isTemporary(self));
  sonque_media_set_last_modified(copy, sonque_media_get_last_modified(self));
  sonque_media_set_showIndicator(copy, sonque_media_get_showIndicator(self));
  // The image is shared, not duplicated: both records hold a reference on the same icon.
  sonque_media_set_unique_status_image(copy, sonque_media_get_unique_status_image(self));
  sonque_media_set_location_unknown(copy, sonque_media_get_location_unknown(self));
  return copy;
}

// ---- display texts ----

gboolean sonque_media_is_valid_string_field(const gchar* text) { return !Sonque::Text::is_blank(text); }

// The translated "Unknown", which the class sets up; callers may come before any record exists.
static const gchar* unknown_text() {
  // g_once_init_enter needs a static location that starts at zero. The first thread does the work
  // while others wait, and later calls just test the value.
  static gsize ready = 0;
  if (g_once_init_enter(&ready)) {
    // Referencing the class runs class_init if it has not run yet, which sets
    // sonque_media_UNKNOWN. The reference can be dropped at once, since the string is not tied to
    // it.
    g_type_class_unref(g_type_class_ref(SONQUE_TYPE_MEDIA));
    // The value must not be zero, as zero means that initialisation is still to be done.
    g_once_init_leave(&ready, 1);
  }
  return sonque_media_UNKNOWN;
}

gchar* sonque_media_get_simple_display_text(const gchar* text) {
  // Returns a new string in both cases, so callers free the result without asking whether the text
  // was blank.
  return Sonque::Text::make_valid(Sonque::Text::is_blank(text) ? unknown_text() : text);
}

// The file's base name from the locale's encoding; "Unknown" when it cannot be read.
static gchar* display_basename(SonqueMedia* self) {
  GFile* file = sonque_media_get_file(self);
  gchar* base = file ? g_file_get_basename(file) : nullptr;
  gchar* converted = Sonque::Text::locale_to_utf8(base ? base : sonque_media_UNKNOWN);
  g_free(base);
  if (Sonque::Text::is_blank(converted)) {
    g_free(converted);
    // Reading the global directly is fine here: self exists, so its class has been initialised. A
    // copy is returned because the caller frees the result.
    return g_strdup(sonque_media_UNKNOWN);
  }
  return converted;
}

gchar* sonque_media_get_display_title(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(nullptr);
  const gchar* title = sonque_media_get_title(self);
  // A blank title falls through to the file's base name, so an untagged a.mp3 is shown as "a.mp3",
  // extension included.
  if (!Sonque::Text::is_blank(title)) return Sonque::Text::make_valid(title);
  return display_basename(self);
}

gchar* sonque_media_get_display_filename(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(nullptr);
  return display_basename(self);
}

gchar* sonque_media_get_display_location(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(nullptr);
  // A temporary record has no location worth showing, and gets an empty text rather than
  // "Unknown". This is tested before the file is looked at.
  if (sonque_media_get_isTemporary(self)) return g_strdup("");
  GFile* file = sonque_media_get_file(self);
  // Unlike the file object, which is borrowed, the path is a new string. It is null for a file
  // that has no local path.
  gchar* path = file ? g_file_get_path(file) : nullptr;
  gchar* converted = Sonque::Text::locale_to_utf8(path);
  g_free(path);
  if (Sonque::Text::is_blank(converted)) {
    g_free(converted);
    return g_strdup(sonque_media_UNKNOWN);
  }
  gchar* scheme = g_file_get_uri_scheme(file);
  gchar* location = g_strdup_printf("%s:/%s", scheme ? scheme : "", converted);
  g_free(scheme);
  g_free(converted);
  return location;
}

// One definition per tag. The value is read through the dispatcher, and the returned string
// belongs to the caller.
#define DISPLAY_TAG(c)                                                       \
  gchar* sonque_media_get_display_##c(SonqueMedia* self) {                   \
    SONQUE_MEDIA_CHECK(nullptr);                                             \
    return sonque_media_get_simple_display_text(sonque_media_get_##c(self)); \
  }
DISPLAY_TAG(artist)
DISPLAY_TAG(composer)
DISPLAY_TAG(album)
DISPLAY_TAG(genre)
#undef DISPLAY_TAG

gchar* sonque_media_get_display_album_artist(SonqueMedia* self, gboolean use_artist_if_empty) {
  SONQUE_MEDIA_CHECK(nullptr);
  // The album artist wins when it is set. If it is blank and the artist is "Ana", the result is
  // "Ana" with the flag on and "Unknown" with it off; a blank artist gives "Unknown" either way.
  const gchar* album_artist = sonque_media_get_album_artist(self);
  if (!Sonque::Text::is_blank(album_artist)) return Sonque::Text::make_valid(album_artist);
  if (use_artist_if_empty) return sonque_media_get_simple_display_text(sonque_media_get_artist(self));
  return g_strdup(sonque_media_UNKNOWN);
}

// Derives a key from the album and its artist, so that records with the same two texts get the
// same number. It is a 32-bit hash, so different albums can also share one.
guint sonque_media_get_album_hashkey(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(0);
  const gchar* album = sonque_media_get_album(self);
  const gchar* album_artist = sonque_media_get_album_artist(self);
  // The track artist stands in when there is no album artist. Album "Live" with a blank album
  // artist and artist "Ana" hashes "LiveAna", the same as if the album artist were "Ana".
  const gchar* artist = Sonque::Text::is_blank(album_artist) ? sonque_media_get_artist(self) : album_artist;
  // A std::string must not be built from a null pointer, and the text fields can be null, hence
  // the empty text in its place.
  std::string key = album ? album : "";
  key += artist ? artist : "";
  return g_str_hash(key.c_str());
}

// The escaped value in bold.
static std::string bold(const char* text) {
  // The text is made valid before it is escaped, because g_markup_escape_text expects valid UTF-8.
  // Escaping turns characters such as an ampersand into entities, so a tag cannot break the
  // surrounding markup.
  gchar* valid = Sonque::Text::make_valid(text);
  gchar* escaped = g_markup_escape_text(valid, -1);
  std::string out = std::string("<b>") + escaped + "</b>";
  g_free(escaped);
  g_free(valid);
  return out;
}

gchar* sonque_media_get_title_markup(SonqueMedia* self) {
  SONQUE_MEDIA_CHECK(nullptr);
  const gchar* artist = sonque_media_get_artist(self);
  const gchar* album = sonque_media_get_album(self);
  bool has_artist = !Sonque::Text::is_blank(artist);
  bool has_album = !Sonque::Text::is_blank(album);
  // The display title already falls back to the file name, so there is a name to show even when
  // the title is blank.
  gchar* name = sonque_media_get_display_title(self);
  std::string name_markup = bold(name);
  g_free(name);
  // With neither artist nor album there is no sentence to build, and the bold name alone is the
  // result.
  if (!has_artist && !has_album) return g_strdup(name_markup.c_str());

  // Whole sentences are translated, not fragments, so a translation can put the placeholders in a
  // different order. The text around them is copied unescaped and has to be valid markup itself.
  const char* templ = has_artist && has_album ? _("$NAME by $ARTIST on $ALBUM")
                      : has_artist            ? _("$NAME by $ARTIST")
                                              : _("$NAME on $ALBUM");
  // A blank tag leaves an empty string. The template chosen above does not mention that tag, so
  // the empty value normally goes unused.
  const std::string artist_markup = has_artist ? bold(artist) : std::string();
  const std::string album_markup = has_album ? bold(album) : std::string();
  // One pass over the template: a tag that itself reads "$ALBUM" stays as the user wrote it.
  struct Placeholder {
    std::string_view word;
    // Points at the strings above, which live until the function returns, so the table does not
    // copy them.
    const std::string* markup;
  };
  // None of these words is the beginning of another, so the order of the table does not affect
  // which one matches.
  const Placeholder placeholders[] = {
      {"$NAME", &name_markup}, {"$ARTIST", &artist_markup}, {"$ALBUM", &album_markup}};
  std::string out;
  std::string_view rest = templ;
  // Each round takes at least one byte off the front, either a whole placeholder or a single
  // character, so the loop ends. Inserted markup goes to out and is not scanned again.
  while (!rest.empty()) {
    bool replaced = false;
    if (rest.front() == '$') {
      for (const auto& p : placeholders) {
        // substr shortens its result near the end of the template, so a trailing "$AL" is compared
        // in full length, fails to match and is copied as text.
        if (rest.substr(0, p.word.size()) == p.word) {
          out += *p.markup;
          rest.remove_prefix(p.word.size());
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      // A dollar sign that starts no known word is kept. Copying byte by byte leaves multi-byte
      // UTF-8 characters intact, because their bytes go out in the same order.
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  // The caller frees the result with g_free, so the std::string is copied into GLib memory.
  return g_strdup(out.c_str());
}
