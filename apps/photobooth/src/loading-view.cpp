/*
 * Builds the page once, in white on black; later changes touch only the label's text.
 */
#include "apps/photobooth/src/loading-view.h"

#include <glib/gi18n-lib.h>

namespace Flarn::Widgets {

LoadingView::LoadingView()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), label_(_("Searching for video devices…")) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  override_background_color(Gdk::RGBA("black"), Gtk::STATE_FLAG_NORMAL);
  override_color(Gdk::RGBA("white"), Gtk::STATE_FLAG_NORMAL);
  G_GNUC_END_IGNORE_DEPRECATIONS
  grid_.set_halign(Gtk::ALIGN_CENTER);
  grid_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  label_.set_margin_top(12);
  grid_.attach(spinner_, 0, 0);
  grid_.attach(label_, 0, 1);
  // Expand and fill give the grid the whole page, which leaves its centre alignment room to act.
  pack_start(grid_, true, true);
}

}  // namespace Flarn::Widgets
