/*
 * Declares a GObject track record in three layers: an instance struct that keeps its data behind a
 * private pointer, a class struct of accessor slots, and exported functions for callers. A field
 * access enters through an exported function and is answered by the slot of the instance's own
 * class, so code holding a base pointer still gets a subclass's behaviour. Return types show
 * ownership: a plain gchar* is the caller's to free, a const gchar* or object pointer from a
 * getter stays with the record. The row id stands apart, with no slot to override.
 */
#pragma once
/* SonqueMedia: the record of one track (its file, tags, play statistics and view flags).
 *
 * Every property but "rowid" is read and written through the class's virtual accessors, so a
 * subclass may override how a field is read or stored; a subclass that overrides a setter takes over
 * its "notify" too. String getters return the record's own string, object getters the record's own
 * reference (neither is to be freed), except sonque_media_get_uri, which computes a new string from
 * the record's file. Display functions return new strings, always valid UTF-8. */
#include <gio/gio.h>

#include "sonque-types.h"

/* Gives the declarations C linkage, so C++ code that includes this header links against the same
   unmangled symbols. The SonqueMedia, SonqueMediaClass and SonqueMediaPrivate names are used below
   without a typedef here, so sonque-types.h has to be included first. */
G_BEGIN_DECLS

#define SONQUE_TYPE_MEDIA (sonque_media_get_type())
#define SONQUE_MEDIA(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_MEDIA, SonqueMedia))
#define SONQUE_MEDIA_CLASS(klass) (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_MEDIA, SonqueMediaClass))
#define SONQUE_IS_MEDIA(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_MEDIA))
#define SONQUE_IS_MEDIA_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_MEDIA))
#define SONQUE_MEDIA_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_MEDIA, SonqueMediaClass))

struct _SonqueMedia {
  /* Must stay the first member: GObject treats a pointer to the record as a pointer to its parent,
     and the cast macros rely on the two sharing one address. */
  GObject parent_instance;
  /* Keeping the fields behind this pointer lets them change without altering the size of the
     struct that subclasses embed. */
  SonqueMediaPrivate* priv;
};

/* The table of overridable accessors. A subclass embeds this struct at the start of its own and
   replaces slots in its class_init; slots it leaves alone keep the parent's functions, because
   GObject copies the parent class first. The order of the slots is binary interface: inserting,
   removing or moving one shifts all those after it and breaks subclasses built against the old
   layout. */
struct _SonqueMediaClass {
  GObjectClass parent_class;
  /* An override must return a newly allocated string, since callers free the result; handing out a
     string the record still holds would lead to a double free. The other string slots have the
     opposite contract. */
  gchar* (*get_uri)(SonqueMedia* self);
  void (*set_uri)(SonqueMedia* self, const gchar* value);
  /* Sizes are 64-bit because a guint stops at 4294967295, one byte short of 4 GiB. */
  guint64 (*get_file_size)(SonqueMedia* self);
  void (*set_file_size)(SonqueMedia* self, guint64 value);
  /* The one getter slot with no setter beside it: callers can ask whether the file exists but
     cannot store an answer. */
  gboolean (*get_file_exists)(SonqueMedia* self);
  /* The result is borrowed, so an override has to return an object that the record itself keeps
     alive, not a fresh reference that nobody would release. */
  GFile* (*get_file)(SonqueMedia* self);
  void (*set_file)(SonqueMedia* self, GFile* value);
  gboolean (*get_isPreview)(SonqueMedia* self);
  void (*set_isPreview)(SonqueMedia* self, gboolean value);
  gboolean (*get_isTemporary)(SonqueMedia* self);
  void (*set_isTemporary)(SonqueMedia* self, gboolean value);
  gboolean (*get_location_unknown)(SonqueMedia* self);
  void (*set_location_unknown)(SonqueMedia* self, gboolean value);
  gboolean (*get_has_embedded)(SonqueMedia* self);
  void (*set_has_embedded)(SonqueMedia* self, gboolean value);
  GIcon* (*get_unique_status_image)(SonqueMedia* self);
  void (*set_unique_status_image)(SonqueMedia* self, GIcon* value);
  gboolean (*get_showIndicator)(SonqueMedia* self);
  void (*set_showIndicator)(SonqueMedia* self, gboolean value);
  /* The const return means the caller does not free it. An override that builds its text must
     therefore store it in the instance; returning a new allocation leaks it on each call. The same
     holds for the other const string slots below. */
  const gchar* (*get_title)(SonqueMedia* self);
  void (*set_title)(SonqueMedia* self, const gchar* value);
  guint (*get_track)(SonqueMedia* self);
  void (*set_track)(SonqueMedia* self, guint value);
  guint (*get_track_count)(SonqueMedia* self);
  void (*set_track_count)(SonqueMedia* self, guint value);
  const gchar* (*get_composer)(SonqueMedia* self);
  void (*set_composer)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_artist)(SonqueMedia* self);
  void (*set_artist)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_album_artist)(SonqueMedia* self);
  void (*set_album_artist)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_album)(SonqueMedia* self);
  void (*set_album)(SonqueMedia* self, const gchar* value);
  guint (*get_album_number)(SonqueMedia* self);
  void (*set_album_number)(SonqueMedia* self, guint value);
  guint (*get_album_count)(SonqueMedia* self);
  void (*set_album_count)(SonqueMedia* self, guint value);
  /* Neither side of this pair transfers ownership, so an override that took a reference on the
     album would change its lifetime. */
  SonqueAlbum* (*get_album_info)(SonqueMedia* self);
  void (*set_album_info)(SonqueMedia* self, SonqueAlbum* value);
  const gchar* (*get_grouping)(SonqueMedia* self);
  void (*set_grouping)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_genre)(SonqueMedia* self);
  void (*set_genre)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_comment)(SonqueMedia* self);
  void (*set_comment)(SonqueMedia* self, const gchar* value);
  const gchar* (*get_lyrics)(SonqueMedia* self);
  void (*set_lyrics)(SonqueMedia* self, const gchar* value);
  guint (*get_year)(SonqueMedia* self);
  void (*set_year)(SonqueMedia* self, guint value);
  guint (*get_bitrate)(SonqueMedia* self);
  void (*set_bitrate)(SonqueMedia* self, guint value);
  guint (*get_bpm)(SonqueMedia* self);
  void (*set_bpm)(SonqueMedia* self, guint value);
  guint (*get_samplerate)(SonqueMedia* self);
  void (*set_samplerate)(SonqueMedia* self, guint value);
  guint (*get_length)(SonqueMedia* self);
  void (*set_length)(SonqueMedia* self, guint value);
  guint (*get_rating)(SonqueMedia* self);
  /* The argument is unsigned, so a caller's -1 arrives as 4294967295 and, by the upper limit of 5,
     counts as the top rating, not as none. */
  void (*set_rating)(SonqueMedia* self, guint value);
  guint (*get_play_count)(SonqueMedia* self);
  void (*set_play_count)(SonqueMedia* self, guint value);
  guint (*get_skip_count)(SonqueMedia* self);
  void (*set_skip_count)(SonqueMedia* self, guint value);
  guint (*get_date_added)(SonqueMedia* self);
  void (*set_date_added)(SonqueMedia* self, guint value);
  guint (*get_last_played)(SonqueMedia* self);
  void (*set_last_played)(SonqueMedia* self, guint value);
  guint (*get_last_modified)(SonqueMedia* self);
  void (*set_last_modified)(SonqueMedia* self, guint value);
  /* Signed, unlike the guint statistics before it, so mixing the two in a comparison converts a
     negative position to a large unsigned number. */
  gint (*get_resume_pos)(SonqueMedia* self);
  void (*set_resume_pos)(SonqueMedia* self, gint value);
};

/* The translation of "Unknown" in the "sonque" text domain, set when the class is first used. */
SONQUE_API extern gchar* sonque_media_UNKNOWN;

/* Registers the type on first use but does not initialise the class, so calling it alone does not
   set sonque_media_UNKNOWN; creating a record or taking a class reference does. G_GNUC_CONST also
   lets the compiler drop a call whose result is ignored; g_type_ensure avoids that. */
SONQUE_API GType sonque_media_get_type(void) G_GNUC_CONST;

/* The caller owns the returned reference. The type derives from plain GObject, so the reference is
   not floating and needs no sinking. */
SONQUE_API SonqueMedia* sonque_media_new(const gchar* uri);
/* The form for subclass constructors, which pass their own type so that the new instance gets
   their class table. `object_type` must be SONQUE_TYPE_MEDIA or a type derived from it. */
SONQUE_API SonqueMedia* sonque_media_construct(GType object_type, const gchar* uri);
SONQUE_API SonqueMedia* sonque_media_new_from_file(GFile* file);
/* Counterpart of sonque_media_construct for a subclass that starts from a GFile instead of a URI
   string. */
SONQUE_API SonqueMedia* sonque_media_construct_from_file(GType object_type, GFile* file);
/* A new record (of the base type, not yet stored: rowid 0, no album, resume position 0) for the same
 * URI with the same tags, statistics and flags. */
SONQUE_API SonqueMedia* sonque_media_copy(SonqueMedia* self);

/* Not virtual: the class struct has no slot for it. The value has the same 64-bit type as the ids
   that sonque_library_media_from_id takes, and 0 marks a record that is not yet stored. */
SONQUE_API gint64 sonque_media_get_rowid(SonqueMedia* self);
SONQUE_API void sonque_media_set_rowid(SonqueMedia* self, gint64 value);
/* Release the result with g_free. Because each call builds a new string, fetch it once when it is
   needed repeatedly, and do not nest the call where the pointer would be lost. */
SONQUE_API gchar* sonque_media_get_uri(SonqueMedia* self);
SONQUE_API void sonque_media_set_uri(SonqueMedia* self, const gchar* value);
SONQUE_API guint64 sonque_media_get_file_size(SonqueMedia* self);
SONQUE_API void sonque_media_set_file_size(SonqueMedia* self, guint64 value);
SONQUE_API gboolean sonque_media_get_file_exists(SonqueMedia* self);
/* Take a reference with g_object_ref to keep the file beyond the record's life or past a later
   sonque_media_set_file. */
SONQUE_API GFile* sonque_media_get_file(SonqueMedia* self);
/* Also changes what sonque_media_get_uri reports, since the URI is computed from the file. */
SONQUE_API void sonque_media_set_file(SonqueMedia* self, GFile* value);
SONQUE_API gboolean sonque_media_get_isPreview(SonqueMedia* self);
SONQUE_API void sonque_media_set_isPreview(SonqueMedia* self, gboolean value);
SONQUE_API gboolean sonque_media_get_isTemporary(SonqueMedia* self);
SONQUE_API void sonque_media_set_isTemporary(SonqueMedia* self, gboolean value);
SONQUE_API gboolean sonque_media_get_location_unknown(SonqueMedia* self);
SONQUE_API void sonque_media_set_location_unknown(SonqueMedia* self, gboolean value);
SONQUE_API gboolean sonque_media_get_has_embedded(SonqueMedia* self);
SONQUE_API void sonque_media_set_has_embedded(SonqueMedia* self, gboolean value);
SONQUE_API GIcon* sonque_media_get_unique_status_image(SonqueMedia* self);
SONQUE_API void sonque_media_set_unique_status_image(SonqueMedia* self, GIcon* value);
SONQUE_API gboolean sonque_media_get_showIndicator(SonqueMedia* self);
SONQUE_API void sonque_media_set_showIndicator(SonqueMedia* self, gboolean value);
/* Copy the text with g_strdup if it must outlast the record or a later change of the title; the
   pointer is to the record's own storage. */
SONQUE_API const gchar* sonque_media_get_title(SonqueMedia* self);
SONQUE_API void sonque_media_set_title(SonqueMedia* self, const gchar* value);
SONQUE_API guint sonque_media_get_track(SonqueMedia* self);
SONQUE_API void sonque_media_set_track(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_track_count(SonqueMedia* self);
SONQUE_API void sonque_media_set_track_count(SonqueMedia* self, guint value);
SONQUE_API const gchar* sonque_media_get_composer(SonqueMedia* self);
SONQUE_API void sonque_media_set_composer(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_artist(SonqueMedia* self);
SONQUE_API void sonque_media_set_artist(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_album_artist(SonqueMedia* self);
SONQUE_API void sonque_media_set_album_artist(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_album(SonqueMedia* self);
SONQUE_API void sonque_media_set_album(SonqueMedia* self, const gchar* value);
SONQUE_API guint sonque_media_get_album_number(SonqueMedia* self);
SONQUE_API void sonque_media_set_album_number(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_album_count(SonqueMedia* self);
SONQUE_API void sonque_media_set_album_count(SonqueMedia* self, guint value);
/* The album is not owned by the record; the record forgets it when the album is finalized. */
SONQUE_API SonqueAlbum* sonque_media_get_album_info(SonqueMedia* self);
/* Setting an album does not keep it alive: the caller or another owner must hold a reference for
   as long as the link should last, after which the getter no longer returns it. */
SONQUE_API void sonque_media_set_album_info(SonqueMedia* self, SonqueAlbum* value);
SONQUE_API const gchar* sonque_media_get_grouping(SonqueMedia* self);
SONQUE_API void sonque_media_set_grouping(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_genre(SonqueMedia* self);
SONQUE_API void sonque_media_set_genre(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_comment(SonqueMedia* self);
SONQUE_API void sonque_media_set_comment(SonqueMedia* self, const gchar* value);
SONQUE_API const gchar* sonque_media_get_lyrics(SonqueMedia* self);
SONQUE_API void sonque_media_set_lyrics(SonqueMedia* self, const gchar* value);
SONQUE_API guint sonque_media_get_year(SonqueMedia* self);
SONQUE_API void sonque_media_set_year(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_bitrate(SonqueMedia* self);
SONQUE_API void sonque_media_set_bitrate(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_bpm(SonqueMedia* self);
SONQUE_API void sonque_media_set_bpm(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_samplerate(SonqueMedia* self);
SONQUE_API void sonque_media_set_samplerate(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_length(SonqueMedia* self);
SONQUE_API void sonque_media_set_length(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_rating(SonqueMedia* self);
/* Values above 5 store 5. */
SONQUE_API void sonque_media_set_rating(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_play_count(SonqueMedia* self);
/* Stores an absolute count, not an increment: to count one more play, read the value and write it
   back plus one, as from 4 to 5. Those are two separate calls, so concurrent updates could lose a
   play. */
SONQUE_API void sonque_media_set_play_count(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_skip_count(SonqueMedia* self);
SONQUE_API void sonque_media_set_skip_count(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_date_added(SonqueMedia* self);
SONQUE_API void sonque_media_set_date_added(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_last_played(SonqueMedia* self);
SONQUE_API void sonque_media_set_last_played(SonqueMedia* self, guint value);
SONQUE_API guint sonque_media_get_last_modified(SonqueMedia* self);
SONQUE_API void sonque_media_set_last_modified(SonqueMedia* self, guint value);
SONQUE_API gint sonque_media_get_resume_pos(SonqueMedia* self);
SONQUE_API void sonque_media_set_resume_pos(SonqueMedia* self, gint value);

/* This function and the other display functions return text for the caller to g_free, unlike the
   raw tag getters. They have no slots in the class struct, so a subclass cannot replace them
   directly. */
SONQUE_API gchar* sonque_media_get_display_title(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_filename(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_location(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_artist(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_composer(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_album(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_genre(SonqueMedia* self);
SONQUE_API gchar* sonque_media_get_display_album_artist(SonqueMedia* self, gboolean use_artist_if_empty);
/* Pango markup naming the track on one line; every inserted tag is escaped. */
SONQUE_API gchar* sonque_media_get_title_markup(SonqueMedia* self);
/* The key that an album of the same name and artist computes too. */
SONQUE_API guint sonque_media_get_album_hashkey(SonqueMedia* self);

/* Takes bare text and no record, so a tag can be tested before any record exists. */
SONQUE_API gboolean sonque_media_is_valid_string_field(const gchar* text);
SONQUE_API gchar* sonque_media_get_simple_display_text(const gchar* text);

/* Lets g_autoptr(SonqueMedia) drop one reference at the end of the scope. Use it for owned results
   such as those of sonque_media_new or sonque_media_copy, not for a borrowed pointer, and hand the
   record on with g_steal_pointer when it must survive the scope. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueMedia, g_object_unref)

G_END_DECLS
