#include "platform/obsidra/widgets/overlay-bar.h"

namespace Obsidra::Widgets {

OverlayBar::OverlayBar(Gtk::Overlay& overlay) {
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_END);
  set_no_show_all(true);
  get_style_context()->add_class("app-notification");
  get_style_context()->add_class("overlay-bar");
  status_label.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  status_label.set_margin_start(6);
  status_label.set_margin_end(6);
  status_label.set_margin_top(3);
  status_label.set_margin_bottom(3);
  // A screen reader names the bar, so that it can tell it from the view's own texts.
  status_label.get_accessible()->set_name("Status");
  add(status_label);
  status_label.show();
  overlay.add_overlay(*this);
}

}  // namespace Obsidra::Widgets
