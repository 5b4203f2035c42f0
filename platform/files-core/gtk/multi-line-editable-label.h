#pragma once
// The wrapping rename editor: a text view in a scrolled window, with justification, padding and an
// optional one-pixel outline in the text colour.
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "platform/files-core/gtk/abstract-editable-label.h"

namespace Vindle {

class MultiLineEditableLabel : public AbstractEditableLabel {
 public:
  MultiLineEditableLabel();

  void set_text(const Glib::ustring& text) override;
  Glib::ustring get_text() const override;
  void set_line_wrap(bool wrap) override;
  void set_line_wrap_mode(Pango::WrapMode mode) override;
  void set_justify(Gtk::Justification justify) override { textview_.set_justification(justify); }
  void set_padding(int x, int y) override;
  void set_size_request(int width, int height) override { textview_.set_size_request(width, height); }
  // An end below 1 means the end of the text.
  void select_region(int start, int end) override;
  void do_delete_text(int start, int end) override;
  void do_insert_text(const Glib::ustring& text, int& position) override;
  Glib::ustring get_chars(int start, int end) const override;
  int get_position() const override;
  bool get_selection_bounds(int& start, int& end) const override;
  // A negative offset, or one past the end, puts the cursor at the end.
  void set_position(int position) override;
  Gtk::Widget& get_real_editable() override { return textview_; }
  void start_editing(GdkEvent*) override { textview_.grab_focus(); }

  Gtk::TextView& textview() { return textview_; }

 protected:
  Gtk::Widget& create_editable_widget() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::TextBuffer::iterator iter_at(int offset, bool end_below_one) const;
  Glib::RefPtr<Gtk::TextBuffer> buffer() const { return const_cast<Gtk::TextView&>(textview_).get_buffer(); }

  Gtk::ScrolledWindow scrolled_;
  Gtk::TextView textview_;
};

}  // namespace Vindle
