// The value table and param spec shared by the library's fundamental types.
#include "fundamental.h"

#include <gobject/gvaluecollector.h>

#include <map>
#include <mutex>

namespace Sonque::Fundamental {

namespace {

std::mutex param_types_lock;
std::map<GType, GType> param_types;

void value_init(GValue* value) { value->data[0].v_pointer = nullptr; }
void value_free(GValue* value) {
  if (value->data[0].v_pointer) unref(value->data[0].v_pointer);
}
void value_copy(const GValue* src, GValue* dest) {
  dest->data[0].v_pointer = src->data[0].v_pointer ? ref(src->data[0].v_pointer) : nullptr;
}
gpointer value_peek(const GValue* value) { return value->data[0].v_pointer; }

gchar* collect_value(GValue* value, guint, GTypeCValue* collect_values, guint) {
  gpointer object = collect_values[0].v_pointer;
  if (!object) {
    value->data[0].v_pointer = nullptr;
    return nullptr;
  }
  if (!g_value_type_compatible(G_TYPE_FROM_INSTANCE(object), G_VALUE_TYPE(value)))
    return g_strconcat("invalid instance type '", G_OBJECT_TYPE_NAME(object), "' for value type '",
                       G_VALUE_TYPE_NAME(value), "'", nullptr);
  value->data[0].v_pointer = ref(object);
  return nullptr;
}

gchar* lcopy_value(const GValue* value, guint, GTypeCValue* collect_values, guint collect_flags) {
  auto** out = static_cast<gpointer*>(collect_values[0].v_pointer);
  if (!out) return g_strdup_printf("value location for '%s' passed as NULL", G_VALUE_TYPE_NAME(value));
  if (!value->data[0].v_pointer)
    *out = nullptr;
  else if (collect_flags & G_VALUE_NOCOPY_CONTENTS)
    *out = value->data[0].v_pointer;
  else
    *out = ref(value->data[0].v_pointer);
  return nullptr;
}

const GTypeValueTable value_table = {value_init, value_free,    value_copy, value_peek,
                                     "p",        collect_value, "p",        lcopy_value};

void param_init(GParamSpec*) {}
void param_set_default(GParamSpec*, GValue* value) { value->data[0].v_pointer = nullptr; }
gboolean param_validate(GParamSpec* pspec, GValue* value) {
  gpointer object = value->data[0].v_pointer;
  if (object && !g_value_type_compatible(G_TYPE_FROM_INSTANCE(object), G_PARAM_SPEC_VALUE_TYPE(pspec))) {
    unref(object);
    value->data[0].v_pointer = nullptr;
    return TRUE;
  }
  return FALSE;
}
gint param_compare(GParamSpec*, const GValue* a, const GValue* b) {
  auto pa = reinterpret_cast<guintptr>(a->data[0].v_pointer),
       pb = reinterpret_cast<guintptr>(b->data[0].v_pointer);
  return pa < pb ? -1 : pa > pb;
}

}  // namespace

GType register_type(const char* name, gsize class_size, GClassInitFunc class_init, gsize instance_size,
                    GInstanceInitFunc instance_init) {
  GTypeInfo info = {};
  info.class_size = static_cast<guint16>(class_size);
  info.class_init = class_init;
  info.instance_size = static_cast<guint16>(instance_size);
  info.instance_init = instance_init;
  info.value_table = &value_table;
  GTypeFundamentalInfo fundamental = {static_cast<GTypeFundamentalFlags>(
      G_TYPE_FLAG_CLASSED | G_TYPE_FLAG_INSTANTIATABLE | G_TYPE_FLAG_DERIVABLE | G_TYPE_FLAG_DEEP_DERIVABLE)};
  GType type =
      g_type_register_fundamental(g_type_fundamental_next(), name, &info, &fundamental, GTypeFlags(0));

  GParamSpecTypeInfo param = {};
  param.instance_size = sizeof(GParamSpec);
  param.instance_init = param_init;
  param.value_type = type;
  param.value_set_default = param_set_default;
  param.value_validate = param_validate;
  param.values_cmp = param_compare;
  gchar* param_name = g_strconcat("SonqueParamSpec", name, nullptr);
  GType ptype = g_param_type_register_static(g_intern_string(param_name), &param);
  g_free(param_name);
  std::lock_guard<std::mutex> hold(param_types_lock);
  param_types[type] = ptype;
  return type;
}

GType param_type(GType type) {
  std::lock_guard<std::mutex> hold(param_types_lock);
  auto it = param_types.find(type);
  return it == param_types.end() ? G_TYPE_INVALID : it->second;
}

gpointer ref(gpointer instance) {
  g_atomic_int_inc(&static_cast<Instance*>(instance)->ref_count);
  return instance;
}

void unref(gpointer instance) {
  auto* self = static_cast<Instance*>(instance);
  if (g_atomic_int_dec_and_test(&self->ref_count)) {
    auto* klass = reinterpret_cast<Class*>(self->parent_instance.g_class);
    if (klass->finalize) klass->finalize(self);
    g_type_free_instance(reinterpret_cast<GTypeInstance*>(self));
  }
}

GParamSpec* param_spec(GType ptype, GType object_type, const gchar* name, const gchar* nick,
                       const gchar* blurb, GParamFlags flags) {
  GParamSpec* spec = static_cast<GParamSpec*>(g_param_spec_internal(ptype, name, nick, blurb, flags));
  G_PARAM_SPEC(spec)->value_type = object_type;
  return spec;
}

void value_set(GValue* value, gpointer instance, GType type, bool take) {
  g_return_if_fail(G_VALUE_HOLDS(value, type));
  gpointer old = value->data[0].v_pointer;
  value->data[0].v_pointer = instance && !take ? ref(instance) : instance;
  if (old) unref(old);
}

gpointer value_get(const GValue* value) { return value->data[0].v_pointer; }

}  // namespace Sonque::Fundamental
