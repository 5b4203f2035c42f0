/*
 * Declares a GObject type for a single test, plus the two enumerations that choose its field and
 * its comparator. A query is made empty or with its three parts at once, can be changed through
 * the setters, and is then handed to a smart playlist, which tests records against it. The value
 * travels as a GValue: the setter copies and the getter lends, so a caller unsets what it passed
 * in but leaves alone what it got back.
 */
#pragma once
/* SonqueSmartQuery: one test of a smart playlist's rule: a record field, a comparator and a value
 * (text for text fields, a 32-bit integer for number and date fields). */
#include <glib-object.h>

#include "sonque-types.h"

G_BEGIN_DECLS

typedef enum {
  /* The numbers run from 0 to 14 in alphabetical order of the names. A field inserted in its
     alphabetical place would renumber those after it, and a program already built against this
     header would then ask for the wrong field. */
  SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM = 0,
  SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST = 1,
  SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE = 2,
  SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT = 3,
  SONQUE_SMART_QUERY_FIELD_TYPE_COMPOSER = 4,
  SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED = 5,
  SONQUE_SMART_QUERY_FIELD_TYPE_GENRE = 6,
  SONQUE_SMART_QUERY_FIELD_TYPE_GROUPING = 7,
  SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED = 8,
  SONQUE_SMART_QUERY_FIELD_TYPE_LENGTH = 9,
  SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT = 10,
  SONQUE_SMART_QUERY_FIELD_TYPE_RATING = 11,
  SONQUE_SMART_QUERY_FIELD_TYPE_SKIPCOUNT = 12,
  SONQUE_SMART_QUERY_FIELD_TYPE_TITLE = 13,
  SONQUE_SMART_QUERY_FIELD_TYPE_YEAR = 14
} SonqueSmartQueryFieldType;

/* One numbering serves text, number and date fields alike, so a comparator does not tell which
   type the value must hold; the field decides that. */
typedef enum {
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS = 0,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT = 1,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS = 2,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_NOT_CONTAINS = 3,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY = 4,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_MOST = 5,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST = 6,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN = 7,
  SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_BEFORE = 8
} SonqueSmartQueryComparatorType;

#define SONQUE_SMART_QUERY_TYPE_FIELD_TYPE (sonque_smart_query_field_type_get_type())
#define SONQUE_SMART_QUERY_TYPE_COMPARATOR_TYPE (sonque_smart_query_comparator_type_get_type())
/* G_GNUC_CONST lets the compiler merge calls or drop one whose result is unused, so a bare call
   made just to register the type may vanish. Use the returned GType. */
SONQUE_API GType sonque_smart_query_field_type_get_type(void) G_GNUC_CONST;
SONQUE_API GType sonque_smart_query_comparator_type_get_type(void) G_GNUC_CONST;

#define SONQUE_TYPE_SMART_QUERY (sonque_smart_query_get_type())
#define SONQUE_SMART_QUERY(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), SONQUE_TYPE_SMART_QUERY, SonqueSmartQuery))
#define SONQUE_SMART_QUERY_CLASS(klass) \
  (G_TYPE_CHECK_CLASS_CAST((klass), SONQUE_TYPE_SMART_QUERY, SonqueSmartQueryClass))
#define SONQUE_IS_SMART_QUERY(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), SONQUE_TYPE_SMART_QUERY))
#define SONQUE_IS_SMART_QUERY_CLASS(klass) (G_TYPE_CHECK_CLASS_TYPE((klass), SONQUE_TYPE_SMART_QUERY))
#define SONQUE_SMART_QUERY_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), SONQUE_TYPE_SMART_QUERY, SonqueSmartQueryClass))

/* The parent must stay the first member, because GObject casts treat both pointers as the same
   address. State kept behind priv can grow without changing the size that a subclass embeds. */
struct _SonqueSmartQuery {
  GObject parent_instance;
  SonqueSmartQueryPrivate* priv;
};

/* No virtual slots of its own: a subclass can override just what GObjectClass offers, and adding a
   slot here changes the class size that subclasses are compiled with. */
struct _SonqueSmartQueryClass {
  GObjectClass parent_class;
};

SONQUE_API GType sonque_smart_query_get_type(void) G_GNUC_CONST;
SONQUE_API SonqueSmartQuery* sonque_smart_query_new(void);
/* Takes the type to create, so that a subclass can pass its own GType and still get this type's
   construction. */
SONQUE_API SonqueSmartQuery* sonque_smart_query_construct(GType object_type);
/* Sets field, comparator, then a copy of value. */
SONQUE_API SonqueSmartQuery* sonque_smart_query_new_with_info(SonqueSmartQueryFieldType field,
                                                              SonqueSmartQueryComparatorType comparator,
                                                              const GValue* value);
SONQUE_API SonqueSmartQuery* sonque_smart_query_construct_with_info(GType object_type,
                                                                    SonqueSmartQueryFieldType field,
                                                                    SonqueSmartQueryComparatorType comparator,
                                                                    const GValue* value);

SONQUE_API gint sonque_smart_query_get_rowid(SonqueSmartQuery* self);
SONQUE_API void sonque_smart_query_set_rowid(SonqueSmartQuery* self, gint value);
SONQUE_API SonqueSmartQueryFieldType sonque_smart_query_get_field(SonqueSmartQuery* self);
SONQUE_API void sonque_smart_query_set_field(SonqueSmartQuery* self, SonqueSmartQueryFieldType value);
SONQUE_API SonqueSmartQueryComparatorType sonque_smart_query_get_comparator(SonqueSmartQuery* self);
SONQUE_API void sonque_smart_query_set_comparator(SonqueSmartQuery* self,
                                                  SonqueSmartQueryComparatorType value);
/* Fills `result` with the stored value itself (borrowed: do not unset it). */
SONQUE_API void sonque_smart_query_get_value(SonqueSmartQuery* self, GValue* result);
/* Stores a copy of `value`. */
SONQUE_API void sonque_smart_query_set_value(SonqueSmartQuery* self, const GValue* value);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(SonqueSmartQuery, g_object_unref)

G_END_DECLS
