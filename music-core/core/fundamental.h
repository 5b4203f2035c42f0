#pragma once
// Reference-counted instance types outside the object base: each registers as a fundamental type
// with a value table (so it travels in a GValue and as a property) and a param spec type of its own.
// An instance starts with the members of `FundamentalInstance` and a class with `FundamentalClass`.
#include <glib-object.h>

namespace Sonque::Fundamental {

struct Instance {
  GTypeInstance parent_instance;
  volatile int ref_count;
};

struct Class {
  GTypeClass parent_class;
  void (*finalize)(Instance* self);
};

// Registers `name`; the instance and class sizes include the caller's own members.
GType register_type(const char* name, gsize class_size, GClassInitFunc class_init, gsize instance_size,
                    GInstanceInitFunc instance_init);
// The param spec type of a fundamental type (one per type, registered with it).
GType param_type(GType type);

gpointer ref(gpointer instance);
void unref(gpointer instance);
GParamSpec* param_spec(GType param_type, GType object_type, const gchar* name, const gchar* nick,
                       const gchar* blurb, GParamFlags flags);
void value_set(GValue* value, gpointer instance, GType type, bool take);
gpointer value_get(const GValue* value);

}  // namespace Sonque::Fundamental
