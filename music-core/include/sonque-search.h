#pragma once
/* Search and sorting: the folding of text for search matching, the rules by which a record matches a
 * search text or a set of column-browser choices, star ratings typed into the search box, the media
 * comparisons used to sort views, a holder that carries such a comparison as a value, and a few
 * string utilities. All are pure functions of their arguments and may run on any thread. */
#include <gio/gio.h>

#include "sonque-types.h"

G_BEGIN_DECLS

/* True for NULL; otherwise for "" only, or (check_white_space) for text of ASCII white space. */
SONQUE_API gboolean sonque_string_is_empty(const gchar* text, gboolean check_white_space);
SONQUE_API gboolean sonque_string_is_white_space(const gchar* text);
/* The locale's collation order; NULL sorts before any text. Negative, zero or positive. */
SONQUE_API gint sonque_string_compare(const gchar* a, const gchar* b);
/* Lower case without accents, white space, dashes, open brackets and most punctuation: a new string. */
SONQUE_API gchar* sonque_string_canonicalize_for_search(const gchar* str);
/* 0 for a character that the folding drops, else its lower case. */
SONQUE_API gunichar sonque_string_strip_char(gunichar c);
SONQUE_API gchar* sonque_string_to_title_case(const gchar* text);
SONQUE_API gchar* sonque_string_locale_to_utf8(const gchar* string_locale);
/* Whether the stripped search text is a rating ("***"), and the folded search text (new string). */
SONQUE_API void sonque_string_base_search_method(const gchar* search, gboolean* valid_rating,
                                                 gchar** parsed_search_string);
/* The number made of the text's decimal digits (at most 18; a leading zero reads octal), else 0. */
SONQUE_API guint64 sonque_string_uint_from_string(const gchar* str);

SONQUE_API gchar* sonque_search_get_valid_search_string(const gchar* s);
/* The number of stars of a text made of "*" only (a new integer, g_free), or NULL. */
SONQUE_API gint* sonque_search_get_rating_from_string(const gchar* rating_string);
/* `search` is already folded. */
SONQUE_API gboolean sonque_search_match_string_to_media(SonqueMedia* m, const gchar* search);
/* Empty texts and -1 choose everything. */
SONQUE_API gboolean sonque_search_match_fields_to_media(SonqueMedia* media, const gchar* album_artist,
                                                        const gchar* album, const gchar* genre,
                                                        const gchar* grouping, const gchar* composer,
                                                        gint year, gint rating);
/* A new array (each record once, with a reference) of the records of `to_search` that pass the
 * choices; a cancelled walk gives what it found so far. */
SONQUE_API GPtrArray* sonque_search_search_in_media_list(GPtrArray* to_search, const gchar* album_artist,
                                                         const gchar* album, const gchar* genre,
                                                         const gchar* grouping, const gchar* composer,
                                                         gint year, gint rating, GCancellable* cancellable);

SONQUE_API gint sonque_compare_titles(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_genres(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_artists(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_album_artists(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_albums(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_track_numbers(SonqueMedia* a, SonqueMedia* b);
SONQUE_API gint sonque_compare_standard(gint a, gint b);
SONQUE_API gint sonque_compare_standard_unsigned(guint a, guint b);
SONQUE_API gint sonque_compare_standard_64(gint64 a, gint64 b);

/* SonqueCompareFuncHolder: a media comparison as a reference-counted value. */
typedef gint (*SonqueCompareFunc)(SonqueMedia* a, SonqueMedia* b, gpointer user_data);

#define SONQUE_TYPE_COMPARE_FUNC_HOLDER (sonque_compare_func_holder_get_type())
typedef struct _SonqueCompareFuncHolder SonqueCompareFuncHolder;
typedef struct _SonqueCompareFuncHolderClass SonqueCompareFuncHolderClass;

struct _SonqueCompareFuncHolder {
  GTypeInstance parent_instance;
  volatile int ref_count;
  gpointer priv;
  SonqueCompareFunc compare_func;
  gpointer compare_func_target;
  GDestroyNotify compare_func_target_destroy_notify;
};

struct _SonqueCompareFuncHolderClass {
  GTypeClass parent_class;
  void (*finalize)(SonqueCompareFuncHolder* self);
};

SONQUE_API GType sonque_compare_func_holder_get_type(void) G_GNUC_CONST;
/* The holder owns `target` and releases it with `target_destroy_notify`. */
SONQUE_API SonqueCompareFuncHolder* sonque_compare_func_holder_new(SonqueCompareFunc compare_func,
                                                                   gpointer target,
                                                                   GDestroyNotify target_destroy_notify);
SONQUE_API SonqueCompareFuncHolder* sonque_compare_func_holder_construct(
    GType object_type, SonqueCompareFunc compare_func, gpointer target, GDestroyNotify target_destroy_notify);
SONQUE_API gpointer sonque_compare_func_holder_ref(gpointer instance);
SONQUE_API void sonque_compare_func_holder_unref(gpointer instance);
SONQUE_API GParamSpec* sonque_param_spec_compare_func_holder(const gchar* name, const gchar* nick,
                                                             const gchar* blurb, GType object_type,
                                                             GParamFlags flags);
SONQUE_API void sonque_value_set_compare_func_holder(GValue* value, gpointer v_object);
SONQUE_API void sonque_value_take_compare_func_holder(GValue* value, gpointer v_object);
SONQUE_API gpointer sonque_value_get_compare_func_holder(const GValue* value);

G_END_DECLS
