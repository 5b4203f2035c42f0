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

// The entry's own grab of the focus selects the whole text (gtk-entry-select-on-focus); the region
// chosen when editing started has to outlive the view's focusing of the editor that follows.
void SingleLineEditableLabel::select_region(int start, int end) {
  gtk_entry_grab_focus_without_selecting(entry_.gobj());
  entry_.select_region(start, end);
}

void SingleLineEditableLabel::start_editing(GdkEvent*) {
  gtk_entry_grab_focus_without_selecting(entry_.gobj());
}

void SingleLineEditableLabel::do_insert_text(const Glib::ustring& text, int& position) {
  entry_.insert_text(text, static_cast<int>(text.bytes()), position);
}

}  // namespace Vindle
