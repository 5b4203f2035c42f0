#pragma once
// A keypad button: a markup label, the text it inserts, and one fixed size so every key is equal.
#include <gtkmm/button.h>

namespace Halcyra::Calculator {

class Button : public Gtk::Button {
 public:
  // `tooltip` may be empty for none.
  Button(const Glib::ustring& label, const Glib::ustring& tooltip = {});

  const Glib::ustring& get_function() const { return function_; }
  void set_function(const Glib::ustring& text) { function_ = text; }

  static constexpr int WIDTH = 65;
  static constexpr int HEIGHT = 43;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  Glib::ustring function_;
};

}  // namespace Halcyra::Calculator
