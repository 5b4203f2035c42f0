/*
 * Registers the types of the transition interface and forwards calls on them to the plug-in's own
 * functions. A descriptor creates an effect; the effect is then handed a visuals object, which
 * holds the two images with their positions and the background, and a motion object, which turns a
 * rate and a duration into frame counts and ticks. Both value objects are filled once by their
 * constructors and are read-only through their properties and getters. The effect and descriptor
 * functions look up the slot in the object's interface table and fall back to a neutral result
 * when it is empty.
 */
#include "vexo-transitions.h"

#include "vexo-private.h"

/* Compiled plug-ins depend on these offsets, so a moved or added slot must stop the build here.
   With 8-byte pointers GTypeInterface takes 16 bytes, which puts cancel at 16 + 5 * 8 = 56. */
VEXO_STATIC_ASSERT(offsetof(VexoTransitionsEffectIface, cancel) == sizeof(GTypeInterface) + 5 * sizeof(void*),
                   "effect slots in order");
/* cancel is the sixth slot, so 14 - 6 = 8 pointers remain behind it. Putting one of them to use
   must leave the total at 14. */
VEXO_STATIC_ASSERT(sizeof(VexoTransitionsEffectIface) == sizeof(GTypeInterface) + 14 * sizeof(void*),
                   "effect table size");
VEXO_STATIC_ASSERT(sizeof(VexoTransitionsDescriptorIface) == sizeof(GTypeInterface) + 9 * sizeof(void*),
                   "descriptor table size");
/* No named slot comes on top of GObjectClass here: the 8 pointers are the whole addition. A
   subclass places its own class members after them, so growth would shift those. */
VEXO_STATIC_ASSERT(sizeof(VexoTransitionsVisualsClass) == sizeof(GObjectClass) + 8 * sizeof(void*),
                   "visuals class size");
VEXO_STATIC_ASSERT(sizeof(VexoTransitionsMotionClass) == sizeof(GObjectClass) + 8 * sizeof(void*),
                   "motion class size");

/* g_once_init_enter lets one thread register the type while others wait for g_once_init_leave. The
   static 0 means not yet registered, and a registered GType is never 0. */
GType vexo_transitions_direction_get_type(void) {
  static gsize type_id = 0;
  if (g_once_init_enter(&type_id)) {
    /* Has to be static because GObject keeps the pointer and doesn't copy the array. The entry
       with NULL names marks its end. */
    static const GEnumValue values[] = {
        {VEXO_TRANSITIONS_DIRECTION_LEFT, "VEXO_TRANSITIONS_DIRECTION_LEFT", "left"},
        {VEXO_TRANSITIONS_DIRECTION_RIGHT, "VEXO_TRANSITIONS_DIRECTION_RIGHT", "right"},
        {VEXO_TRANSITIONS_DIRECTION_FORWARD, "VEXO_TRANSITIONS_DIRECTION_FORWARD", "forward"},
        {VEXO_TRANSITIONS_DIRECTION_BACKWARD, "VEXO_TRANSITIONS_DIRECTION_BACKWARD", "backward"},
        {0, NULL, NULL}};
    g_once_init_leave(&type_id, g_enum_register_static("VexoTransitionsDirection", values));
  }
  return type_id;
}

/* Visuals */

struct _VexoTransitionsVisualsPrivate {
  /* Either pixbuf may be NULL; otherwise the object owns one reference to it. The rectangles and
     the colour are held by value. */
  GdkPixbuf* from_pixbuf;
  GdkRectangle from_pos;
  GdkPixbuf* to_pixbuf;
  GdkRectangle to_pos;
  GdkRGBA bg_color;
};

/* GObject reserves property id 0, so the first name only fills that place and the real ids start
   at 1. */
enum { VISUALS_0, VISUALS_FROM_PIXBUF, VISUALS_FROM_POS, VISUALS_TO_PIXBUF, VISUALS_TO_POS, VISUALS_BG_COLOR };

G_DEFINE_TYPE_WITH_PRIVATE(VexoTransitionsVisuals, vexo_transitions_visuals, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoTransitionsVisuals, vexo_transitions_visuals, VEXO_TRANSITIONS_VISUALS_GET_CLASS)

static void vexo_transitions_visuals_finalize(GObject* object) {
  VexoTransitionsVisuals* self = VEXO_TRANSITIONS_VISUALS(object);
  /* g_clear_object accepts NULL, so a missing pixbuf needs no test. */
  g_clear_object(&self->priv->from_pixbuf);
  g_clear_object(&self->priv->to_pixbuf);
  /* Comes last, since GObject's own finalize has to run after this class has let go of its
     members. */
  G_OBJECT_CLASS(vexo_transitions_visuals_parent_class)->finalize(object);
}

static void vexo_transitions_visuals_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  VexoTransitionsVisualsPrivate* priv = VEXO_TRANSITIONS_VISUALS(object)->priv;
  switch (id) {
    /* The GValue takes its own reference, and for the boxed cases below its own copy, so it stays
       valid after the object is gone. The plain pixbuf getters give no such reference. */
    case VISUALS_FROM_PIXBUF: g_value_set_object(value, priv->from_pixbuf); break;
    case VISUALS_FROM_POS: g_value_set_boxed(value, &priv->from_pos); break;
    case VISUALS_TO_PIXBUF: g_value_set_object(value, priv->to_pixbuf); break;
    case VISUALS_TO_POS: g_value_set_boxed(value, &priv->to_pos); break;
    case VISUALS_BG_COLOR: g_value_set_boxed(value, &priv->bg_color); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

/* Without a writable flag g_object_set is refused, which keeps the values as constructed.
   G_PARAM_STATIC_STRINGS makes GLib keep the string pointers uncopied, so names passed with it
   must be literals. */
#define READABLE (G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)

static void vexo_transitions_visuals_class_init(VexoTransitionsVisualsClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = vexo_transitions_visuals_finalize;
  object_class->get_property = vexo_transitions_visuals_get_property;
  VEXO_INIT_RESERVED(klass, vexo_transitions_visuals);
  g_object_class_install_property(
      object_class, VISUALS_FROM_PIXBUF,
      g_param_spec_object("from-pixbuf", "from-pixbuf", "from-pixbuf", GDK_TYPE_PIXBUF, READABLE));
  g_object_class_install_property(
      object_class, VISUALS_FROM_POS,
      g_param_spec_boxed("from-pos", "from-pos", "from-pos", GDK_TYPE_RECTANGLE, READABLE));
  g_object_class_install_property(
      object_class, VISUALS_TO_PIXBUF,
      g_param_spec_object("to-pixbuf", "to-pixbuf", "to-pixbuf", GDK_TYPE_PIXBUF, READABLE));
  g_object_class_install_property(object_class, VISUALS_TO_POS,
                                  g_param_spec_boxed("to-pos", "to-pos", "to-pos", GDK_TYPE_RECTANGLE, READABLE));
  g_object_class_install_property(
      object_class, VISUALS_BG_COLOR,
      g_param_spec_boxed("bg-color", "bg-color", "bg-color", GDK_TYPE_RGBA, READABLE));
}

static void vexo_transitions_visuals_init(VexoTransitionsVisuals* self) {
  /* Runs inside g_object_new, before the construct function writes through priv. The private
     memory starts zeroed. */
  self->priv = vexo_transitions_visuals_get_instance_private(self);
}

/* Takes the type so that a derived class can build its own instances through it; object_type must
   be the visuals type or derive from it. The NULL checks precede g_object_new, so a refused call
   has nothing to release. */
VexoTransitionsVisuals* vexo_transitions_visuals_construct(GType object_type, GdkPixbuf* from_pixbuf,
                                                           const GdkRectangle* from_pos, GdkPixbuf* to_pixbuf,
                                                           const GdkRectangle* to_pos, const GdkRGBA* bg_color) {
  g_return_val_if_fail(from_pos != NULL, NULL);
  g_return_val_if_fail(to_pos != NULL, NULL);
  g_return_val_if_fail(bg_color != NULL, NULL);
  VexoTransitionsVisuals* self = g_object_new(object_type, NULL);
  /* The extra reference lets the caller drop its own right after the call. NULL is accepted for
     either image. */
  self->priv->from_pixbuf = from_pixbuf ? g_object_ref(from_pixbuf) : NULL;
  self->priv->from_pos = *from_pos;
  self->priv->to_pixbuf = to_pixbuf ? g_object_ref(to_pixbuf) : NULL;
  self->priv->to_pos = *to_pos;
  self->priv->bg_color = *bg_color;
  return self;
}

VexoTransitionsVisuals* vexo_transitions_visuals_new(GdkPixbuf* from_pixbuf, const GdkRectangle* from_pos,
                                                     GdkPixbuf* to_pixbuf, const GdkRectangle* to_pos,
                                                     const GdkRGBA* bg_color) {
  return vexo_transitions_visuals_construct(VEXO_TRANSITIONS_TYPE_VISUALS, from_pixbuf, from_pos, to_pixbuf, to_pos,
                                            bg_color);
}

GdkPixbuf* vexo_transitions_visuals_get_from_pixbuf(VexoTransitionsVisuals* self) {
  g_return_val_if_fail(self != NULL, NULL);
  /* Borrowed: no reference is added, so a caller that keeps the pixbuf beyond the life of this
     object must ref it. */
  return self->priv->from_pixbuf;
}

void vexo_transitions_visuals_get_from_pos(VexoTransitionsVisuals* self, GdkRectangle* result) {
  /* When this check fails, result is left unwritten. result itself must point to a rectangle. */
  g_return_if_fail(self != NULL);
  *result = self->priv->from_pos;
}

GdkPixbuf* vexo_transitions_visuals_get_to_pixbuf(VexoTransitionsVisuals* self) {
  g_return_val_if_fail(self != NULL, NULL);
  return self->priv->to_pixbuf;
}

void vexo_transitions_visuals_get_to_pos(VexoTransitionsVisuals* self, GdkRectangle* result) {
  g_return_if_fail(self != NULL);
  *result = self->priv->to_pos;
}

void vexo_transitions_visuals_get_bg_color(VexoTransitionsVisuals* self, GdkRGBA* result) {
  g_return_if_fail(self != NULL);
  *result = self->priv->bg_color;
}

/* Motion */

struct _VexoTransitionsMotionPrivate {
  VexoTransitionsDirection direction;
  gint fps;
  gint duration_msec;
};

/* The last two ids have no field behind them; they are worked out from fps and duration on each
   read. */
enum { MOTION_0, MOTION_DIRECTION, MOTION_FPS, MOTION_DURATION_MSEC, MOTION_TOTAL_FRAMES, MOTION_TICK_MSEC };

G_DEFINE_TYPE_WITH_PRIVATE(VexoTransitionsMotion, vexo_transitions_motion, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoTransitionsMotion, vexo_transitions_motion, VEXO_TRANSITIONS_MOTION_GET_CLASS)

static void vexo_transitions_motion_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  VexoTransitionsMotion* self = VEXO_TRANSITIONS_MOTION(object);
  switch (id) {
    case MOTION_DIRECTION: g_value_set_enum(value, (gint)self->priv->direction); break;
    case MOTION_FPS: g_value_set_int(value, self->priv->fps); break;
    case MOTION_DURATION_MSEC: g_value_set_int(value, self->priv->duration_msec); break;
    case MOTION_TOTAL_FRAMES: g_value_set_int(value, vexo_transitions_motion_get_total_frames(self)); break;
    case MOTION_TICK_MSEC: g_value_set_int(value, vexo_transitions_motion_get_tick_msec(self)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
}

/* No finalize is needed, because the private data holds plain numbers and no references. */
static void vexo_transitions_motion_class_init(VexoTransitionsMotionClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = vexo_transitions_motion_get_property;
  VEXO_INIT_RESERVED(klass, vexo_transitions_motion);
  /* The default has to be one of the registered enum values, or GObject refuses the property. */
  g_object_class_install_property(object_class, MOTION_DIRECTION,
                                  g_param_spec_enum("direction", "direction", "direction",
                                                    VEXO_TRANSITIONS_TYPE_DIRECTION,
                                                    VEXO_TRANSITIONS_DIRECTION_LEFT, READABLE));
  /* Spans the whole gint range because the constructor stores fps and duration without checking
     them. */
  g_object_class_install_property(object_class, MOTION_FPS,
                                  g_param_spec_int("fps", "fps", "fps", G_MININT, G_MAXINT, 0, READABLE));
  g_object_class_install_property(
      object_class, MOTION_DURATION_MSEC,
      g_param_spec_int("duration-msec", "duration-msec", "duration-msec", G_MININT, G_MAXINT, 0, READABLE));
  g_object_class_install_property(
      object_class, MOTION_TOTAL_FRAMES,
      g_param_spec_int("total-frames", "total-frames", "total-frames", G_MININT, G_MAXINT, 0, READABLE));
  g_object_class_install_property(
      object_class, MOTION_TICK_MSEC,
      g_param_spec_int("tick-msec", "tick-msec", "tick-msec", G_MININT, G_MAXINT, 0, READABLE));
}

static void vexo_transitions_motion_init(VexoTransitionsMotion* self) {
  self->priv = vexo_transitions_motion_get_instance_private(self);
}

VexoTransitionsMotion* vexo_transitions_motion_construct(GType object_type, VexoTransitionsDirection direction,
                                                         gint fps, gint duration_msec) {
  VexoTransitionsMotion* self = g_object_new(object_type, NULL);
  self->priv->direction = direction;
  self->priv->fps = fps;
  self->priv->duration_msec = duration_msec;
  return self;
}

VexoTransitionsMotion* vexo_transitions_motion_new(VexoTransitionsDirection direction, gint fps, gint duration_msec) {
  return vexo_transitions_motion_construct(VEXO_TRANSITIONS_TYPE_MOTION, direction, fps, duration_msec);
}

VexoTransitionsDirection vexo_transitions_motion_get_direction(VexoTransitionsMotion* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->direction;
}

gint vexo_transitions_motion_get_fps(VexoTransitionsMotion* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->fps;
}

gint vexo_transitions_motion_get_duration_msec(VexoTransitionsMotion* self) {
  g_return_val_if_fail(self != NULL, 0);
  return self->priv->duration_msec;
}

/* A result outside the 32-bit range (a huge fps times duration) saturates instead of overflowing. */
static gint saturate(gdouble value) {
  /* Tested before the cast because converting a double outside the range of int is undefined in C.
     Values inside it lose their fraction towards zero. */
  if (value >= (gdouble)G_MAXINT) return G_MAXINT;
  if (value <= (gdouble)G_MININT) return G_MININT;
  return (gint)value;
}

gint vexo_transitions_motion_get_total_frames(VexoTransitionsMotion* self) {
  g_return_val_if_fail(self != NULL, 0);
  /* Dividing by 1000.0 keeps part seconds: 1500 ms at 25 fps is 1.5 * 25 = 37.5, cut to 37, where
     integer division would give 1 * 25 = 25. */
  return saturate(self->priv->duration_msec / 1000.0 * self->priv->fps);
}

gint vexo_transitions_motion_get_tick_msec(VexoTransitionsMotion* self) {
  g_return_val_if_fail(self != NULL, 0);
  /* A rate of 0 has no tick; the host never starts a clock for it. */
  if (self->priv->fps == 0) return 0;
  /* At 30 fps this is 33.33, cut to 33, so 30 ticks last 990 ms and not 1000. Above 1000 fps the
     result is 0. */
  return saturate(1000.0 / self->priv->fps);
}

gdouble vexo_transitions_motion_get_alpha(VexoTransitionsMotion* self, gint frame_number) {
  g_return_val_if_fail(self != NULL, 0.0);
  /* The casts avoid integer division, which would stay 0 until the last frame. With 37 frames,
     frame 9 gives about 0.24 and frame 37 gives 1.0. */
  return (gdouble)frame_number / (gdouble)vexo_transitions_motion_get_total_frames(self);
}

/* Descriptor */

typedef VexoTransitionsDescriptorIface VexoTransitionsDescriptorInterface;
/* The typedef above supplies the name the macro expects, as it appends Interface to the type name.
   The prerequisite means a class must already conform to VEXO_TYPE_PLUGGABLE when it adds this
   interface, or GObject refuses to add it. */
G_DEFINE_INTERFACE_WITH_CODE(VexoTransitionsDescriptor, vexo_transitions_descriptor, G_TYPE_OBJECT,
                             g_type_interface_add_prerequisite(g_define_type_id, VEXO_TYPE_PLUGGABLE))
VEXO_DEFINE_RESERVED(VexoTransitionsDescriptor, vexo_transitions_descriptor,
                     VEXO_TRANSITIONS_DESCRIPTOR_GET_INTERFACE)

static void vexo_transitions_descriptor_default_init(VexoTransitionsDescriptorIface* iface) {
  /* Fills the default table, from which an implementing class starts before its own init function
     sets its slots. */
  VEXO_INIT_RESERVED(iface, vexo_transitions_descriptor);
}

VexoTransitionsEffect* vexo_transitions_descriptor_create(VexoTransitionsDescriptor* self, VexoHostInterface* host) {
  g_return_val_if_fail(self != NULL, NULL);
  VexoTransitionsDescriptorIface* iface = VEXO_TRANSITIONS_DESCRIPTOR_GET_INTERFACE(self);
  /* NULL can mean a refused self, an empty slot or a NULL from the plug-in, so the caller has to
     handle it. */
  return iface->create ? iface->create(self, host) : NULL;
}

/* Effect */

typedef VexoTransitionsEffectIface VexoTransitionsEffectInterface;
/* Requires only GObject, not VEXO_TYPE_PLUGGABLE: effects come out of a descriptor's create. */
G_DEFINE_INTERFACE(VexoTransitionsEffect, vexo_transitions_effect, G_TYPE_OBJECT)
VEXO_DEFINE_RESERVED(VexoTransitionsEffect, vexo_transitions_effect, VEXO_TRANSITIONS_EFFECT_GET_INTERFACE)

static void vexo_transitions_effect_default_init(VexoTransitionsEffectIface* iface) {
  VEXO_INIT_RESERVED(iface, vexo_transitions_effect);
}

#define EFFECT_IFACE(self) VEXO_TRANSITIONS_EFFECT_GET_INTERFACE(self)

void vexo_transitions_effect_get_fps(VexoTransitionsEffect* self, gint* desired_fps, gint* min_fps) {
  /* Zeroed before the self check, so the caller reads 0 even when self is NULL or the slot is
     empty. Either pointer may be NULL and is passed on as it is, so an implementation has to
     expect that. */
  if (desired_fps) *desired_fps = 0;
  if (min_fps) *min_fps = 0;
  g_return_if_fail(self != NULL);
  if (EFFECT_IFACE(self)->get_fps) EFFECT_IFACE(self)->get_fps(self, desired_fps, min_fps);
}

void vexo_transitions_effect_start(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                   VexoTransitionsMotion* motion) {
  g_return_if_fail(self != NULL);
  /* An empty slot is skipped without a warning, here and in the functions below, so an effect may
     leave out steps it has no use for. */
  if (EFFECT_IFACE(self)->start) EFFECT_IFACE(self)->start(self, visuals, motion);
}

gboolean vexo_transitions_effect_needs_clear_background(VexoTransitionsEffect* self) {
  g_return_val_if_fail(self != NULL, FALSE);
  /* FALSE is the answer for an effect that doesn't fill the slot; one that relies on a cleared
     background has to implement it. */
  return EFFECT_IFACE(self)->needs_clear_background ? EFFECT_IFACE(self)->needs_clear_background(self) : FALSE;
}

void vexo_transitions_effect_paint(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                   VexoTransitionsMotion* motion, cairo_t* ctx, gint width, gint height,
                                   gint frame_number) {
  g_return_if_fail(self != NULL);
  /* frame_number is passed through unchanged and is the value vexo_transitions_motion_get_alpha
     takes to give the progress. */
  if (EFFECT_IFACE(self)->paint) EFFECT_IFACE(self)->paint(self, visuals, motion, ctx, width, height, frame_number);
}

/* Gets the same objects as paint but no cairo context or size, so it suits updating the effect's
   state between frames, with drawing left to paint. */
void vexo_transitions_effect_advance(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                     VexoTransitionsMotion* motion, gint frame_number) {
  g_return_if_fail(self != NULL);
  if (EFFECT_IFACE(self)->advance) EFFECT_IFACE(self)->advance(self, visuals, motion, frame_number);
}

/* Passes neither visuals nor motion. An effect that needs them while cancelling must have kept
   them, with its own references, since start. */
void vexo_transitions_effect_cancel(VexoTransitionsEffect* self) {
  g_return_if_fail(self != NULL);
  if (EFFECT_IFACE(self)->cancel) EFFECT_IFACE(self)->cancel(self);
}
