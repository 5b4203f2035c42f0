// The plug base class: five construction properties and the six slots every plug overrides.
#include "settara-plug.h"

namespace {

// Every string here is a copy the instance owns: the setter replaces it and finalize frees it. Any
// of them can be null, the default of the string properties.
struct SettaraPlugPrivate {
  gint category;
  gchar* code_name;
  gchar* display_name;
  gchar* description;
  gchar* icon;
};

// Ids start at 1 because GObject reserves 0. The string ids must run without a gap from
// PROP_CODE_NAME to the end, as finalize loops over that range; a new property that is no string
// belongs before PROP_CODE_NAME.
enum { PROP_0, PROP_CATEGORY, PROP_CODE_NAME, PROP_DISPLAY_NAME, PROP_DESCRIPTION, PROP_ICON, N_PROPS };

GParamSpec* properties[N_PROPS];

}  // namespace

// Abstract, so only derived types can be instantiated. The macro also generates
// settara_plug_parent_class and settara_plug_get_instance_private, used below.
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(SettaraPlug, settara_plug, G_TYPE_OBJECT)

static gchar** string_slot(SettaraPlugPrivate* p, guint id) {
  // Handing out the field's address lets the setter, getter and finalize share one mapping from id
  // to string. An id that is no string property gives null, which the setter and getter turn into
  // GObject's invalid-property warning.
  switch (id) {
    case PROP_CODE_NAME:
      return &p->code_name;
    case PROP_DISPLAY_NAME:
      return &p->display_name;
    case PROP_DESCRIPTION:
      return &p->description;
    case PROP_ICON:
      return &p->icon;
    default:
      return nullptr;
  }
}

static void settara_plug_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* p = static_cast<SettaraPlugPrivate*>(settara_plug_get_instance_private(SETTARA_PLUG(object)));
  if (id == PROP_CATEGORY) {
    p->category = g_value_get_int(value);
  } else if (gchar** slot = string_slot(p, id)) {
    // The private area starts zeroed, so at first the slot is null and g_free does nothing. A null
    // string in the value is stored as null.
    g_free(*slot);
    *slot = g_value_dup_string(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void settara_plug_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* p = static_cast<SettaraPlugPrivate*>(settara_plug_get_instance_private(SETTARA_PLUG(object)));
  if (id == PROP_CATEGORY) {
    g_value_set_int(value, p->category);
  } else if (gchar** slot = string_slot(p, id)) {
    // The value gets its own copy, so it may outlive the plug.
    g_value_set_string(value, *slot);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void settara_plug_finalize(GObject* object) {
  auto* p = static_cast<SettaraPlugPrivate*>(settara_plug_get_instance_private(SETTARA_PLUG(object)));
  // Runs over ids 2 to 5, PROP_CODE_NAME to PROP_ICON. The result is dereferenced unchecked, so
  // string_slot must know each id in this range.
  for (guint id = PROP_CODE_NAME; id < N_PROPS; ++id) g_free(*string_slot(p, id));
  G_OBJECT_CLASS(settara_plug_parent_class)->finalize(object);
}

static void settara_plug_class_init(SettaraPlugClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = settara_plug_set_property;
  object_class->get_property = settara_plug_get_property;
  object_class->finalize = settara_plug_finalize;
  // Construct-only values are fixed once g_object_new returns, which keeps the pointers the
  // getters below return valid for the plug's life. With the static flag GLib keeps the literals
  // without copying them.
  const auto flags =
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  properties[PROP_CATEGORY] = g_param_spec_int("category", "Category", "Where the host files the plug", 0,
                                               G_MAXINT, SETTARA_PLUG_CATEGORY_PERSONAL, flags);
  properties[PROP_CODE_NAME] = g_param_spec_string("code-name", "Code name", "Unique name", nullptr, flags);
  properties[PROP_DISPLAY_NAME] =
      g_param_spec_string("display-name", "Display name", "Shown name", nullptr, flags);
  properties[PROP_DESCRIPTION] =
      g_param_spec_string("description", "Description", "What it sets", nullptr, flags);
  properties[PROP_ICON] = g_param_spec_string("icon", "Icon", "Icon name", nullptr, flags);
  // N_PROPS is 6: the five properties and the empty entry 0. The array index becomes the id passed
  // to the setter and getter.
  g_object_class_install_properties(object_class, N_PROPS, properties);
}

// Nothing to set up: the construct properties fill the zeroed fields, with their defaults where
// the creator gave no value.
static void settara_plug_init(SettaraPlug*) {}

// A plug that left a slot out is a programming error of the plug; the host goes on.
#define SETTARA_SLOT(self, slot, ...)                                               \
  SettaraPlugClass* klass = SETTARA_PLUG_GET_CLASS(self);                           \
  if (!klass->slot) {                                                               \
    g_critical("plug type %s does not implement " #slot, G_OBJECT_TYPE_NAME(self)); \
    return __VA_ARGS__;                                                             \
  }

GtkWidget* settara_plug_get_widget(SettaraPlug* self) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  // The macro declares klass in this scope for the call that follows, so it can stand only once in
  // a function.
  SETTARA_SLOT(self, get_widget, nullptr)
  return klass->get_widget(self);
}

void settara_plug_shown(SettaraPlug* self) {
  g_return_if_fail(SETTARA_IS_PLUG(self));
  // Without a third argument the macro's return is a bare one, as a void function needs.
  SETTARA_SLOT(self, shown)
  klass->shown(self);
}

void settara_plug_hidden(SettaraPlug* self) {
  g_return_if_fail(SETTARA_IS_PLUG(self));
  SETTARA_SLOT(self, hidden)
  klass->hidden(self);
}

void settara_plug_search(SettaraPlug* self, const gchar* search, GAsyncReadyCallback callback,
                         gpointer user_data) {
  g_return_if_fail(SETTARA_IS_PLUG(self));
  g_return_if_fail(search != nullptr);
  // On any of these early returns the callback is not called, so the caller must not count on a
  // completion.
  SETTARA_SLOT(self, search)
  klass->search(self, search, callback, user_data);
}

GTree* settara_plug_search_finish(SettaraPlug* self, GAsyncResult* result, GError** error) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  // The early returns leave error untouched: a null tree does not by itself mean that error was
  // set.
  SETTARA_SLOT(self, search_finish, nullptr)
  return klass->search_finish(self, result, error);
}

void settara_plug_search_callback(SettaraPlug* self, const gchar* location) {
  g_return_if_fail(SETTARA_IS_PLUG(self));
  g_return_if_fail(location != nullptr);
  SETTARA_SLOT(self, search_callback)
  klass->search_callback(self, location);
}

// Checks no type itself; each getter below does so before calling it.
static SettaraPlugPrivate* private_of(SettaraPlug* self) {
  return static_cast<SettaraPlugPrivate*>(settara_plug_get_instance_private(self));
}

gint settara_plug_get_category(SettaraPlug* self) {
  // The failure value 0 also lies within the category's valid range.
  g_return_val_if_fail(SETTARA_IS_PLUG(self), 0);
  return private_of(self)->category;
}
// The string stays the plug's own and must not be freed by the caller. The same goes for the three
// getters below.
const gchar* settara_plug_get_code_name(SettaraPlug* self) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  return private_of(self)->code_name;
}
const gchar* settara_plug_get_display_name(SettaraPlug* self) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  return private_of(self)->display_name;
}
const gchar* settara_plug_get_description(SettaraPlug* self) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  return private_of(self)->description;
}
const gchar* settara_plug_get_icon(SettaraPlug* self) {
  g_return_val_if_fail(SETTARA_IS_PLUG(self), nullptr);
  return private_of(self)->icon;
}

// g_strcmp0 compares bytes, not by locale, and sorts a null key first.
static gint compare_keys(gconstpointer a, gconstpointer b, gpointer) {
  return g_strcmp0(static_cast<const gchar*>(a), static_cast<const gchar*>(b));
}

// The tree owns keys and values, so both must come from GLib's allocator, for example g_strdup.
// Inserting a key already present frees the old value and the newly passed key.
GTree* settara_search_result_new(void) { return g_tree_new_full(compare_keys, nullptr, g_free, g_free); }
