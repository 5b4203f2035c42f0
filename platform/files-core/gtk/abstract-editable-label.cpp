/*
 * Ties an inner editing widget, supplied by the concrete class, to the toolkit's cell editing.
 * construct() puts that widget in the frame and listens to its keys; the key handler records
 * whether editing was cancelled and then asks for removal.
 */
#include "platform/files-core/gtk/abstract-editable-label.h"

#include <gdk/gdkkeysyms.h>

#include <cfloat>

namespace Vindle {

// Glib::ObjectBase is a virtual base, so the concrete class's own constructor is what passes it
// the type name. The properties below need such a named custom type.
AbstractEditableLabel::AbstractEditableLabel(const char* type_name)
    : Glib::ObjectBase(type_name),
      Gtk::Editable(),
      Gtk::CellEditable(),
      Gtk::Frame(),
      small_size_(*this, "small-size", false),
      yalign_(*this, "yalign", 0.0f),
      xalign_(*this, "xalign", 0.0f),
      draw_outline_(*this, "draw-outline", false) {}

AbstractEditableLabel::~AbstractEditableLabel() { key_connection_.disconnect(); }

// Kept out of the constructor because it calls pure virtual methods, which work only once the
// concrete class is there.
void AbstractEditableLabel::construct() {
  Gtk::Widget& widget = create_editable_widget();
  add(widget);
  show_all();
  // The final false connects ahead of the default handler, so a key used here does not reach the
  // inner widget's own handling.
  key_connection_ = get_real_editable().signal_key_press_event().connect(
      sigc::mem_fun(*this, &AbstractEditableLabel::on_key_press_event_label), false);
}

void AbstractEditableLabel::set_text(const Glib::ustring& text) { original_name_ = text; }

void AbstractEditableLabel::set_editing_canceled(bool canceled) {
  editing_canceled_ = canceled;
  // The cell editable's own property follows, for toolkit code that reads it there.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(Gtk::Frame::gobj()), "editing-canceled"))
    g_object_set(Gtk::Frame::gobj(), "editing-canceled", canceled ? TRUE : FALSE, nullptr);
}

bool AbstractEditableLabel::on_key_press_event_label(GdkEventKey* event) {
  if (!event) {
    g_warning("event != NULL");
    return false;
  }
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      // The flag is set before remove_widget(), so that listeners to the removal read the right
      // outcome.
      set_editing_canceled(false);
      remove_widget();
      return true;
    case GDK_KEY_Escape:
      set_editing_canceled(true);
      remove_widget();
      return true;
    case GDK_KEY_z:
      if (event->state & GDK_CONTROL_MASK) {
        // Passes a copy, because set_text() writes to the very member that would otherwise be its
        // argument.
        set_text(Glib::ustring(original_name_));
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace Vindle
