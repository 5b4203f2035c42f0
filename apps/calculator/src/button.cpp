/*
 * Builds a calculator key that shows a markup label and asks for the same fixed size whatever its
 * text.
 */
#include "apps/calculator/src/button.h"

#include <gtkmm/label.h>

namespace Halcyra::Calculator {

// The label is parsed as Pango markup, so a literal "&" or "<" must arrive escaped; function_ is
// initialised from the same unparsed string.
Button::Button(const Glib::ustring& label, const Glib::ustring& tooltip) : function_(label) {
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_markup(label);
  add(*text);
  if (!tooltip.empty()) set_tooltip_text(tooltip);
}

void Button::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = WIDTH; }
void Button::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = HEIGHT; }
void Button::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = WIDTH;
}
void Button::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = HEIGHT;
}

}  // namespace Halcyra::Calculator
