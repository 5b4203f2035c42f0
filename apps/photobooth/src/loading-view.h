#pragma once
// The page shown while a camera is searched for and connected: a spinner over a status line.
#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

namespace Flarn::Widgets {

class LoadingView : public Gtk::Box {
 public:
  LoadingView();
  void set_status(const Glib::ustring& text) { label_.set_text(text); }
  Glib::ustring get_status() const { return label_.get_text(); }

 private:
  Gtk::Grid grid_;
  Gtk::Spinner spinner_;
  Gtk::Label label_;
};

}  // namespace Flarn::Widgets
