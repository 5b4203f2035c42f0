#pragma once
// Icons of the desktop's theme for a widget's style: symbolic icons coloured for the context's state.
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>

#include <string>

namespace Obsidra::Services {

class IconFactory {
 public:
  static IconFactory& get_default();
  // The icon at `size` pixels, coloured for the context when it is symbolic; null when the theme
  // has none.
  Glib::RefPtr<Gdk::Pixbuf> load_symbolic_icon(const Glib::RefPtr<Gtk::StyleContext>& style, const std::string& name,
                                               int size);
};

}  // namespace Obsidra::Services
