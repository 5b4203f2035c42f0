/*
 * Switches one text view between two buffers: the constructor picks one by whether there is text,
 * gaining focus brings in the real text, and losing focus brings back the placeholder if the text
 * is empty.
 */
#include "photos/metadata-pane/library-properties-place-holder-text-view.h"

LibraryPropertiesPlaceHolderTextView::LibraryPropertiesPlaceHolderTextView(const std::string& text,
                                                                           const std::string& placeholder_text)
    : placeholder_text_(placeholder_text) {
  placeholder_buffer_->set_text(placeholder_text_);
  if (text.empty()) {
    set_buffer(placeholder_buffer_);
    text_buffer_->set_text("");
  } else {
    set_buffer(text_buffer_);
    text_buffer_->set_text(text);
  }
}

std::string LibraryPropertiesPlaceHolderTextView::get_text() const {
  return text_buffer_ ? std::string(text_buffer_->get_text()) : std::string();
}

bool LibraryPropertiesPlaceHolderTextView::on_focus_in_event(GdkEventFocus* event) {
  set_buffer(text_buffer_);
  return Gtk::TextView::on_focus_in_event(event);
}

bool LibraryPropertiesPlaceHolderTextView::on_focus_out_event(GdkEventFocus* event) {
  // Spaces or line breaks count as text here, so they keep the real buffer in place.
  if (get_buffer()->get_text().empty()) set_buffer(placeholder_buffer_);
  return Gtk::TextView::on_focus_out_event(event);
}
