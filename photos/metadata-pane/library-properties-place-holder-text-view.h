#pragma once
// A multi-line text view that shows a grey placeholder while it is empty and unfocused. The placeholder
// lives in a buffer of its own, so it never reaches the real text.
#include <gtkmm/textbuffer.h>
#include <gtkmm/textview.h>

#include <string>

class LibraryPropertiesPlaceHolderTextView : public Gtk::TextView {
 public:
  LibraryPropertiesPlaceHolderTextView(const std::string& text, const std::string& placeholder_text);

  // The real text; never the placeholder.
  std::string get_text() const;
  const std::string& get_placeholder_text() const { return placeholder_text_; }
  bool shows_placeholder() const { return get_buffer() == placeholder_buffer_; }
  Glib::RefPtr<Gtk::TextBuffer> get_text_buffer() const { return text_buffer_; }

 protected:
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  Glib::RefPtr<Gtk::TextBuffer> placeholder_buffer_ = Gtk::TextBuffer::create();
  std::string placeholder_text_;
  Glib::RefPtr<Gtk::TextBuffer> text_buffer_ = Gtk::TextBuffer::create();
};
