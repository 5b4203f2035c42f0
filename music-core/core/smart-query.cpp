// One query of a smart playlist's rule, and the registered enumerations of its field and comparator.
#include "sonque-smart-query.h"

// Holds one condition as a field, a comparator and a value of any GValue type, together with a row
// id. Property writes and the constructor with info pass through the public setters, which store
// and notify. The value is the one member that owns memory: set_value replaces it with a deep copy
// and finalize releases it. A smart playlist compiles the query when a pass starts and is not told
// of later changes, so an edited query takes effect with the next pass.
struct _SonqueSmartQueryPrivate {
  gint rowid;
  SonqueSmartQueryFieldType field;
  SonqueSmartQueryComparatorType comparator;
  GValue value;
};

// As ids start at 1, PROP_0 fills the unused zero slot and N_PROPS gives the array its size.
enum { PROP_0, PROP_ROWID, PROP_FIELD, PROP_COMPARATOR, PROP_VALUE, N_PROPS };
static GParamSpec* query_props[N_PROPS];

G_DEFINE_TYPE_WITH_PRIVATE(SonqueSmartQuery, sonque_smart_query, G_TYPE_OBJECT)

GType sonque_smart_query_field_type_get_type(void) {
  static gsize type = 0;
  // The first caller registers the enumeration and publishes its id; concurrent callers wait, and
  // later ones skip the block. GLib goes on using the table, hence static.
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM, "SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM", "album"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST, "SONQUE_SMART_QUERY_FIELD_TYPE_ARTIST", "artist"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE, "SONQUE_SMART_QUERY_FIELD_TYPE_BITRATE", "bitrate"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT, "SONQUE_SMART_QUERY_FIELD_TYPE_COMMENT", "comment"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_COMPOSER, "SONQUE_SMART_QUERY_FIELD_TYPE_COMPOSER", "composer"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED, "SONQUE_SMART_QUERY_FIELD_TYPE_DATE_ADDED", "date-added"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_GENRE, "SONQUE_SMART_QUERY_FIELD_TYPE_GENRE", "genre"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_GROUPING, "SONQUE_SMART_QUERY_FIELD_TYPE_GROUPING", "grouping"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED, "SONQUE_SMART_QUERY_FIELD_TYPE_LAST_PLAYED",
         "last-played"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_LENGTH, "SONQUE_SMART_QUERY_FIELD_TYPE_LENGTH", "length"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT, "SONQUE_SMART_QUERY_FIELD_TYPE_PLAYCOUNT", "playcount"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_RATING, "SONQUE_SMART_QUERY_FIELD_TYPE_RATING", "rating"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_SKIPCOUNT, "SONQUE_SMART_QUERY_FIELD_TYPE_SKIPCOUNT", "skipcount"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_TITLE, "SONQUE_SMART_QUERY_FIELD_TYPE_TITLE", "title"},
        {SONQUE_SMART_QUERY_FIELD_TYPE_YEAR, "SONQUE_SMART_QUERY_FIELD_TYPE_YEAR", "year"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonqueSmartQueryFieldType", values));
  }
  return type;
}

// Registered in the same way as the field type. The nicknames, such as is-at-most, are what GLib
// finds a value by in g_enum_get_value_by_nick, so renaming one changes what such lookups accept.
GType sonque_smart_query_comparator_type_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS", "is"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_NOT", "is-not"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_CONTAINS",
         "contains"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_NOT_CONTAINS, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_NOT_CONTAINS",
         "not-contains"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_EXACTLY",
         "is-exactly"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_MOST, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_MOST",
         "is-at-most"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_AT_LEAST",
         "is-at-least"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_WITHIN",
         "is-within"},
        {SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_BEFORE, "SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS_BEFORE",
         "is-before"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("SonqueSmartQueryComparatorType", values));
  }
  return type;
}

// Returns 0 for a null query, which is also the row id of a query that has not been given one.
gint sonque_smart_query_get_rowid(SonqueSmartQuery* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->rowid;
}
void sonque_smart_query_set_rowid(SonqueSmartQuery* self, gint value) {
  g_return_if_fail(self != NULL);
  self->priv->rowid = value;
  g_object_notify_by_pspec(G_OBJECT(self), query_props[PROP_ROWID]);
}
SonqueSmartQueryFieldType sonque_smart_query_get_field(SonqueSmartQuery* self) {
  g_return_val_if_fail(self != NULL, SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM);
  return self->priv->field;
}
// Stores and notifies even when the value is unchanged. The range is not checked here; code that
// compiles the query has to cope with an unknown field.
void sonque_smart_query_set_field(SonqueSmartQuery* self, SonqueSmartQueryFieldType value) {
  g_return_if_fail(self != NULL);
  self->priv->field = value;
  g_object_notify_by_pspec(G_OBJECT(self), query_props[PROP_FIELD]);
}
SonqueSmartQueryComparatorType sonque_smart_query_get_comparator(SonqueSmartQuery* self) {
  g_return_val_if_fail(self != NULL, SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS);
  return self->priv->comparator;
}
void sonque_smart_query_set_comparator(SonqueSmartQuery* self, SonqueSmartQueryComparatorType value) {
  g_return_if_fail(self != NULL);
  self->priv->comparator = value;
  g_object_notify_by_pspec(G_OBJECT(self), query_props[PROP_COMPARATOR]);
}
// Copies the GValue bit by bit, without duplicating its contents. A string in the result still
// belongs to the query, so the caller must not unset it and can use it only until the next
// set_value. Reading the value property gives an independent copy instead.
void sonque_smart_query_get_value(SonqueSmartQuery* self, GValue* result) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(result != NULL);
  *result = self->priv->value;
}
// Takes a deep copy, so the caller keeps ownership of its value. A value without a type is
// accepted and leaves the query with none.
void sonque_smart_query_set_value(SonqueSmartQuery* self, const GValue* value) {
  g_return_if_fail(self != NULL);
  g_return_if_fail(value != NULL);
  // Copied before the old value is released, because the argument may share its contents, for
  // instance when it came from get_value. Unsetting first would free a string that is still to be
  // copied.
  GValue copy = G_VALUE_INIT;
  if (G_VALUE_TYPE(value) != G_TYPE_INVALID) {
    g_value_init(&copy, G_VALUE_TYPE(value));
    g_value_copy(value, &copy);
  }
  if (G_VALUE_TYPE(&self->priv->value) != G_TYPE_INVALID) g_value_unset(&self->priv->value);
  // A plain struct assignment hands the contents of the copy to the query, so the local variable
  // must not be unset.
  self->priv->value = copy;
  g_object_notify_by_pspec(G_OBJECT(self), query_props[PROP_VALUE]);
}

// The new query starts with the integer value 0 set in init; the other members start from
// GObject's zeroed memory.
SonqueSmartQuery* sonque_smart_query_construct(GType object_type) {
  return static_cast<SonqueSmartQuery*>(g_object_new(object_type, nullptr));
}
SonqueSmartQuery* sonque_smart_query_new(void) {
  return sonque_smart_query_construct(SONQUE_TYPE_SMART_QUERY);
}
// Checks the value before creating the object, so null yields no query at all. The setters do the
// storing, and the given value is copied, so it stays the caller's.
SonqueSmartQuery* sonque_smart_query_construct_with_info(GType object_type, SonqueSmartQueryFieldType field,
                                                         SonqueSmartQueryComparatorType comparator,
                                                         const GValue* value) {
  g_return_val_if_fail(value != NULL, nullptr);
  SonqueSmartQuery* self = sonque_smart_query_construct(object_type);
  sonque_smart_query_set_field(self, field);
  sonque_smart_query_set_comparator(self, comparator);
  sonque_smart_query_set_value(self, value);
  return self;
}
SonqueSmartQuery* sonque_smart_query_new_with_info(SonqueSmartQueryFieldType field,
                                                   SonqueSmartQueryComparatorType comparator,
                                                   const GValue* value) {
  return sonque_smart_query_construct_with_info(SONQUE_TYPE_SMART_QUERY, field, comparator, value);
}

static void sonque_smart_query_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = SONQUE_SMART_QUERY(object);
  switch (id) {
    case PROP_ROWID:
      g_value_set_int(value, self->priv->rowid);
      break;
    case PROP_FIELD:
      g_value_set_enum(value, self->priv->field);
      break;
    case PROP_COMPARATOR:
      g_value_set_enum(value, self->priv->comparator);
      break;
    case PROP_VALUE:
      // g_value_set_boxed duplicates the held GValue, so the reader owns what it gets and may keep
      // it after the query changes.
      g_value_set_boxed(value, &self->priv->value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

static void sonque_smart_query_set_property(GObject* object, guint id, const GValue* value,
                                            GParamSpec* pspec) {
  auto* self = SONQUE_SMART_QUERY(object);
  switch (id) {
    case PROP_ROWID:
      sonque_smart_query_set_rowid(self, g_value_get_int(value));
      break;
    case PROP_FIELD:
      sonque_smart_query_set_field(self, static_cast<SonqueSmartQueryFieldType>(g_value_get_enum(value)));
      break;
    case PROP_COMPARATOR:
      sonque_smart_query_set_comparator(self,
                                        static_cast<SonqueSmartQueryComparatorType>(g_value_get_enum(value)));
      break;
    case PROP_VALUE:
      // A null box is ignored: the current value stays and no notification is sent.
      if (auto* v = static_cast<const GValue*>(g_value_get_boxed(value)))
        sonque_smart_query_set_value(self, v);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
}

// Releases the contents of the value, unless it was set to one without a type. The private struct
// is plain C data, so unlike the playlist's it needs no destructor call.
static void sonque_smart_query_finalize(GObject* object) {
  auto* self = SONQUE_SMART_QUERY(object);
  if (G_VALUE_TYPE(&self->priv->value) != G_TYPE_INVALID) g_value_unset(&self->priv->value);
  G_OBJECT_CLASS(sonque_smart_query_parent_class)->finalize(object);
}

static void sonque_smart_query_init(SonqueSmartQuery* self) {
  self->priv = static_cast<SonqueSmartQueryPrivate*>(sonque_smart_query_get_instance_private(self));
  // g_value_init demands a zeroed GValue, which holds here because GObject clears the private
  // block. The value thus has a type from the start, even before the first set_value.
  g_value_init(&self->priv->value, G_TYPE_INT);
  g_value_set_int(&self->priv->value, 0);
}

static void sonque_smart_query_class_init(SonqueSmartQueryClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = sonque_smart_query_get_property;
  object_class->set_property = sonque_smart_query_set_property;
  object_class->finalize = sonque_smart_query_finalize;
  // Explicit notify leaves the notification to the setters, and static strings lets GLib use the
  // literals without copying them.
  const auto rw =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  query_props[PROP_ROWID] = g_param_spec_int("rowid", "rowid", "rowid", G_MININT, G_MAXINT, 0, rw);
  query_props[PROP_FIELD] = g_param_spec_enum("field", "field", "field", SONQUE_SMART_QUERY_TYPE_FIELD_TYPE,
                                              SONQUE_SMART_QUERY_FIELD_TYPE_ALBUM, rw);
  query_props[PROP_COMPARATOR] =
      g_param_spec_enum("comparator", "comparator", "comparator", SONQUE_SMART_QUERY_TYPE_COMPARATOR_TYPE,
                        SONQUE_SMART_QUERY_COMPARATOR_TYPE_IS, rw);
  // Boxing a GValue inside the property lets it carry a value of any type, such as text for one
  // field and a number for another.
  query_props[PROP_VALUE] = g_param_spec_boxed("value", "value", "value", G_TYPE_VALUE, rw);
  g_object_class_install_properties(object_class, N_PROPS, query_props);
}
