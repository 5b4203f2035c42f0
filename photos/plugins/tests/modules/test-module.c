/* A plug-in module written for the tests, built in several variants (MODE_*, MODULE_ID, VARIANT). The
 * good variant offers two transition effects and a publishing service that uploads to a service on
 * loopback; the others break one rule of the handshake each. */
#include <gmodule.h>
#include <string.h>

#include "photos/plugins/interface/vexo-publishing.h"
#include "photos/plugins/interface/vexo-transitions.h"

#ifndef MODULE_ID
/* The loader tells modules apart by this id. A second module reporting the same one is refused,
   which the duplicate case in plugins-test.cpp relies on. */
#define MODULE_ID "org.test.good"
#endif
#ifndef VARIANT
/* It has to be a string literal, because it is joined to other literals at compile time as well as
   passed to register_type(). */
#define VARIANT "Good"
#endif
#ifndef SUPPORTED_MEDIA
#define SUPPORTED_MEDIA (VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO | VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO)
#endif

/* Keeps a symbol visible to a lookup by name even when the module is built with hidden visibility
   as its default. */
#define EXPORT __attribute__((visibility("default")))

/* Stays NULL until the first event is noted, so readers have to allow for that. */
static GString* events;

static void note(const char* format, ...) G_GNUC_PRINTF(1, 2);
/* Each call adds one entry closed by a semicolon, so starting with 30 frames and painting frame 1
   gives "start 30;paint 1;". The tests search for entries with the semicolon included, which keeps
   a value from matching the beginning of a longer one. */
static void note(const char* format, ...) {
  if (!events) events = g_string_new(NULL);
  va_list args;
  va_start(args, format);
  g_string_append_vprintf(events, format, args);
  va_end(args);
  g_string_append_c(events, ';');
}

/* The types below are registered once per process: were the module unloaded, they would keep
 * pointers into code that is gone, and a load after that would register them again. */
G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module);
/* GModule calls this by name while opening the library. NULL means success; a returned string
   would make the opening fail with that text. */
G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module) {
  g_module_make_resident(module);
  return NULL;
}

/* What the module's objects were asked, for the tests to read. */
EXPORT const char* test_module_events(void) { return events ? events->str : ""; }
/* Empties the text but keeps the buffer. The fixture's TearDown calls it, so that the next case
   doesn't see this one's entries. */
EXPORT void test_module_reset_events(void) {
  if (events) g_string_truncate(events, 0);
}

/* What the record holds goes with the process. */
__attribute__((destructor)) static void free_events(void) {
  if (events) g_string_free(events, TRUE);
  events = NULL;
}

/* Registers a class under a name unique to this variant, so that several variants load side by side. */
static GType register_type(const char* base, GType parent, gsize class_size, GClassInitFunc class_init,
                           gsize instance_size) {
  /* "TestEffect" with the variant "Good" becomes "TestEffectGood". GObject keeps its own copy of
     the name, so the joined string can be freed at once. */
  char* name = g_strconcat(base, VARIANT, NULL);
  GType type = g_type_register_static_simple(parent, name, (guint)class_size, class_init, (guint)instance_size, NULL, 0);
  g_free(name);
  return type;
}

static void add_interface(GType type, GType iface, GInterfaceInitFunc init) {
  /* The record may live on the stack, since GObject copies it. */
  const GInterfaceInfo info = {init, NULL, NULL};
  g_type_add_interface_static(type, iface, &info);
}

/* A transition effect that draws a rectangle and records its calls. */

typedef struct {
  /* The parent has to be the first member: GObject and the casts in this code treat a pointer to
     the struct as a pointer to its parent. */
  GObject parent;
  /* Both frame rates are copied from the descriptor in descriptor_create(), so an effect no longer
     needs its descriptor to answer effect_get_fps(). */
  gint desired;
  gint minimum;
} TestEffect;

static void effect_get_fps(VexoTransitionsEffect* self, gint* desired, gint* minimum) {
  *desired = ((TestEffect*)self)->desired;
  *minimum = ((TestEffect*)self)->minimum;
}
static void effect_start(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion) {
  (void)self;
  (void)visuals;
  note("start %d", vexo_transitions_motion_get_total_frames(motion));
}
static gboolean effect_needs_clear_background(VexoTransitionsEffect* self) {
  (void)self;
  return TRUE;
}
static void effect_paint(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion,
                         cairo_t* ctx, gint width, gint height, gint frame) {
  (void)self;
  (void)visuals;
  cairo_set_source_rgb(ctx, 1, 0, 0);
  /* The rectangle grows from the left edge with the motion's progress: at a width of 200 and an
     alpha of 0.25 it covers 50 pixels. */
  cairo_rectangle(ctx, 0, 0, width * vexo_transitions_motion_get_alpha(motion, frame), height);
  cairo_fill(ctx);
  note("paint %d", frame);
}
static void effect_advance(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion,
                           gint frame) {
  (void)self;
  (void)visuals;
  (void)motion;
  note("advance %d", frame);
}
static void effect_cancel(VexoTransitionsEffect* self) {
  (void)self;
  note("cancel");
}
static void effect_iface_init(gpointer g_iface, gpointer data) {
  (void)data;
  VexoTransitionsEffectIface* iface = g_iface;
  iface->get_fps = effect_get_fps;
  iface->start = effect_start;
  iface->needs_clear_background = effect_needs_clear_background;
  iface->paint = effect_paint;
  iface->advance = effect_advance;
  iface->cancel = effect_cancel;
}

static GType test_effect_get_type(void) {
  /* The static remembers the registered type between calls, since registering the same name a
     second time would fail. */
  static GType type = 0;
  if (!type) {
    type = register_type("TestEffect", G_TYPE_OBJECT, sizeof(GObjectClass), NULL, sizeof(TestEffect));
    add_interface(type, VEXO_TRANSITIONS_TYPE_EFFECT, effect_iface_init);
  }
  return type;
}

/* The pluggables: each carries its id, name, answer to the interface question and kind. */

typedef struct {
  GObject parent;
  /* Both strings are borrowed, not copied. The callers here pass literals, which last as long as
     the module stays loaded. */
  const char* id;
  const char* name;
  /* 0 means negotiate with the range the host offers; another value is returned as it is. Refusing
     carries -1, the result negotiation gives for an unsupported version. */
  gint interface_answer;
  gint desired;
  gint minimum;
} TestPluggable;

static gint pluggable_get_pluggable_interface(VexoPluggable* self, gint min, gint max) {
  TestPluggable* p = (TestPluggable*)self;
  /* For a host range of 0 to 0 the negotiation yields 0, so Steady accepts. Refusing skips it and
     returns -1 whatever the range. */
  return p->interface_answer == 0 ? vexo_negotiate_interfaces(min, max, 0) : p->interface_answer;
}
static const gchar* pluggable_get_id(VexoPluggable* self) { return ((TestPluggable*)self)->id; }
static const gchar* pluggable_get_name(VexoPluggable* self) { return ((TestPluggable*)self)->name; }
static void pluggable_get_info(VexoPluggable* self, VexoPluggableInfo* info) {
  /* The strings are duplicated because the record owns them and frees them when it is destroyed. A
     literal stored here would be passed to g_free(). */
  info->version = g_strdup("1.0");
  info->description = g_strdup(((TestPluggable*)self)->name);
}
static void pluggable_activation(VexoPluggable* self, gboolean enabled) {
  /* Enabling Steady in the good variant is recorded as "activation org.test.transitions.steadyGood
     1;", and disabling ends in 0. */
  note("activation %s %d", ((TestPluggable*)self)->id, enabled);
}
static void pluggable_iface_init(gpointer g_iface, gpointer data) {
  (void)data;
  VexoPluggableIface* iface = g_iface;
  iface->get_pluggable_interface = pluggable_get_pluggable_interface;
  iface->get_id = pluggable_get_id;
  iface->get_pluggable_name = pluggable_get_name;
  iface->get_info = pluggable_get_info;
  iface->activation = pluggable_activation;
}

static VexoTransitionsEffect* descriptor_create(VexoTransitionsDescriptor* self, VexoHostInterface* host) {
  /* Anything but a host interface logs a critical message and returns NULL before an effect is
     made. */
  g_return_val_if_fail(VEXO_IS_HOST_INTERFACE(host), NULL);
  TestEffect* effect = g_object_new(test_effect_get_type(), NULL);
  effect->desired = ((TestPluggable*)self)->desired;
  effect->minimum = ((TestPluggable*)self)->minimum;
  return VEXO_TRANSITIONS_EFFECT(effect);
}
static void descriptor_iface_init(gpointer g_iface, gpointer data) {
  (void)data;
  ((VexoTransitionsDescriptorIface*)g_iface)->create = descriptor_create;
}

static GType test_descriptor_get_type(void) {
  static GType type = 0;
  if (!type) {
    type = register_type("TestDescriptor", G_TYPE_OBJECT, sizeof(GObjectClass), NULL, sizeof(TestPluggable));
    /* GObject rejects an interface whose prerequisites the type lacks, so the general pluggable
       interface goes on before the more specific one. */
    add_interface(type, VEXO_TYPE_PLUGGABLE, pluggable_iface_init);
    add_interface(type, VEXO_TRANSITIONS_TYPE_DESCRIPTOR, descriptor_iface_init);
  }
  return type;
}

#include "test-publishing-service.inc"

/* The module object. */

typedef struct {
  GObject parent;
  /* Room for four, of which three are used. The array is part of the object, so it goes when the
     module object does, and a fifth entry would need a larger one. */
  VexoPluggable* pluggables[4];
  gint count;
} TestModule;

static GObjectClass* module_parent_class;

/* Drops the references taken when the pluggables were made, then chains up so that GObject can
   release its own data. */
static void module_finalize(GObject* object) {
  TestModule* self = (TestModule*)object;
  for (gint i = 0; i < self->count; i++) g_object_unref(self->pluggables[i]);
  module_parent_class->finalize(object);
}
static void module_class_init(gpointer klass, gpointer data) {
  (void)data;
  module_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = module_finalize;
}

static const gchar* module_get_module_name(VexoModule* self) {
  (void)self;
  return "Test Module " VARIANT;
}
static const gchar* module_get_version(VexoModule* self) {
  (void)self;
  return "1.0";
}
static const gchar* module_get_id(VexoModule* self) {
  (void)self;
  return MODULE_ID;
}

static VexoPluggable* new_descriptor(const char* id, const char* name, gint answer, gint desired, gint minimum) {
  TestPluggable* p = g_object_new(test_descriptor_get_type(), NULL);
  /* The new object starts zeroed and these assignments fill in its fields. The reference from
     g_object_new() passes to the caller, which here is the module's array. */
  p->id = id;
  p->name = name;
  p->interface_answer = answer;
  p->desired = desired;
  p->minimum = minimum;
  return VEXO_PLUGGABLE(p);
}

static VexoPluggable** module_get_pluggables(VexoModule* module, gint* count) {
  TestModule* self = (TestModule*)module;
  /* The pluggables are made on the first call, and later calls return the same objects. The caller
     gets a view into the module object and must not free the array. */
  if (self->count == 0) {
    self->pluggables[self->count++] = new_descriptor("org.test.transitions.steady" VARIANT, "Steady " VARIANT, 0, 30, 20);
    self->pluggables[self->count++] = new_descriptor("org.test.transitions.refusing" VARIANT, "Refusing", -1, 30, 20);
    self->pluggables[self->count++] = new_service("org.test.publishing.loopback" VARIANT, "Loopback " VARIANT);
  }
  *count = self->count;
  return self->pluggables;
}

static void module_iface_init(gpointer g_iface, gpointer data) {
  (void)data;
  VexoModuleIface* iface = g_iface;
  iface->get_module_name = module_get_module_name;
  iface->get_version = module_get_version;
  iface->get_id = module_get_id;
  iface->get_pluggables = module_get_pluggables;
}

/* Marked unused because the build without an entry point has no caller for it. */
G_GNUC_UNUSED static GType test_module_get_type(void) {
  static GType type = 0;
  if (!type) {
    type = register_type("TestModule", G_TYPE_OBJECT, sizeof(GObjectClass), module_class_init, sizeof(TestModule));
    add_interface(type, VEXO_TYPE_MODULE, module_iface_init);
  }
  return type;
}

#ifndef MODE_NO_ENTRY
EXPORT VexoModule* vexo_entry_point(VexoEntryPointParams* params) {
  /* Recorded before the variants part ways, so the tests can count how often the entry point ran. */
  note("entry %s", params->module_file ? "file" : "no-file");
#if defined(MODE_NO_SUPPORT)
  /* Returns a proper module but leaves module_interface as the host set it, which the host has to
     read as no support. */
  return g_object_new(test_module_get_type(), NULL);
#elif defined(MODE_VERSION_1)
  /* Claims version 1 without looking at the host's range. With a range of 0 to 0 that is out of
     bounds. */
  params->module_interface = 1;
  return g_object_new(test_module_get_type(), NULL);
#elif defined(MODE_NULL)
  params->module_interface = vexo_negotiate_interfaces(params->host_min_interface, params->host_max_interface, 0);
  /* The version is agreed on first, so the refusal comes from the missing module and not from the
     handshake. */
  return NULL;
#elif defined(MODE_NOT_MODULE)
  params->module_interface = vexo_negotiate_interfaces(params->host_min_interface, params->host_max_interface, 0);
  /* A valid object that doesn't implement VexoModule. The tests expect the same message for it as
     for NULL. */
  return g_object_new(G_TYPE_OBJECT, NULL);
#else
  params->module_interface = vexo_negotiate_interfaces(params->host_min_interface, params->host_max_interface, 0);
  return g_object_new(test_module_get_type(), NULL);
#endif
}
#else
/* Gives the library something to export, so it opens normally and fails at the lookup of
   vexo_entry_point. */
EXPORT int some_other_symbol(void) { return 0; }
#endif
