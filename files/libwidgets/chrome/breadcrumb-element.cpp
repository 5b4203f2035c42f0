/*
 * Measures one breadcrumb and paints it as a chevron. The text is decoded and laid out when it is
 * set, which gives the natural width; draw then works with that width or with the smaller one
 * imposed through max_width. The elements of a row are drawn in order on one Cairo context: each
 * call starts by undoing the clip of the call before and returns the x at which the next one
 * starts.
 */
#include "files/libwidgets/chrome/breadcrumb-element.h"

#include <glibmm/convert.h>
#include <glibmm/uriutils.h>
#include <gdkmm/general.h>

#include <cmath>

#include "platform/files-core/gtk/eel-gdk-pixbuf-extensions.h"

namespace Vindle::View::Chrome {

// Text with broken escapes decodes to none, so such an element starts with a text width of 0 and
// draws no text.
BreadcrumbElement::BreadcrumbElement(const std::string& text, Gtk::Widget& widget,
                                     const Glib::RefPtr<Gtk::StyleContext>& button_context)
    : text_(text), widget_(&widget) {
  padding_ = button_context->get_padding(button_context->get_state());
  set_text_for_display(percent_decoded(text));
}

void BreadcrumbElement::set_text_for_display(const std::optional<std::string>& text) {
  text_for_display_ = text;
  // A fresh layout has no width limit, so the size read below is that of the full text, not of one
  // that draw has ellipsized.
  layout_ = widget_->create_pango_layout(text ? Glib::ustring(*text) : Glib::ustring());
  layout_->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  int w = 0, h = 0;
  layout_->get_pixel_size(w, h);
  text_width_ = w;
  text_half_height_ = h / 2.0;
}

void BreadcrumbElement::set_icon(const Glib::RefPtr<Gdk::Pixbuf>& icon) {
  if (!icon) return;
  icon_ = icon;
  icon_width_ = icon->get_width();
  half_icon_height_ = icon->get_height() / 2;
}

// With an icon of 16, a text of 50 and paddings of 6 and 6 this is 16 + 50 + 6 + 12 = 84, without
// the icon 62. The extra 6 is the gap of 3 on each side of the icon.
double BreadcrumbElement::get_natural_width() const {
  const double pad = padding_.get_left() + padding_.get_right();
  if (icon_) return icon_width_ + text_width_ + 6 + pad;
  return pad + text_width_;
}

double BreadcrumbElement::draw(const Cairo::RefPtr<Cairo::Context>& cr,
                               const Glib::RefPtr<Gtk::StyleContext>& button_context, bool is_rtl,
                               Gtk::Widget& widget, double x, double y, double h) {
  auto state = button_context->get_state();
  if (pressed) state |= Gtk::STATE_FLAG_ACTIVE;
  padding_ = button_context->get_padding(state);
  const double lw = cr->get_line_width();
  // Drops the clip the previous element left; the entry's save before the row pairs with this.
  cr->restore();
  // Pairs with the restore that the next element's draw begins with.
  cr->save();

  const double half = h / 2, ym = y + half, yb = y + h;
  cr->set_source_rgb(0, 0, 0);
  const double w = get_real_width();
  const double inner = w - padding_.get_right();
  const double room = w - padding_.get_left() - padding_.get_right();
  const double ip = icon_ ? icon_width_ + 6 : 0;
  bool draw_icon = false, draw_text = false;
  double shift = 0;
  // The text gives way first, then the icon. With paddings of 6 and an icon of 16 (ip 22), a width
  // of 40 leaves room 28: icon plus 6 pixels of text. A width of 30 leaves 18: no icon, text in
  // 18. A width of 10 leaves -2: neither.
  if (ip <= room) {
    draw_icon = static_cast<bool>(icon_);
    layout_->set_width(int((room - ip) * Pango::SCALE));
    shift = ip;
    draw_text = show_text;
  } else if (room >= 0) {
    layout_->set_width(int(room * Pango::SCALE));
    draw_text = show_text;
  }

  // While the element slides, its content moves back past its own left edge; the clip keeps it
  // from painting over the element before it.
  if (offset > 0) {
    const double notch = is_rtl ? x + half : x - half;
    const double right = is_rtl ? x - inner : x + inner;
    const double tip = is_rtl ? right - half : right + half;
    cr->move_to(notch, y);
    cr->line_to(x, ym);
    cr->line_to(notch, yb);
    cr->line_to(right, yb);
    cr->line_to(tip, ym);
    cr->line_to(right, y);
    cr->close_path();
    cr->clip();
  }

  if (pressed) {
    // Saved apart, so that the pressed shape's clip does not cut the icon, text and arrow drawn
    // later.
    cr->save();
    const double notch = is_rtl ? x + half - lw : x - half;
    const double right = is_rtl ? x - inner : x + inner + lw;
    const double tip = is_rtl ? right - half : right + half;
    const double top = y + padding_.get_top() - lw, bottom = yb - padding_.get_bottom() + lw;
    cr->move_to(notch, top);
    cr->line_to(x, ym);
    cr->line_to(notch, bottom);
    cr->line_to(right, bottom);
    cr->line_to(tip, ym);
    cr->line_to(right, top);
    cr->close_path();
    cr->clip();
    button_context->context_save();
    button_context->set_state(state);
    const double width = h + w + 2 * lw;
    button_context->render_background(cr, is_rtl ? notch - width : notch, y, width, h);
    button_context->render_frame(cr, 0, y, widget.get_allocated_width(), h);
    button_context->context_restore();
    cr->restore();
  }

  // Eases the slide: for a width of 80, offset 0.5 moves the content by about 57 pixels and offset
  // 1 by the full 80. The returned x moves along, so the elements after it follow.
  const double slide = std::sin(offset * M_PI / 2) * w;
  const double p = is_rtl ? x - padding_.get_left() + slide : x + padding_.get_left() - slide;
  if (draw_icon) {
    auto icon = icon_;
    if (state & Gtk::STATE_FLAG_BACKDROP) icon = Eel::gdk_pixbuf_lucent(icon_, 50);
    Gdk::Cairo::set_source_pixbuf(cr, icon, is_rtl ? p - 3 - icon_width_ : p + 3, ym - half_icon_height_);
    cr->paint();
  }
  if (draw_text && text_for_display_) {
    cr->move_to(is_rtl ? p - w : p + shift, ym - text_half_height_);
    layout_->show_in_cairo_context(cr);
  }

  // The arrow between two elements: the visible border of a square turned by 45 degrees.
  const double a = is_rtl ? p - inner : p + inner;
  // The clip is set before the rotation and so stays upright; it leaves just the half of the
  // turned square that points to the next element.
  cr->save();
  cr->translate(is_rtl ? a + h / 4 : a - h / 4, ym);
  cr->rectangle(0, lw - h / 2, is_rtl ? -h : h, h - 2 * lw);
  cr->clip();
  cr->rotate(M_PI / 4);
  // Keeps the added class and the pressed state from reaching the next element, which shares this
  // context.
  button_context->context_save();
  button_context->add_class("noradius-button");
  if (pressed) button_context->set_state(button_context->get_state() | Gtk::STATE_FLAG_ACTIVE);
  button_context->render_frame(cr, -h / 2, -h / 2, h, h);
  button_context->context_restore();
  cr->restore();
  return is_rtl ? a - half : a + half;
}

}  // namespace Vindle::View::Chrome

namespace Vindle::View::Chrome {

// "My%20Music" gives "My Music", while "50%" ends in an incomplete escape and gives none.
std::optional<std::string> percent_decoded(const std::string& text) {
  char* plain = g_uri_unescape_string(text.c_str(), nullptr);
  if (!plain) return std::nullopt;
  std::string out(plain);
  g_free(plain);
  return out;
}

}  // namespace Vindle::View::Chrome
