#pragma once
// The sizes the toolkit measured for the texts of one text cell renderer, kept by text. A grid lays
// every item out again on each resize and each change of the folder, and a list measures every row
// of every column: most texts (sizes, types, dates) and every name measured before are found here.
// They are dropped when anything they may depend on changes: any property of the renderer but the
// ones a view sets for every item and that take no room (its text is the key), or the widget's style
// (its font).
//
// What is not kept is measured here by the toolkit's rules for a text cell, with one layout kept
// for the widget: the toolkit makes a layout for each question, shapes the text two to four times
// and measures a sample text for the width of a character each time.
#include <gtkmm/cellrenderertext.h>
#include <pango/pango.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace Vindle {

class TextSizes {
 public:
  TextSizes() = default;
  ~TextSizes();
  TextSizes(const TextSizes&) = delete;
  TextSizes& operator=(const TextSizes&) = delete;

  using MeasureWidth = std::function<void(int& minimum, int& natural)>;
  using MeasureHeight = std::function<void(int width, int& minimum, int& natural)>;
  // The width and the height for `width` of `renderer`'s text on `widget`, measured by the toolkit's
  // own measures the first time. A text fits on one line at its natural width and at any width above
  // it, so all those widths share one height.
  void width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int& minimum, int& natural,
             const MeasureWidth& measure);
  void height_for_width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int width, int& minimum,
                        int& natural, const MeasureWidth& measure_width, const MeasureHeight& measure);
  // What was measured before for `text` at `width`, without measuring: its minimum width and its
  // height. False when it was not, or when the renderer or the widget changed since.
  bool known(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, const std::string& text, int width,
             int& min_width, int& height) const;
  void clear() { sizes_.clear(); }
  size_t size() const { return sizes_.size(); }

 private:
  // A grid asks for the height at the item's width and at the text's own minimum width.
  static constexpr int kWidthsKept = 3;
  // The unwrapped text, in Pango units.
  struct Unwrapped {
    int x = 0, width = -1, height = 0;  // height in pixels
  };
  struct Height {
    int for_width = -1, minimum = -1, natural = -1;
  };
  struct Sizes {
    int min_width = -1, nat_width = -1;
    Unwrapped unwrapped;
    Height fitting;  // at the natural width and above
    Height heights[kWidthsKept];
    int next = 0;  // the slot the next new width takes
  };
  // How the renderer lays its text out, read from its properties once after each change of them.
  struct Setup {
    bool own = false;  // measured here; false where the toolkit's cell shows its placeholder text
    int xpad = 0, ypad = 0;
    int wrap_width = -1, width_chars = -1;
    PangoWrapMode wrap_mode = PANGO_WRAP_CHAR;
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    bool single_paragraph = false;
    bool align_set = false;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    PangoAttrList* attributes = nullptr;  // owned
  };

  Sizes& find(const Gtk::CellRendererText& renderer, Gtk::Widget& widget);
  void read_setup(GtkCellRenderer* renderer);
  // Lays `text_` out on the kept layout, `width` Pango units wide (-1: unwrapped).
  PangoLayout* lay_out(Gtk::Widget& widget, int width);
  void measure_width(Gtk::Widget& widget, Sizes& s);
  void measure_height(Gtk::Widget& widget, const Sizes& s, int width, Height& h);
  int char_width(Gtk::Widget& widget);
  void drop_layout();
  void watch(Gtk::Widget& widget);
  void unwatch();
  void follow(GtkCellRenderer* renderer);
  void on_style_updated();

  std::unordered_map<std::string, Sizes> sizes_;
  Setup setup_;
  std::string text_;  // of the sizes last found
  PangoLayout* layout_ = nullptr;
  std::string laid_out_;  // the text on layout_
  int laid_out_width_ = -2;
  guint context_serial_ = 0;
  int char_width_ = -1;  // Pango units, for the widget's font
  // The widget's font when the sizes were measured: its style is updated on many changes of state
  // that leave the font as it was.
  std::string font_;
  // The handler that follows the renderer lives as long as the renderer, which holds this.
  GtkCellRenderer* followed_ = nullptr;
  bool setup_changed_ = true;
  int max_width_chars_ = -1;
  GtkWidget* widget_ = nullptr;  // watched, not owned
  gulong style_handler_ = 0, destroy_handler_ = 0;
};

// A text cell that keeps its sizes: the list's columns of sizes, types and dates, and the base of
// the views' name cells.
class SizedTextRenderer : public Gtk::CellRendererText {
 public:
  SizedTextRenderer();

 protected:
  // Before each measure, with the widget measured on.
  virtual void prepare_measure(Gtk::Widget&) const {}

  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum,
                                            int& natural) const override;
  // As the toolkit's: the height for the minimum width.
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;

 public:
  // The minimum width and the height for `width` measured before for `text`, if they were.
  bool known_size(Gtk::Widget& widget, const std::string& text, int width, int& min_width, int& height) const {
    return sizes_.known(*this, widget, text, width, min_width, height);
  }

 private:
  mutable TextSizes sizes_;
};

}  // namespace Vindle
