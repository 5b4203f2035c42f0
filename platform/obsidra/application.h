#pragma once
// The toolkit's application base: a GTK application whose subclass fills the public about data in its
// constructor, and which runs the main loop with activation.
#include <gtkmm/application.h>

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class AboutDialog;
class Window;
}  // namespace Gtk

namespace Obsidra {

class Application : public Gtk::Application {
 public:
  ~Application() override;

  // About data, written by the subclass's constructor.
  Glib::ustring program_name;
  Glib::ustring exec_name;
  Glib::ustring app_years;
  Glib::ustring app_icon;
  Glib::ustring app_launcher;
  Glib::ustring app_description;
  Glib::ustring build_data_dir;
  Glib::ustring build_pkg_data_dir;
  Glib::ustring build_release_name;
  Glib::ustring build_version;
  Glib::ustring build_version_info;
  std::vector<Glib::ustring> about_authors;
  std::vector<Glib::ustring> about_documenters;
  std::vector<Glib::ustring> about_artists;
  Glib::ustring about_comments;
  Glib::ustring about_translators;
  // A Gtk::License value; 3 is the GPL version 3.
  int about_license_type = 0;
  Glib::ustring main_url;
  Glib::ustring bug_url;
  Glib::ustring help_url;
  Glib::ustring translate_url;

  // Runs the main loop with activation; the result is the process's exit status.
  int run(int argc, char** argv);

  // Shows a dialog made from the about data over `parent`; one dialog at a time.
  void show_about(Gtk::Window& parent);
  // The dialog currently shown, for callers that follow it (none when closed).
  Gtk::AboutDialog* get_about_dialog() const { return about_dialog_.get(); }

 protected:
  Application(const Glib::ustring& application_id, Gio::ApplicationFlags flags);

 private:
  void drop_about_dialog();
  std::unique_ptr<Gtk::AboutDialog> about_dialog_;
};

}  // namespace Obsidra
