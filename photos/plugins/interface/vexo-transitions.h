/* The transitions half of the plug-in interface: what an effect is shown and how it is timed, and the
 * descriptor and effect interfaces a transition plug-in implements. */
#ifndef VEXO_TRANSITIONS_H
#define VEXO_TRANSITIONS_H

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "vexo.h"

G_BEGIN_DECLS

typedef enum {
  VEXO_TRANSITIONS_DIRECTION_LEFT = 0,
  VEXO_TRANSITIONS_DIRECTION_RIGHT = 1,
  VEXO_TRANSITIONS_DIRECTION_FORWARD = VEXO_TRANSITIONS_DIRECTION_LEFT,
  VEXO_TRANSITIONS_DIRECTION_BACKWARD = VEXO_TRANSITIONS_DIRECTION_RIGHT
} VexoTransitionsDirection;

#define VEXO_TRANSITIONS_TYPE_DIRECTION (vexo_transitions_direction_get_type())

typedef struct _VexoTransitionsVisuals VexoTransitionsVisuals;
typedef struct _VexoTransitionsVisualsClass VexoTransitionsVisualsClass;
typedef struct _VexoTransitionsVisualsPrivate VexoTransitionsVisualsPrivate;
typedef struct _VexoTransitionsMotion VexoTransitionsMotion;
typedef struct _VexoTransitionsMotionClass VexoTransitionsMotionClass;
typedef struct _VexoTransitionsMotionPrivate VexoTransitionsMotionPrivate;
typedef struct _VexoTransitionsDescriptor VexoTransitionsDescriptor;
typedef struct _VexoTransitionsEffect VexoTransitionsEffect;

#define VEXO_TRANSITIONS_TYPE_VISUALS (vexo_transitions_visuals_get_type())
#define VEXO_TRANSITIONS_VISUALS(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TRANSITIONS_TYPE_VISUALS, VexoTransitionsVisuals))
#define VEXO_TRANSITIONS_IS_VISUALS(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TRANSITIONS_TYPE_VISUALS))
#define VEXO_TRANSITIONS_VISUALS_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), VEXO_TRANSITIONS_TYPE_VISUALS, VexoTransitionsVisualsClass))

struct _VexoTransitionsVisuals {
  GObject parent_instance;
  VexoTransitionsVisualsPrivate* priv;
};

struct _VexoTransitionsVisualsClass {
  GObjectClass parent_class;
  VEXO_RESERVED_SLOTS(VexoTransitionsVisuals);
};

#define VEXO_TRANSITIONS_TYPE_MOTION (vexo_transitions_motion_get_type())
#define VEXO_TRANSITIONS_MOTION(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TRANSITIONS_TYPE_MOTION, VexoTransitionsMotion))
#define VEXO_TRANSITIONS_IS_MOTION(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TRANSITIONS_TYPE_MOTION))
#define VEXO_TRANSITIONS_MOTION_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), VEXO_TRANSITIONS_TYPE_MOTION, VexoTransitionsMotionClass))

struct _VexoTransitionsMotion {
  GObject parent_instance;
  VexoTransitionsMotionPrivate* priv;
};

struct _VexoTransitionsMotionClass {
  GObjectClass parent_class;
  VEXO_RESERVED_SLOTS(VexoTransitionsMotion);
};

#define VEXO_TRANSITIONS_TYPE_DESCRIPTOR (vexo_transitions_descriptor_get_type())
#define VEXO_TRANSITIONS_DESCRIPTOR(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TRANSITIONS_TYPE_DESCRIPTOR, VexoTransitionsDescriptor))
#define VEXO_TRANSITIONS_IS_DESCRIPTOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TRANSITIONS_TYPE_DESCRIPTOR))
#define VEXO_TRANSITIONS_DESCRIPTOR_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_TRANSITIONS_TYPE_DESCRIPTOR, VexoTransitionsDescriptorIface))

typedef struct _VexoTransitionsDescriptorIface {
  GTypeInterface parent_iface;
  VexoTransitionsEffect* (*create)(VexoTransitionsDescriptor* self, VexoHostInterface* host);
  VEXO_RESERVED_SLOTS(VexoTransitionsDescriptor);
} VexoTransitionsDescriptorIface;

#define VEXO_TRANSITIONS_TYPE_EFFECT (vexo_transitions_effect_get_type())
#define VEXO_TRANSITIONS_EFFECT(obj) \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), VEXO_TRANSITIONS_TYPE_EFFECT, VexoTransitionsEffect))
#define VEXO_TRANSITIONS_IS_EFFECT(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), VEXO_TRANSITIONS_TYPE_EFFECT))
#define VEXO_TRANSITIONS_EFFECT_GET_INTERFACE(obj) \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), VEXO_TRANSITIONS_TYPE_EFFECT, VexoTransitionsEffectIface))

typedef struct _VexoTransitionsEffectIface {
  GTypeInterface parent_iface;
  void (*get_fps)(VexoTransitionsEffect* self, gint* desired_fps, gint* min_fps);
  void (*start)(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion);
  gboolean (*needs_clear_background)(VexoTransitionsEffect* self);
  void (*paint)(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion,
                cairo_t* ctx, gint width, gint height, gint frame_number);
  void (*advance)(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals, VexoTransitionsMotion* motion,
                  gint frame_number);
  void (*cancel)(VexoTransitionsEffect* self);
  VEXO_RESERVED_SLOTS(VexoTransitionsEffect);
} VexoTransitionsEffectIface;

VEXO_API GType vexo_transitions_direction_get_type(void) G_GNUC_CONST;

VEXO_API GType vexo_transitions_visuals_get_type(void) G_GNUC_CONST;
VEXO_API VexoTransitionsVisuals* vexo_transitions_visuals_new(GdkPixbuf* from_pixbuf, const GdkRectangle* from_pos,
                                                              GdkPixbuf* to_pixbuf, const GdkRectangle* to_pos,
                                                              const GdkRGBA* bg_color);
VEXO_API VexoTransitionsVisuals* vexo_transitions_visuals_construct(GType object_type, GdkPixbuf* from_pixbuf,
                                                                    const GdkRectangle* from_pos, GdkPixbuf* to_pixbuf,
                                                                    const GdkRectangle* to_pos,
                                                                    const GdkRGBA* bg_color);
VEXO_API GdkPixbuf* vexo_transitions_visuals_get_from_pixbuf(VexoTransitionsVisuals* self);
VEXO_API void vexo_transitions_visuals_get_from_pos(VexoTransitionsVisuals* self, GdkRectangle* result);
VEXO_API GdkPixbuf* vexo_transitions_visuals_get_to_pixbuf(VexoTransitionsVisuals* self);
VEXO_API void vexo_transitions_visuals_get_to_pos(VexoTransitionsVisuals* self, GdkRectangle* result);
VEXO_API void vexo_transitions_visuals_get_bg_color(VexoTransitionsVisuals* self, GdkRGBA* result);
VEXO_RESERVED_DISPATCHERS(VexoTransitionsVisuals, vexo_transitions_visuals);

VEXO_API GType vexo_transitions_motion_get_type(void) G_GNUC_CONST;
VEXO_API VexoTransitionsMotion* vexo_transitions_motion_new(VexoTransitionsDirection direction, gint fps,
                                                            gint duration_msec);
VEXO_API VexoTransitionsMotion* vexo_transitions_motion_construct(GType object_type,
                                                                  VexoTransitionsDirection direction, gint fps,
                                                                  gint duration_msec);
VEXO_API VexoTransitionsDirection vexo_transitions_motion_get_direction(VexoTransitionsMotion* self);
VEXO_API gint vexo_transitions_motion_get_fps(VexoTransitionsMotion* self);
VEXO_API gint vexo_transitions_motion_get_duration_msec(VexoTransitionsMotion* self);
VEXO_API gint vexo_transitions_motion_get_total_frames(VexoTransitionsMotion* self);
VEXO_API gint vexo_transitions_motion_get_tick_msec(VexoTransitionsMotion* self);
VEXO_API gdouble vexo_transitions_motion_get_alpha(VexoTransitionsMotion* self, gint frame_number);
VEXO_RESERVED_DISPATCHERS(VexoTransitionsMotion, vexo_transitions_motion);

VEXO_API GType vexo_transitions_descriptor_get_type(void) G_GNUC_CONST;
VEXO_API VexoTransitionsEffect* vexo_transitions_descriptor_create(VexoTransitionsDescriptor* self,
                                                                   VexoHostInterface* host);
VEXO_RESERVED_DISPATCHERS(VexoTransitionsDescriptor, vexo_transitions_descriptor);

VEXO_API GType vexo_transitions_effect_get_type(void) G_GNUC_CONST;
VEXO_API void vexo_transitions_effect_get_fps(VexoTransitionsEffect* self, gint* desired_fps, gint* min_fps);
VEXO_API void vexo_transitions_effect_start(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                            VexoTransitionsMotion* motion);
VEXO_API gboolean vexo_transitions_effect_needs_clear_background(VexoTransitionsEffect* self);
VEXO_API void vexo_transitions_effect_paint(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                            VexoTransitionsMotion* motion, cairo_t* ctx, gint width, gint height,
                                            gint frame_number);
VEXO_API void vexo_transitions_effect_advance(VexoTransitionsEffect* self, VexoTransitionsVisuals* visuals,
                                              VexoTransitionsMotion* motion, gint frame_number);
VEXO_API void vexo_transitions_effect_cancel(VexoTransitionsEffect* self);
VEXO_RESERVED_DISPATCHERS(VexoTransitionsEffect, vexo_transitions_effect);

G_END_DECLS

#endif
