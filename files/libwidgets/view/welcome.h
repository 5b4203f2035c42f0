#pragma once
// A page that says why something cannot be shown, with a title, a subtitle and actions to choose.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace Vindle::View {

class Welcome : public Gtk::Box {
 public:
  Welcome(const Glib::ustring& title, const Glib::ustring& subtitle);

  Glib::ustring get_title() const { return title_.get_text(); }
  Glib::ustring get_subtitle() const { return subtitle_.get_text(); }
  // Adds an action button; returns its index, the one "activated" reports.
  int append(const std::string& icon_name, const Glib::ustring& title, const Glib::ustring& description);

  sigc::signal<void(int)>& signal_activated() { return activated_; }

 private:
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Box options_;
  int count_ = 0;
  sigc::signal<void(int)> activated_;
};

}  // namespace Vindle::View
