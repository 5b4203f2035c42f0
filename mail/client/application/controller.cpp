#include "mail/client/application/controller.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/builder.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/client/application/application.h"
#include "mail/client/application/command-line.h"
#include "mail/client/application/version.h"
#include "mail/client/components/main-window.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/api/engine.h"
#include "platform/obsidra/widgets/about-dialog.h"

namespace Mirel {

namespace {
constexpr const char* kUiDirectory = "/io/orvane/halcyra-mail/ui";
}

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::setup_actions() {
  auto* app = Application::get_instance();
  app->add_window_action("MirelQuit", _("_Quit"), "application-exit", "<Primary>Q",
                         [] { Application::get_instance()->exit(0); });
  for (const auto& adapter : app->get_action_adapters()) {
    const std::string name = adapter->get_action()->get_name();
    if (name == "MirelAccounts" || name == "MirelPreferences" || name == "MirelQuit")
      app->add_action(adapter->get_action());
  }
  auto builder = Gtk::Builder::create_from_resource(std::string(kUiDirectory) + "/app_menu.interface");
  app_menu_ = Glib::RefPtr<Gio::MenuModel>::cast_dynamic(builder->get_object("app-menu"));
}

Halcyra::Task<void> Controller::open_async() {
  auto* app = Application::get_instance();
  setup_actions();
  main_window_ = std::make_unique<MainWindow>(*app);

  try {
    co_await Engine::get_instance()->open_async(app->get_user_data_directory(), app->get_resource_directory(),
                                                nullptr);
    engine_open_ = true;
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("Error opening Mirel.Engine instance: %s", e.what().c_str());
    app->exit(1);
    co_return;
  }
  display_main_window_if_ready();
}

void Controller::display_main_window_if_ready() {
  if (!main_window_ || Args::hidden) return;
  main_window_->show_all();
}

Halcyra::Task<void> Controller::close_async() {
  if (main_window_) main_window_->hide();
  main_window_.reset();
  if (engine_open_) {
    HLOG_DEBUG("Closing Engine...");
    try {
      co_await Engine::get_instance()->close_async();
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing Mirel Engine instance: %s", e.what().c_str());
    }
    engine_open_ = false;
    HLOG_DEBUG("Closed Engine");
  }
}

void Controller::compose_mailto(const std::string& mailto) { queued_mailtos_.push_back(mailto); }

std::unique_ptr<Obsidra::Widgets::AboutDialog> Controller::create_about_dialog() {
  auto d = std::make_unique<Obsidra::Widgets::AboutDialog>();
  d->set_program_name(_("Mail"));
  d->set_version(HALCYRA_MAIL_VERSION);
  d->set_logo_icon_name("internet-mail");
  d->set_copyright("\u00a9 2011-2026 The Halcyra developers");
  d->set_website("https://halcyra.org/mail");
  d->set_website_label(_("Website"));
  d->set_help("https://halcyra.org/mail/help");
  d->set_translate("https://halcyra.org/mail/translate");
  d->set_bug(HALCYRA_MAIL_BUGS_URL);
  d->set_authors({"The Halcyra developers"});
  d->set_artists({"The Halcyra designers"});
  d->set_translator_credits(_("translator-credits"));
  d->set_license_type(Gtk::LICENSE_LGPL_2_1);
  return d;
}

void Controller::on_about() {
  auto dialog = create_about_dialog();
  dialog->set_modal(true);
  // The command line asks before any main loop runs: this waits on the main context itself.
  Halcyra::run_until_complete(Dialogs::run(*dialog));
}

void Controller::notification_clicked() {}

}  // namespace Mirel
