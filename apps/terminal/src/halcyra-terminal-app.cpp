/*
 * Runs the terminal as a single GIO application whose first instance handles the command lines of
 * later starts. main notes `--debug`, then the constructor sets up logging and the shared settings
 * objects. A help request is answered in local_command_line_vfunc by the process that got it;
 * other command lines reach on_command_line, which runs commands, opens a directory, prints the
 * version or opens a window. dbus_register puts up the bus object, whose signal brings finished
 * commands to on_process_finished, and that walks windows_, the list kept by the two window hooks.
 */
#include "apps/terminal/src/halcyra-terminal-app.h"

#include <giomm/notification.h>
#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>

#include <clocale>
#include <cstring>

#include "apps/terminal/src/dbus.h"
#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/settings.h"
#include "apps/terminal/src/terminal-widget.h"
#include "common/log.h"
#include "platform/obsidra/services/logger.h"

namespace Halcyra::Terminal {

std::optional<std::string> HalcyraTerminalApp::working_directory;

namespace {

// The base class's hook, filled in by the constructor, so that dbus_register can run it before
// adding its own object.
gboolean (*parent_dbus_register)(GApplication*, GDBusConnection*, const gchar*, GError**) = nullptr;

// Debug lines are for whoever asks for them: `--debug` on the command line, or G_MESSAGES_DEBUG.
bool debug_requested = false;

// Receives what the parser allocates and frees it when the scope ends, after a failed parse too.
struct Options {
  gboolean version = FALSE;
  gboolean about = FALSE;
  gboolean debug = FALSE;
  gchar** execute = nullptr;
  gchar* working_directory = nullptr;
  ~Options() {
    g_strfreev(execute);
    g_free(working_directory);
  }
};

// The entries are copied to `local` so that arg_data points into this call's `o`; GLib copies them
// again, so `local` may go, but `o` must outlive the parse. With `help` false the parser does not
// act on `--help`, which would otherwise print and exit the process.
GOptionContext* make_context(Options& o, bool help) {
  static GOptionEntry entries[6];
  entries[0] = {"version", 'v', 0, G_OPTION_ARG_NONE, nullptr, N_("Print version info and exit"), nullptr};
  entries[1] = {"about", 'a', 0, G_OPTION_ARG_NONE, nullptr, N_("Show about dialog"), nullptr};
  entries[2] = {"execute", 'e', 0, G_OPTION_ARG_STRING_ARRAY, nullptr, N_("Run a program in terminal"),
                nullptr};
  entries[3] = {"working-directory",
                'w',
                0,
                G_OPTION_ARG_FILENAME,
                nullptr,
                N_("Set shell working directory"),
                nullptr};
  // Read by main before the application exists; accepted here so that no parser refuses it.
  entries[4] = {"debug", 0, 0, G_OPTION_ARG_NONE, nullptr, N_("Print debug messages"), nullptr};
  // The all-null entry ends the array, which GLib reads without a length.
  entries[5] = {};
  GOptionEntry local[6];
  std::memcpy(local, entries, sizeof local);
  local[0].arg_data = &o.version;
  local[1].arg_data = &o.about;
  local[2].arg_data = &o.execute;
  local[3].arg_data = &o.working_directory;
  local[4].arg_data = &o.debug;
  GOptionContext* context = g_option_context_new("File");
  g_option_context_add_main_entries(context, local, "halcyra-terminal");
  g_option_context_add_group(context, gtk_get_option_group(TRUE));
  g_option_context_set_help_enabled(context, help);
  return context;
}

}  // namespace

HalcyraTerminalApp::HalcyraTerminalApp()
    : Glib::ObjectBase("HalcyraTerminalHalcyraTerminalApp"),
      Obsidra::Application("org.halcyra.terminal", Gio::APPLICATION_HANDLES_COMMAND_LINE) {
  // The bus object goes up while GIO registers the application, before it owns its name.
  auto* klass = G_APPLICATION_GET_CLASS(gobj());
  // Replaces the hook in this type's own class structure. The saved one comes from the parent
  // class, so calling it does not lead back to this override; the test skips the work once the
  // hook is in place.
  if (klass->dbus_register != &HalcyraTerminalApp::dbus_register) {
    parent_dbus_register = G_APPLICATION_CLASS(g_type_class_peek_parent(klass))->dbus_register;
    klass->dbus_register = &HalcyraTerminalApp::dbus_register;
  }
  Obsidra::Services::Logger::initialize("HalcyraTerminal");
  const char* debug_domains = g_getenv("G_MESSAGES_DEBUG");
  Obsidra::Services::Logger::set_DisplayLevel(debug_requested || (debug_domains && *debug_domains)
                                                  ? Obsidra::Services::Logger::LogLevel::DEBUG
                                                  : Obsidra::Services::Logger::LogLevel::INFO);
  windows_.clear();
  saved_state.reset();
  saved_state = std::make_shared<SavedState>();
  settings.reset();
  settings = std::make_shared<Settings>();

  // Done before the g_dgettext lookups below, because gettext picks the language from the current
  // locale.
  std::setlocale(LC_ALL, "");
  build_data_dir = "/usr/share";
  build_pkg_data_dir = "/usr/share/halcyra-terminal";
  build_release_name = "Fast and connected.";
  build_version = VERSION;
  build_version_info = "Release";
  program_name = g_dgettext("halcyra-terminal", "Terminal");
  exec_name = "halcyra-terminal";
  app_years = "2011-2016";
  app_icon = "utilities-terminal";
  app_launcher = "org.halcyra.terminal.desktop";
  // Author and credit names, and the project, bug, help and translation pages, are deployment values.
  about_authors = {"Halcyra Developers"};
  about_artists = {"Halcyra Designers"};
  about_translators = g_dgettext("halcyra-terminal", "translator-credits");
  about_license_type = 3;
}

HalcyraTerminalApp::~HalcyraTerminalApp() = default;

Glib::RefPtr<HalcyraTerminalApp> HalcyraTerminalApp::create() {
  return Glib::RefPtr<HalcyraTerminalApp>(new HalcyraTerminalApp());
}

// Runs the base registration first and gives up with its error if that fails; FALSE makes the
// whole registration fail. The path argument is ignored in favour of OBJECT_PATH, the same path
// GIO derives from the application id: org.halcyra.terminal becomes /org/halcyra/terminal.
gboolean HalcyraTerminalApp::dbus_register(GApplication* application, GDBusConnection* connection,
                                           const gchar*, GError** error) {
  if (parent_dbus_register && !parent_dbus_register(application, connection, DBus::OBJECT_PATH, error))
    return FALSE;
  auto* self =
      dynamic_cast<HalcyraTerminalApp*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(application)));
  auto object = DBus::create();
  if (object->register_object(connection, DBus::OBJECT_PATH, error) == 0) return FALSE;
  if (self) {
    // The registration keeps the object; its handler lives as long as the application.
    object->signal_finished_process().connect(sigc::mem_fun(*self, &HalcyraTerminalApp::on_process_finished));
  }
  return TRUE;
}

bool HalcyraTerminalApp::local_command_line_vfunc(char**& arguments, int& exit_status) {
  // Help is answered here, by the process that was asked: forwarded to the first instance, the
  // parser's help would end it and every shell in it.
  const char* help = nullptr;
  for (char** a = arguments + 1; a && *a; ++a) {
    if (std::strcmp(*a, "--") == 0) break;
    if (std::strcmp(*a, "-h") == 0 || std::strcmp(*a, "-?") == 0 || std::strcmp(*a, "--help") == 0 ||
        std::strcmp(*a, "--help-all") == 0 || std::strcmp(*a, "--help-gtk") == 0) {
      help = *a;
      break;
    }
  }
  if (!help) return Obsidra::Application::local_command_line_vfunc(arguments, exit_status);
  Options options;
  GOptionContext* context = make_context(options, true);
  char* text = nullptr;
  if (std::strcmp(help, "--help-all") == 0) {
    text = g_option_context_get_help(context, FALSE, nullptr);
  } else if (std::strcmp(help, "--help-gtk") == 0) {
    // A second group, just to select the section to print; the context owns the other one, so this
    // reference is dropped here.
    GOptionGroup* gtk = gtk_get_option_group(FALSE);
    text = g_option_context_get_help(context, FALSE, gtk);
    g_option_group_unref(gtk);
  } else {
    text = g_option_context_get_help(context, TRUE, nullptr);
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
  g_free(text);
  g_option_context_free(context);
  exit_status = 0;
  // True tells GIO the command line is dealt with, so nothing is sent on and exit_status becomes
  // the result.
  return true;
}

int HalcyraTerminalApp::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  // Keeps the application running while no window may exist yet. Both returns below need their
  // release, or the process would outlive its last window.
  hold();
  int argc = 0;
  char** argv = command_line->get_arguments(argc);
  Options options;
  GOptionContext* context = make_context(options, false);
  GError* error = nullptr;
  // The strv form frees the arguments it takes out; the plain one leaves them to the caller.
  const bool parsed = g_option_context_parse_strv(context, &argv, &error);
  g_option_context_free(context);
  g_strfreev(argv);
  if (!parsed) {
    // Shown to whoever started this command line.
    command_line->print(Glib::ustring("halcyra-terminal: ERROR: ") + (error ? error->message : "") + "\n");
    g_clear_error(&error);
    release();
    return 0;
  }
  print_version_ = options.version;
  show_about_ = options.about;
  // The first instance handles many command lines, so an earlier one's commands must not run
  // again. Each `-e` adds one entry: `-e top -e htop` gives two.
  commands_to_execute_.clear();
  for (gchar** e = options.execute; e && *e; ++e) commands_to_execute_.emplace_back(*e);
  if (options.working_directory) {
    // A relative directory means the one the starting process was in.
    std::string dir = options.working_directory;
    // With `-w src` from a process started in /home/u the result is /home/u/src, whatever the
    // directory of the instance running this.
    if (!Glib::path_is_absolute(dir)) dir = Glib::build_filename(command_line->get_cwd(), dir);
    working_directory = dir;
  }

  // The first match wins: commands, then a directory, then the version. `-v -w /tmp` opens /tmp
  // and prints no version. Since working_directory outlives the command line, a later start
  // without options also takes the second branch.
  if (!commands_to_execute_.empty()) {
    run_commands(commands_to_execute_);
  } else if (working_directory) {
    start_terminal_with_working_directory(*working_directory);
  } else if (print_version_) {
    command_line->print(Glib::ustring("halcyra-terminal ") + VERSION + " " + build_version_info + "\n");
  } else {
    new_window();
  }
  commands_to_execute_.clear();
  print_version_ = false;
  release();
  return 0;
}

// New windows go to the back, so get_last_window gives the one added last, not the one last
// focused. Windows of other types stay out of the list.
void HalcyraTerminalApp::on_window_added(Gtk::Window* window) {
  if (auto* w = dynamic_cast<HalcyraTerminalWindow*>(window)) windows_.push_back(w);
  Obsidra::Application::on_window_added(window);
}

void HalcyraTerminalApp::on_window_removed(Gtk::Window* window) {
  std::erase(windows_, window);
  Obsidra::Application::on_window_removed(window);
}

void HalcyraTerminalApp::run_commands(const std::vector<std::string>& commands) {
  HalcyraTerminalWindow* window = get_last_window();
  if (!window) window = HalcyraTerminalWindow::create(*this, false);
  for (const auto& c : commands) window->add_tab_with_command(c);
}

void HalcyraTerminalApp::start_terminal_with_working_directory(const std::string& directory) {
  if (auto* window = get_last_window()) {
    window->add_tab_with_working_directory(directory);
    window->present();
  } else {
    HalcyraTerminalWindow::create_with_working_directory(*this, directory, false);
  }
}

void HalcyraTerminalApp::new_window() { HalcyraTerminalWindow::create(*this, true)->present(); }

HalcyraTerminalWindow* HalcyraTerminalApp::new_window_with_coords(int x, int y, bool recreate_tabs) {
  return HalcyraTerminalWindow::create_with_coords(*this, x, y, recreate_tabs);
}

// Looks for the terminal by id in all windows. Icon and notification are decided apart: a
// background tab of a focused window gets just the icon, the current tab of an unfocused window
// just the notification.
void HalcyraTerminalApp::on_process_finished(const std::string& terminal_id, const std::string& process) {
  // A handler may close windows; walk a copy.
  const auto windows = windows_;
  for (auto* window : windows) {
    for (auto* t : window->terminals) {
      if (t->terminal_id != terminal_id) continue;
      // The report of the first prompt comes before the user ran anything.
      if (!t->is_init_complete()) {
        t->set_init_complete();
        continue;
      }
      if (t != window->current_terminal)
        if (auto tab = t->tab.lock()) tab->set_icon(Gio::ThemedIcon::create("process-completed-symbolic"));
      auto gdk_window = window->get_window();
      // A null GDK window means the window is not realized, which gives no notification. The fixed
      // id `finished` lets a newer notification replace the one before.
      if (gdk_window && (gdk_window->get_state() & Gdk::WINDOW_STATE_FOCUSED) == Gdk::WindowState(0)) {
        auto notification = Gio::Notification::create(g_dgettext("halcyra-terminal", "Task finished"));
        notification->set_body(process);
        notification->set_icon(Gio::ThemedIcon::create("utilities-terminal"));
        send_notification("finished", notification);
      }
    }
  }
}

int main(int argc, char** argv) {
  // Done before the application is made, because its constructor already reads debug_requested.
  // The flag is set in this process alone, not in a first instance that the command line is handed
  // to.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--debug") == 0) debug_requested = true;
  }
  auto app = HalcyraTerminalApp::create();
  return app->run(argc, argv);
}

}  // namespace Halcyra::Terminal
