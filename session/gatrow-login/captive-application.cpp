/*
 * Runs the login program from command line to window. Arguments reach on_command_line(), which
 * stores the options and activates; on_activate() builds the browser once and spawns decide(),
 * which awaits the portal probe and then either starts the browser or quits. The busy mark, set at
 * the first activation, keeps later ones from building a second browser.
 */
#include "captive-application.h"

#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>

#include "common/log.h"

CaptiveApplication::CaptiveApplication()
    : Gtk::Application("org.halcyra.gatrow-login", Gio::APPLICATION_HANDLES_COMMAND_LINE) {}

CaptiveApplication::~CaptiveApplication() = default;

Glib::RefPtr<CaptiveApplication> CaptiveApplication::create() {
  // The RefPtr takes over the reference that comes with new, without adding one.
  return Glib::RefPtr<CaptiveApplication>(new CaptiveApplication());
}

int CaptiveApplication::main(int argc, char** argv) {
  Glib::set_application_name("gatrow-login");
  Glib::set_prgname("gatrow-login");
  auto app = create();
  return app->run(argc, argv);
}

int CaptiveApplication::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  gboolean force = FALSE;
  gchar* url = nullptr;
  // N_() only marks the texts for extraction; they are translated through the domain given with
  // the entries.
  const GOptionEntry entries[] = {
      {"force-window", 'f', 0, G_OPTION_ARG_NONE, &force, N_("Force the browser window to appear"), nullptr},
      {"url", 'u', 0, G_OPTION_ARG_STRING, &url, N_("Load the folowing URL on the browser window"),
       N_("URL")},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* context = g_option_context_new("- OptionContext example");
  g_option_context_set_help_enabled(context, TRUE);
  g_option_context_add_main_entries(context, entries, GETTEXT_PACKAGE);

  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line->gobj(), &argc);
  // g_option_context_parse shortens the vector it is given; free the original strings.
  std::vector<char*> args(argv, argv + argc);
  int count = argc;
  char** parsed = args.data();
  GError* error = nullptr;
  const bool ok = g_option_context_parse(context, &count, &parsed, &error);
  g_option_context_free(context);
  int status = 0;
  if (!ok) {
    if (error->domain == G_OPTION_ERROR) {
      command_line->print(Glib::ustring::compose("error: %1\n", error->message));
      command_line->print(
          Glib::ustring::compose("Run '%1 --help' to see a full list of available command line options.\n",
                                 argc > 0 ? argv[0] : ""));
      status = -1;
    } else {
      HLOG_CRITICAL("%s", error->message);
    }
    g_error_free(error);
  } else {
    // Stored before activating, because decide() reads them after its probe. The force flag is
    // overwritten by each command line, whereas an address stays until another is given.
    force_window_ = force;
    if (url) url_ = url;
    activate();
  }
  g_free(url);
  g_strfreev(argv);
  return status;
}

void CaptiveApplication::on_activate() {
  // A second start while the window is open changes nothing.
  if (g_application_get_is_busy(G_APPLICATION(gobj()))) return;
  mark_busy();
  // A RefPtr made from a raw pointer adopts a reference instead of taking one, so this adds the
  // one it will drop; without it the application could be freed too early.
  reference();
  Glib::RefPtr<CaptiveApplication> self(this);
  browser_ = std::make_unique<PortalBrowser>(self);
  browser_->signal_hide().connect([this] { quit(); });
  Halcyra::spawn(decide(self));
}

// Static, with the pointer taken by value: the coroutine's frame then owns a reference for as long
// as it is suspended.
Halcyra::Task<void> CaptiveApplication::decide(Glib::RefPtr<CaptiveApplication> self) {
  // The probe runs on the main loop; the hold keeps the application alive until it answers.
  self->hold();
  bool captive = false;
  try {
    captive = co_await self->browser_->is_captive_portal();
  } catch (...) {
    // The hold has to be given back on this path as well, or the application would never run out
    // of holds.
    self->release();
    throw;
  }
  self->release();
  if (captive || self->force_window_) {
    HLOG_DEBUG("Opening browser to login");
    self->browser_->start(self->url_);
  } else {
    HLOG_DEBUG("Already logged in and connected, or no internet connection. Shutting down.");
    self->quit();
  }
}
