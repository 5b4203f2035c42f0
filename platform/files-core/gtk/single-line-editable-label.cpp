#include "platform/files-core/gtk/single-line-editable-label.h"

namespace Vindle {

SingleLineEditableLabel::SingleLineEditableLabel()
    : Glib::ObjectBase("VindleSingleLineEditableLabel"),
      AbstractEditableLabel("VindleSingleLineEditableLabel") {
  construct();
}

void SingleLineEditableLabel::set_text(const Glib::ustring& text) {
  entry_.set_text(text);
  AbstractEditableLabel::set_text(text);
}

void SingleLineEditableLabel::set_justify(Gtk::Justification justify) {
  entry_.set_alignment(justify == Gtk::JUSTIFY_LEFT ? 0.0f : justify == Gtk::JUSTIFY_RIGHT ? 1.0f : 0.5f);
}

void SingleLineEditableLabel::select_region(int start, int end) {
  entry_.grab_focus();
  entry_.select_region(start, end);
}

void SingleLineEditableLabel::do_insert_text(const Glib::ustring& text, int& position) {
  entry_.insert_text(text, static_cast<int>(text.bytes()), position);
}

}  // namespace Vindle
