/*
 * Draws a camera player's frames in a GTK widget through a Clutter stage. The constructor links
 * embed, stage, actor and content once; afterwards only the content's player changes, through
 * set_player, which also follows the player's replacement signal. The queries read the content
 * itself, so they tell what is drawn.
 */
#include "apps/photobooth/src/camera-display.h"

#include <clutter-gtk/clutter-gtk.h>

namespace Flarn::Widgets {

CameraDisplay::CameraDisplay()
    : embed_(GTK_WIDGET(g_object_ref_sink(gtk_clutter_embed_new()))),
      widget_(Glib::wrap(embed_)),
      stage_(CLUTTER_STAGE(gtk_clutter_embed_get_stage(GTK_CLUTTER_EMBED(embed_)))),
      content_(clutter_gst_aspectratio_new()),
      // A plain actor: the content is all it shows. The toolkit-hosting actor would make an
      // off-screen widget for a widget never given, which outlives it while the stage is never shown.
      actor_(CLUTTER_ACTOR(g_object_ref_sink(clutter_actor_new()))) {
  widget_->set_hexpand(true);
  widget_->set_vexpand(true);
  ClutterColor black = {0, 0, 0, 255};
  clutter_actor_set_background_color(CLUTTER_ACTOR(stage_), &black);
  clutter_stage_set_fullscreen(stage_, TRUE);
  clutter_actor_set_content(actor_, content_);
  clutter_actor_add_child(CLUTTER_ACTOR(stage_), actor_);
  clutter_actor_add_constraint(actor_,
                               clutter_bind_constraint_new(CLUTTER_ACTOR(stage_), CLUTTER_BIND_SIZE, 0));
}

CameraDisplay::~CameraDisplay() {
  // Detaches the player and its handler while the content is still referenced; the unrefs then
  // return the constructor's references.
  set_player(nullptr);
  g_object_unref(actor_);
  g_object_unref(content_);
  g_object_unref(embed_);
}

void CameraDisplay::set_player(CameraPlayer* player) {
  // The old player's handler goes first, or a later restart of that player would put its picture
  // back here.
  replaced_.disconnect();
  clutter_gst_content_set_player(CLUTTER_GST_CONTENT(content_), player ? player->get_player() : nullptr);
  if (player)
    replaced_ = player->signal_player_replaced().connect([this, player] {
      clutter_gst_content_set_player(CLUTTER_GST_CONTENT(content_), player->get_player());
    });
}

ClutterGstPlayer* CameraDisplay::get_drawn_player() const {
  return clutter_gst_content_get_player(CLUTTER_GST_CONTENT(content_));
}

bool CameraDisplay::has_frame() const {
  return clutter_gst_content_get_frame(CLUTTER_GST_CONTENT(content_)) != nullptr;
}

}  // namespace Flarn::Widgets
