/*
 * Looks an icon up by name in the default theme and loads it at the asked size, recoloured when a
 * style context is given; a failed lookup and a failed load both come back as a null pointer.
 */
#include "platform/obsidra/services/icon-factory.h"

#include <gtkmm/icontheme.h>

namespace Obsidra::Services {

IconFactory& IconFactory::get_default() {
  static IconFactory factory;
  return factory;
}

Glib::RefPtr<Gdk::Pixbuf> IconFactory::load_symbolic_icon(const Glib::RefPtr<Gtk::StyleContext>& style,
                                                          const std::string& name, int size) {
  auto theme = Gtk::IconTheme::get_default();
  Gtk::IconInfo info = theme->lookup_icon(name, size, Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (!info) return {};
  try {
    if (style) {
      bool was_symbolic = false;
      return info.load_symbolic(style, was_symbolic);
    }
    return info.load_icon();
  } catch (const Glib::Error&) {
    return {};
  }
}

}  // namespace Obsidra::Services
