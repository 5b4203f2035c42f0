#pragma once
// One breadcrumb of the location entry: the text it stands for (one percent-escaped path component,
// or the protocol for the first one), the text and icon it shows, its widths, and how it is drawn as
// a chevron-shaped button.
#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <optional>
#include <string>

namespace Vindle::View::Chrome {

// `text` with its percent escapes decoded; none when they are broken.
std::optional<std::string> percent_decoded(const std::string& text);

class BreadcrumbElement {
 public:
  // `widget` makes the layouts; `button_context` gives the padding.
  BreadcrumbElement(const std::string& text, Gtk::Widget& widget,
                    const Glib::RefPtr<Gtk::StyleContext>& button_context);

  // Animation position: 0 fully shown, 1 slid away under its own left edge.
  double offset = 0;
  // Where the last draw put it; the context menu opens there.
  double x = 0;
  // Imposed by the layout's shrinking; 0 or less for none.
  double max_width = -1;
  bool display = true;
  bool can_shrink = true;
  bool pressed = false;
  bool show_text = true;

  const std::string& get_text() const { return text_; }
  const std::optional<std::string>& get_text_for_display() const { return text_for_display_; }
  // None draws no text.
  void set_text_for_display(const std::optional<std::string>& text);
  void set_icon(const Glib::RefPtr<Gdk::Pixbuf>& icon);
  const Glib::RefPtr<Gdk::Pixbuf>& get_icon() const { return icon_; }
  void set_icon_name(const std::string& name) { icon_name_ = name; }
  // The icon's name, or "null" when there is none.
  std::string get_icon_name() const { return icon_name_ ? *icon_name_ : "null"; }

  double get_natural_width() const;
  double get_real_width() const { return max_width > 0 ? max_width : get_natural_width(); }
  double get_text_width() const { return text_width_; }

  // Draws at (x, y) with the row's height; returns where the next element starts.
  double draw(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gtk::StyleContext>& button_context,
              bool is_rtl, Gtk::Widget& widget, double x, double y, double height);

 private:
  std::string text_;
  std::optional<std::string> text_for_display_;
  Glib::RefPtr<Gdk::Pixbuf> icon_;
  std::optional<std::string> icon_name_;
  int icon_width_ = 0;
  int half_icon_height_ = 0;
  Glib::RefPtr<Pango::Layout> layout_;
  double text_width_ = 0;
  double text_half_height_ = 0;
  Gtk::Border padding_;
  Gtk::Widget* widget_;
};

}  // namespace Vindle::View::Chrome
