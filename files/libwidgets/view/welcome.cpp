/*
 * Builds a centred page from two labels and a column of flat buttons, one for each append() call.
 * A click goes out through one shared signal that carries only the button's number, so what an
 * action does is decided by whoever listens.
 */
#include "files/libwidgets/view/welcome.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>

namespace Vindle::View {

Welcome::Welcome(const Glib::ustring& title, const Glib::ustring& subtitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      title_(title),
      subtitle_(subtitle),
      options_(Gtk::ORIENTATION_VERTICAL, 6) {
  get_style_context()->add_class("welcome");
  title_.get_style_context()->add_class("h1");
  subtitle_.get_style_context()->add_class("h2");
  subtitle_.set_line_wrap(true);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  pack_start(title_, false, false);
  pack_start(subtitle_, false, false);
  pack_start(options_, false, false, 12);
}

int Welcome::append(const std::string& icon_name, const Glib::ustring& title,
                    const Glib::ustring& description) {
  auto* button = Gtk::manage(new Gtk::Button);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  box->pack_start(*Gtk::manage(new Gtk::Image(icon_name, Gtk::ICON_SIZE_DIALOG)), false, false);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->pack_start(*Gtk::manage(new Gtk::Label(title, Gtk::ALIGN_START)), false, false);
  texts->pack_start(*Gtk::manage(new Gtk::Label(description, Gtk::ALIGN_START)), false, false);
  box->pack_start(*texts, true, true);
  button->add(*box);
  button->set_relief(Gtk::RELIEF_NONE);
  // Indexes follow the order of the calls: the first button gets 0, the second 1. The handler
  // keeps its own copy, so a later call does not change what an earlier button reports.
  const int index = count_++;
  button->signal_clicked().connect([this, index] { activated_.emit(index); });
  options_.pack_start(*button, false, false);
  // GTK 3 widgets start hidden, so a button added after the page was shown would otherwise not
  // appear.
  button->show_all();
  return index;
}

}  // namespace Vindle::View
