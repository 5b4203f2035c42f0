#include "mail/client/components/count-badge.h"

#include <pangomm/layout.h>

#include <cmath>

#include "common/printf.h"

CountBadge::CountBadge(int minimum) : minimum_(minimum) {}

const Glib::RefPtr<Pango::Layout>& CountBadge::layout(Gtk::Widget& widget) const {
  // The widget's own context: a style change reaches a kept layout through it.
  if (layout_ && layout_count_ == count_ &&
      pango_layout_get_context(layout_->gobj()) == gtk_widget_get_pango_context(widget.gobj()))
    return layout_;
  layout_ = widget.create_pango_layout("");
  layout_->set_markup(Halcyra::format("<span foreground='white' font='%d' weight='bold'> %d </span>", 8, count_));
  layout_count_ = count_;
  return layout_;
}

int CountBadge::get_width(Gtk::Widget& widget) const {
  if (count_ < minimum_) return 0;
  int w = 0, h = 0;
  layout(widget)->get_pixel_size(w, h);
  return w + 6;
}

int CountBadge::get_height(Gtk::Widget& widget) const {
  if (count_ < minimum_) return 0;
  int w = 0, h = 0;
  layout(widget)->get_pixel_size(w, h);
  return h;
}

void CountBadge::render(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, int x, int y) const {
  if (count_ < minimum_) return;
  const auto& text = layout(widget);
  int text_w = 0, text_h = 0;
  text->get_pixel_size(text_w, text_h);
  y -= 2;
  const double w = text_w + 6, h = text_h + 2, r = h / 2;
  // A list draws every row's badge on one context: a path left over from the badge before would be
  // filled again with this one, so each frame cost grew with the rows drawn in it.
  cr->begin_new_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
  cr->set_source_rgba(0, 0, 0, 0.4);
  cr->fill();
  cr->move_to(x + w / 2 - text_w / 2, y + 1);
  cr->set_source_rgb(1, 1, 1);
  text->show_in_cairo_context(cr);
}
