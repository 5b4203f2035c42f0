#pragma once
// The toolkit's about dialog: the standard one plus buttons for a program's help, translation and
// problem-report pages, each shown only once its link is set.
#include <gtkmm/aboutdialog.h>
#include <gtkmm/button.h>

namespace Obsidra::Widgets {

class AboutDialog : public Gtk::AboutDialog {
 public:
  AboutDialog();
  ~AboutDialog() override;

  void set_help(const Glib::ustring& uri);
  void set_translate(const Glib::ustring& uri);
  void set_bug(const Glib::ustring& uri);
  const Glib::ustring& get_help() const { return help_; }
  const Glib::ustring& get_translate() const { return translate_; }
  const Glib::ustring& get_bug() const { return bug_; }

  Gtk::Button& get_help_button() { return help_button_; }
  Gtk::Button& get_translate_button() { return translate_button_; }
  Gtk::Button& get_bug_button() { return bug_button_; }

 private:
  void set_link(Glib::ustring& field, Gtk::Button& button, const Glib::ustring& uri);
  void open(const Glib::ustring& uri);

  Glib::ustring help_, translate_, bug_;
  Gtk::Button help_button_, translate_button_, bug_button_;
};

}  // namespace Obsidra::Widgets
