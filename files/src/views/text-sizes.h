#pragma once
// The sizes the toolkit measured for the texts of one text cell renderer, kept by text. A grid lays
// every item out again on each resize and each change of the folder, and a list measures every row
// of every column: most texts (sizes, types, dates) and every name measured before are found here.
// They are dropped when anything they may depend on changes: any property of the renderer but the
// ones a view sets for every item and that take no room (its text is the key), or the widget's style
// (its font).
#include <gtkmm/cellrenderertext.h>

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
  void clear() { sizes_.clear(); }
  size_t size() const { return sizes_.size(); }

 private:
  // A grid asks for the height at the item's width and at the text's own minimum width.
  static constexpr int kWidthsKept = 3;
  struct Height {
    int for_width = -1, minimum = -1, natural = -1;
  };
  struct Sizes {
    int min_width = -1, nat_width = -1;
    Height fitting;  // at the natural width and above
    Height heights[kWidthsKept];
    int next = 0;  // the slot the next new width takes
  };
  Sizes& find(const Gtk::CellRendererText& renderer, Gtk::Widget& widget);
  void watch(Gtk::Widget& widget);
  void unwatch();
  void follow(GtkCellRenderer* renderer);
  void on_style_updated();

  std::unordered_map<std::string, Sizes> sizes_;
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

 private:
  mutable TextSizes sizes_;
};

}  // namespace Vindle
