#include "platform/obsidra/application.h"

#include <glibmm/main.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/window.h>

namespace Obsidra {

Application::Application(const Glib::ustring& application_id, Gio::ApplicationFlags flags)
    : Gtk::Application(application_id, flags) {}

Application::~Application() = default;

int Application::run(int argc, char** argv) { return Gtk::Application::run(argc, argv); }

void Application::drop_about_dialog() {
  if (about_dialog_ && !about_dialog_->get_visible()) about_dialog_.reset();
}

void Application::show_about(Gtk::Window& parent) {
  if (about_dialog_) {
    about_dialog_->set_transient_for(parent);
    about_dialog_->present();
    return;
  }
  about_dialog_ = std::make_unique<Gtk::AboutDialog>();
  auto& d = *about_dialog_;
  d.set_program_name(program_name);
  Glib::ustring version = build_version;
  if (!build_version_info.empty()) version += " " + build_version_info;
  if (!build_release_name.empty()) version += " \u2014 " + build_release_name;
  d.set_version(version);
  if (!app_years.empty()) d.set_copyright("\u00a9 " + app_years);
  d.set_logo_icon_name(app_icon);
  d.set_comments(about_comments.empty() ? app_description : about_comments);
  if (!about_authors.empty()) d.set_authors(about_authors);
  if (!about_documenters.empty()) d.set_documenters(about_documenters);
  if (!about_artists.empty()) d.set_artists(about_artists);
  if (!about_translators.empty()) d.set_translator_credits(about_translators);
  d.set_license_type(static_cast<Gtk::License>(about_license_type));
  if (!main_url.empty()) d.set_website(main_url);
  d.set_transient_for(parent);
  d.set_modal(true);
  d.signal_response().connect([this](int) {
    about_dialog_->hide();
    // Not destroyed inside its own signal emission.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &Application::drop_about_dialog));
  });
  d.present();
}

}  // namespace Obsidra
