/*
 * Edits text of several lines through a text view's buffer, which it addresses by character
 * offset. Calls that take offsets turn them into buffer iterators with iter_at, which also decides
 * what an offset outside the text means, so ranges behave alike for selecting, deleting and
 * reading. Setting the text writes both the buffer and the base label, while reading it back uses
 * the buffer alone and so includes what the user has typed.
 */
#include "platform/files-core/gtk/multi-line-editable-label.h"

#include <gtkmm/stylecontext.h>

namespace Vindle {

MultiLineEditableLabel::MultiLineEditableLabel()
    : Glib::ObjectBase("VindleMultiLineEditableLabel"),
      AbstractEditableLabel("VindleMultiLineEditableLabel") {
  // Called from this constructor's body, where the text view and scrolled window already exist and
  // virtual calls reach this class's overrides; neither holds while the base constructor runs.
  construct();
}

// The press handler is connected with `after` set, so the text view's own handler has its turn
// first.
Gtk::Widget& MultiLineEditableLabel::create_editable_widget() {
  // A press inside the editor goes no further up the widget tree.
  textview_.signal_button_press_event().connect([](GdkEventButton*) { return true; }, true);
  scrolled_.add(textview_);
  return scrolled_;
}

// Offsets outside the text clamp to its end instead of failing. For "abc", -1 and 4 both give the
// end; 0 gives the start, or the end when `end_below_one` is set.
Gtk::TextBuffer::iterator MultiLineEditableLabel::iter_at(int offset, bool end_below_one) const {
  auto buf = buffer();
  if (end_below_one && offset < 1) return buf->end();
  if (offset < 0 || offset > buf->get_char_count()) return buf->end();
  return buf->get_iter_at_offset(offset);
}

void MultiLineEditableLabel::set_text(const Glib::ustring& text) {
  buffer()->set_text(text);
  AbstractEditableLabel::set_text(text);
}

Glib::ustring MultiLineEditableLabel::get_text() const {
  auto buf = buffer();
  return buf->get_text(buf->begin(), buf->end(), false);
}

void MultiLineEditableLabel::set_line_wrap(bool wrap) {
  // This replaces a mode chosen earlier through set_line_wrap_mode, so a caller wanting both has
  // to set the mode last.
  textview_.set_wrap_mode(wrap ? Gtk::WRAP_CHAR : Gtk::WRAP_NONE);
}

void MultiLineEditableLabel::set_line_wrap_mode(Pango::WrapMode mode) {
  // The Pango and GTK enums number their modes differently (0 is WRAP_WORD in one, WRAP_NONE in
  // the other), so a cast would not do. An unknown mode leaves the current one in place.
  switch (mode) {
    case Pango::WRAP_WORD:
      textview_.set_wrap_mode(Gtk::WRAP_WORD);
      break;
    case Pango::WRAP_CHAR:
      textview_.set_wrap_mode(Gtk::WRAP_CHAR);
      break;
    case Pango::WRAP_WORD_CHAR:
      textview_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
      break;
    default:
      break;
  }
}

void MultiLineEditableLabel::set_padding(int x, int y) {
  textview_.set_left_margin(x);
  textview_.set_right_margin(x);
  textview_.set_top_margin(y);
  textview_.set_bottom_margin(y);
}

// For "notes.txt", (0, 5) selects "notes", while (0, -1) and (0, 0) both select everything. The
// cursor lands at `start`.
void MultiLineEditableLabel::select_region(int start, int end) {
  textview_.grab_focus();
  buffer()->select_range(iter_at(start, false), iter_at(end, true));
}

// An end of 0 also reaches the end of the text, so (0, 0) erases everything rather than nothing.
void MultiLineEditableLabel::do_delete_text(int start, int end) {
  buffer()->erase(iter_at(start, false), iter_at(end, true));
}

void MultiLineEditableLabel::do_insert_text(const Glib::ustring& text, int& position) {
  // The position is read, not moved.
  buffer()->insert(iter_at(position, false), text);
}

Glib::ustring MultiLineEditableLabel::get_chars(int start, int end) const {
  return buffer()->get_text(iter_at(start, false), iter_at(end, true), false);
}

int MultiLineEditableLabel::get_position() const {
  auto buf = buffer();
  return buf->get_insert()->get_iter().get_offset();
}

// The buffer returns the bounds in ascending order. With no selection both outputs hold the
// cursor's offset and the result is false.
bool MultiLineEditableLabel::get_selection_bounds(int& start, int& end) const {
  Gtk::TextBuffer::iterator a, b;
  buffer()->get_selection_bounds(a, b);
  start = a.get_offset();
  end = b.get_offset();
  return start != end;
}

void MultiLineEditableLabel::set_position(int position) { buffer()->place_cursor(iter_at(position, false)); }

bool MultiLineEditableLabel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  bool result = AbstractEditableLabel::on_draw(cr);
  // The outline is stroked after the base has drawn, so it lies on top of the content.
  if (get_draw_outline()) {
    auto context = get_style_context();
    Gdk::RGBA colour = context->get_color(context->get_state());
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
    cr->set_line_width(1.0);
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->stroke();
  }
  return result;
}

}  // namespace Vindle
