/*
 * Builds a centred column of title, subtitle and an options box, which append() fills with flat
 * buttons. A click on one emits the shared signal with that button's index. The buttons belong to
 * items_, while the widgets inside them are managed and go with their containers.
 */
#include "platform/obsidra/widgets/welcome.h"

#include <gtkmm/grid.h>
#include <gtkmm/image.h>

namespace Obsidra::Widgets {

Welcome::Welcome(const Glib::ustring& title, const Glib::ustring& subtitle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), title_(title), subtitle_(subtitle) {
  get_style_context()->add_class("welcome");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  title_.get_style_context()->add_class("h1");
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  title_.set_line_wrap(true);
  subtitle_.get_style_context()->add_class("h2");
  subtitle_.get_style_context()->add_class("dim-label");
  subtitle_.set_justify(Gtk::JUSTIFY_CENTER);
  subtitle_.set_line_wrap(true);
  options_.set_halign(Gtk::ALIGN_CENTER);
  options_.set_margin_top(24);
  pack_start(title_, false, false);
  pack_start(subtitle_, false, false);
  pack_start(options_, false, false);
}

int Welcome::append(const Glib::ustring& icon_name, const Glib::ustring& title, const Glib::ustring& description) {
  // Read before the push below, so it equals the button's position in items_: 0 for the first, 1
  // for the second.
  const int index = static_cast<int>(items_.size());
  auto button = std::make_unique<Gtk::Button>();
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_column_spacing(12);
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon_name, Gtk::ICON_SIZE_DIALOG);
  auto* name = Gtk::manage(new Gtk::Label(title));
  name->set_halign(Gtk::ALIGN_START);
  name->get_style_context()->add_class("h3");
  auto* detail = Gtk::manage(new Gtk::Label(description));
  detail->set_halign(Gtk::ALIGN_START);
  detail->get_style_context()->add_class("dim-label");
  grid->attach(*image, 0, 0, 1, 2);
  grid->attach(*name, 1, 0, 1, 1);
  grid->attach(*detail, 1, 1, 1, 1);
  button->add(*grid);
  button->set_relief(Gtk::RELIEF_NONE);
  // The button holds a grid instead of a label, so its accessible name is given explicitly.
  if (auto accessible = button->get_accessible()) accessible->set_name(title);
  // Captured by value; it stays right because items are only ever appended.
  button->signal_clicked().connect([this, index] { activated_.emit(index); });
  options_.pack_start(*button, false, false);
  button->show_all();
  items_.push_back(std::move(button));
  return index;
}

}  // namespace Obsidra::Widgets
