/*
 * Passes the base class's editing calls to a single Gtk::Entry, which holds the text and the
 * selection. Setting text, justification, selection and focus needs more than a plain call and is
 * done out of line.
 */
#pragma once
// The one-line rename editor: the inner widget is an entry. Wrapping, wrap modes and padding mean
// nothing to it.
#include <gtkmm/entry.h>

#include "platform/files-core/gtk/abstract-editable-label.h"

namespace Vindle {

class SingleLineEditableLabel : public AbstractEditableLabel {
 public:
  SingleLineEditableLabel();

  void set_text(const Glib::ustring& text) override;
  Glib::ustring get_text() const override { return entry_.get_text(); }
  void set_justify(Gtk::Justification justify) override;
  void set_size_request(int width, int height) override { entry_.set_size_request(width, height); }
  void select_region(int start, int end) override;
  // A negative end means the end of the text, but 0 to 0 is an empty range here, unlike in the
  // multi-line editor.
  void do_delete_text(int start, int end) override { entry_.delete_text(start, end); }
  void do_insert_text(const Glib::ustring& text, int& position) override;
  Glib::ustring get_chars(int start, int end) const override { return entry_.get_chars(start, end); }
  int get_position() const override { return entry_.get_position(); }
  bool get_selection_bounds(int& start, int& end) const override {
    return entry_.get_selection_bounds(start, end);
  }
  void set_position(int position) override { entry_.set_position(position); }
  Gtk::Widget& get_real_editable() override { return entry_; }
  void start_editing(GdkEvent*) override;

  Gtk::Entry& entry() { return entry_; }

 protected:
  // The entry needs no wrapper, so the widget created here is the same one get_real_editable
  // returns.
  Gtk::Widget& create_editable_widget() override { return entry_; }

 private:
  Gtk::Entry entry_;
};

}  // namespace Vindle
