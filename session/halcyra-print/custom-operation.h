#pragma once
// The print job of one text file: the file's valid UTF-8 lines laid out in one font across the
// printable width, paginated by their measured heights, and drawn by the same page breaks.
#include <gtkmm/printoperation.h>
#include <gtkmm/window.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

#include <string>
#include <vector>

class CustomOperation : public Gtk::PrintOperation {
 public:
  // Reads the file named by args[1] (a path or a URI); a missing argument or file gives an empty job.
  // Throws Glib::Error when an existing file cannot be read.
  static Glib::RefPtr<CustomOperation> create(const std::vector<std::string>& args, Gtk::Window& parent);

  const std::string& get_text() const { return text_; }

  // The first line of every page after the first, for lines of the given heights (device units).
  static std::vector<int> page_breaks(const std::vector<int>& line_heights, int page_height);

 protected:
  CustomOperation();
  void on_begin_print(const Glib::RefPtr<Gtk::PrintContext>& context) override;
  void on_draw_page(const Glib::RefPtr<Gtk::PrintContext>& context, int page_nr) override;

 private:
  std::string text_;
  std::vector<int> page_breaks_;
  std::vector<int> line_heights_;  // whole device units, as the page breaks counted them
  Cairo::RefPtr<Cairo::Context> cairo_context_;
  Glib::RefPtr<Pango::Layout> layout_;
  Pango::FontDescription font_description_;
  int height_ = 0;
  int width_ = 0;
  int lines_ = 0;
};
