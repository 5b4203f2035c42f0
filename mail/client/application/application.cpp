#include "mail/client/application/application.h"

#include <glib/gi18n-lib.h>
#include <giomm/dbusconnection.h>
#include <fcntl.h>
#include <glibmm/miscutils.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/client/accounts/login-dialog.h"
#include "mail/client/application/command-line.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/application/version.h"
#include "mail/client/components/main-window.h"
#include "mail/client/util/util-date.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/common/logging.h"
#include "platform/webkit-dom/engine/web-engine.h"
#include "platform/webkit-dom/web-dom.h"

namespace Mirel {

namespace {

Application* instance = nullptr;

// The directory of the program file: the first argument looked up on PATH, with its links resolved.
Glib::RefPtr<Gio::File> find_exec_dir(const std::string& program_path) {
  std::string found = Glib::find_program_in_path(program_path);
  if (found.empty()) found = program_path;
  char* real = realpath(found.c_str(), nullptr);
  const std::string resolved = real ? real : found;
  std::free(real);
  auto file = Gio::File::create_for_path(resolved);
  auto parent = file->get_parent();
  return parent ? parent : file;
}

// The web engine's first view waits, on the main loop, for a worker of its own to read the small keys
// its data folder holds: with the home out of the page cache beside a busy disk, that one read held the
// start some hundreds of milliseconds. Read on a thread of its own at the start, they are in memory by
// the time the view is made. A file that is not there is the engine's to make.
void read_web_data_ahead() {
  const std::string folder = Glib::build_filename(Glib::get_user_data_dir(), Glib::get_prgname());
  std::vector<std::string> files = {Glib::build_filename(folder, "mediakeys", "v1", "salt"),
                                    Glib::build_filename(folder, "storage", "salt")};
  try {
    std::thread([files = std::move(files)] {
      for (const std::string& file : files) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        if (fd < 0) continue;
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) < 0 && errno == EINTR) {
        }
        close(fd);
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the engine reads them when it needs them, as it would have.
  }
}

}  // namespace

Application::Application(std::shared_ptr<Controller> controller)
    : Glib::ObjectBase("MirelApplication"),
      Gtk::Application(kApplicationId, Gio::APPLICATION_FLAGS_NONE),
      controller_(controller ? std::move(controller) : Controller::create()) {
  create_action_structures();
  instance = this;
}

Application::~Application() {
  forced_exit_.disconnect();
  // The controller's windows go before the application they belong to.
  controller_.reset();
  destroy_action_structures();
  if (instance == this) instance = nullptr;
}

Glib::RefPtr<Application> Application::create(std::shared_ptr<Controller> controller) {
  return Glib::RefPtr<Application>(new Application(std::move(controller)));
}

Application* Application::get_instance() { return instance; }

std::optional<int> Application::answer_alone(char** arguments) {
  International::init(GETTEXT_PACKAGE, arguments && arguments[0] ? arguments[0] : HALCYRA_MAIL_PROGRAM_NAME);
  switch (Args::answer_alone(arguments)) {
    case Args::Result::REJECTED: return 1;
    case Args::Result::DONE: return 0;
    case Args::Result::OK: break;
  }
  return std::nullopt;
}

bool Application::local_command_line_vfunc(char**& arguments, int& exit_status) {
  program_path_ = arguments && arguments[0] ? arguments[0] : HALCYRA_MAIL_PROGRAM_NAME;
  exec_dir_ = find_exec_dir(program_path_);

  try {
    register_application();
  } catch (const Glib::Error& e) {
    HLOG_FATAL("Error registering MirelApplication: %s", e.what().c_str());
  }
  // Registration starts up the primary instance; a second process starts itself up here.
  startup_once();

  switch (Args::parse(arguments, [this] { controller_->on_about(); })) {
    case Args::Result::REJECTED:
      exit_status = 1;
      return true;
    case Args::Result::DONE:
      exit_status = 0;
      return true;
    case Args::Result::OK:
      break;
  }
  activate();
  for (char** arg = arguments && arguments[0] ? arguments + 1 : arguments; arg && *arg; ++arg)
    if (std::strncmp(*arg, "mailto:", 7) == 0) activate_action("compose", Glib::Variant<Glib::ustring>::create(*arg));
  exit_status = 0;
  return true;
}

void Application::on_startup() {
  if (started_up_) return;
  started_up_ = true;
  Configuration::init(is_installed(), HALCYRA_MAIL_SCHEMA_DIR);
  Glib::set_application_name(_("Mail"));
  Glib::set_prgname(HALCYRA_MAIL_PROGRAM_NAME);
  International::init(GETTEXT_PACKAGE, program_path_);
  Mirel::Logging::init();
  Date::init();
  // The first instance reaches the secret service now, so that the bus can start it while the toolkit
  // loads its theme and the window is built: the first password look-up, once the store is open, then
  // finds it there. Another instance only hands its arguments over.
  if (!is_remote()) {
    auto bus = get_dbus_connection();
    SecretMediator::connect_in_background(bus ? bus->gobj() : nullptr);
    read_web_data_ahead();
  }

  Gtk::Application::on_startup();
  add_fallback_icons();

  auto notification = Gio::SimpleAction::create("go-to-notification");
  notification->signal_activate().connect([this](const Glib::VariantBase&) {
    activate();
    controller_->notification_clicked();
  });
  add_action(notification);
  auto compose_action = Gio::SimpleAction::create("compose", Glib::VARIANT_TYPE_STRING);
  compose_action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
    if (!parameter) return;
    compose(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
  });
  add_action(compose_action);
}

void Application::add_fallback_icons() {
  static const bool added = [] {
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), "/io/orvane/halcyra-mail/icons");
    return true;
  }();
  (void)added;
}

void Application::startup_once() {
  if (!started_up_) on_startup();
}

void Application::on_activate() {
  Gtk::Application::on_activate();
  if (present()) return;
  // The spawned frame holds a reference of its own.
  reference();
  Halcyra::spawn(create_async(Glib::RefPtr<Application>(this)), "mail client open");
}

bool Application::present() {
  auto* window = controller_ ? controller_->get_main_window() : nullptr;
  if (!window) return false;
  // At the first run the login dialog stands in for the window until the account it adds has opened.
  if (controller_->get_num_accounts() == 0) {
    if (auto* login = controller_->get_login_dialog()) login->present();
    return true;
  }
  if (!window->get_realized())
    window->show_all();
  else
    window->present(0);
  return true;
}

bool Application::compose(const std::string& mailto) {
  if (!controller_) return false;
  controller_->compose_mailto(mailto);
  return true;
}

Halcyra::Task<void> Application::create_async(Glib::RefPtr<Application> self) {
  self->hold();
  HLOG_MESSAGE("%s %s prefix=%s exec_dir=%s is_installed=%s", _("Mail"), HALCYRA_MAIL_VERSION,
               HALCYRA_MAIL_INSTALL_PREFIX, self->exec_dir_ ? self->exec_dir_->get_path().c_str() : "",
               self->is_installed() ? "true" : "false");
  self->set_config(Configuration::create(kApplicationId));
  try {
    co_await self->controller_->open_async();
  } catch (...) {
    self->release();
    throw;
  }
  self->release();
}

void Application::set_config(std::shared_ptr<Configuration> config) {
  config_ = std::move(config);
  config_changed_.emit();
}

Glib::RefPtr<Gio::File> Application::get_user_data_directory() {
  return Gio::File::create_for_path(Glib::get_user_data_dir())->get_child(HALCYRA_MAIL_PROGRAM_NAME);
}

Glib::RefPtr<Gio::File> Application::get_user_config_directory() {
  return Gio::File::create_for_path(Glib::get_user_config_dir())->get_child(HALCYRA_MAIL_PROGRAM_NAME);
}

Glib::RefPtr<Gio::File> Application::get_install_prefix_dir() {
  return Gio::File::create_for_path(HALCYRA_MAIL_INSTALL_PREFIX);
}

bool Application::is_installed() const { return exec_dir_ && exec_dir_->has_prefix(get_install_prefix_dir()); }

Glib::RefPtr<Gio::File> Application::get_install_dir() const {
  return is_installed() ? get_install_prefix_dir() : Glib::RefPtr<Gio::File>();
}

Glib::RefPtr<Gio::File> Application::get_resource_directory() const {
  if (is_installed()) return get_install_prefix_dir()->get_child("share")->get_child(HALCYRA_MAIL_PROGRAM_NAME);
  return Gio::File::create_for_path(HALCYRA_MAIL_SOURCE_DATA_DIR);
}

Glib::RefPtr<Gio::File> Application::get_desktop_file() const {
  auto file = is_installed() ? get_install_prefix_dir()->get_child("share")->get_child("applications")
                               : Gio::File::create_for_path(HALCYRA_MAIL_BUILD_DESKTOP_DIR);
  file = file->get_child("halcyra-mail.desktop");
  return file->query_exists() ? file : Glib::RefPtr<Gio::File>();
}

bool Application::emit_exiting(bool panicking) {
  exit_cancelled_ = false;
  for (auto& slot : exiting_.slots()) {
    if (slot.empty() || slot.blocked()) continue;
    slot(panicking);
    if (exit_cancelled_) return false;
  }
  return true;
}

void Application::cancel_exit() { exit_cancelled_ = true; }

void Application::hold_exit() {
  exit_cancelled_ = true;
  exit_held_ = true;
}

void Application::exit(int code) {
  if (exiting_fired_) return;
  exit_code_ = code;
  exiting_fired_ = true;
  // The main loop goes on while the controller closes; the time limit is a source of its own, so it
  // fires even when nothing else happens. It runs from the first request, through a hold.
  if (!forced_exit_.connected()) {
    exit_started_ = g_get_monotonic_time();
    forced_exit_ = Glib::signal_timeout().connect(
        [this] {
          on_forced_exit();
          return false;
        },
        shutdown_limit_ms);
  }
  exit_held_ = false;
  if (!emit_exiting(false)) {
    exiting_fired_ = false;
    if (!exit_held_) {
      exit_code_ = 0;
      forced_exit_.disconnect();
    }
    return;
  }
  hold();
  reference();
  Halcyra::spawn(destroy_async(Glib::RefPtr<Application>(this)), "mail client close");
}

Halcyra::Task<void> Application::destroy_async(Glib::RefPtr<Application> self) {
  // An exit asked from a window's own handler (its close button, say) returns before the close
  // destroys that window.
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  std::exception_ptr failure;
  try {
    co_await self->controller_->close_async();
  } catch (...) {
    failure = std::current_exception();
  }
  // A message view's call out to its web process holds the view until it is answered.
  co_await WebKitDom::calls_answered_async();
  // The process ends only once no library is loading on a worker, whose constructors would run against
  // the exit's destructors; the time limit still holds meanwhile.
  co_await WebKitDom::stop_loading_ahead_async();
  self->release();
  self->is_destroyed_ = true;
  self->finish_exit();
  if (failure) std::rethrow_exception(failure);
}

void Application::finish_exit() {
  forced_exit_.disconnect();
  Date::terminate();
  quit();
}

void Application::on_forced_exit() {
  const gint64 seconds = (g_get_monotonic_time() - exit_started_) / G_USEC_PER_SEC;
  HLOG_DEBUG("Forcing shutdown of Mail, %llds passed...", static_cast<long long>(seconds));
  // Database and decoding workers may still run: the process ends without running destructors or
  // exit handlers under their feet.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code_);
}

void Application::panic() {
  if (!exiting_fired_) {
    exiting_fired_ = true;
    emit_exiting(true);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace Mirel
