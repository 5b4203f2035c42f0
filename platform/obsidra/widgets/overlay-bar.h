#pragma once
// The toolkit's floating status bar: a small box with a status label, laid over the lower right
// corner of the overlay it is given.
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

namespace Obsidra::Widgets {

class OverlayBar : public Gtk::EventBox {
 public:
  explicit OverlayBar(Gtk::Overlay& overlay);

  // Never null: an unset status is the empty text.
  Glib::ustring get_status() const { return status_label.get_text(); }
  void set_status(const Glib::ustring& status) { status_label.set_text(status); }

 protected:
  // The base keeps it as its only child; a subclass may take it out and pack it anew.
  Gtk::Label status_label;
};

}  // namespace Obsidra::Widgets
