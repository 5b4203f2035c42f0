/*
 * Turns command lines into windows and tabs, and sets up and takes down what the windows share.
 * on_startup() runs once in the primary instance, before a command line is handled there;
 * on_command_line() then picks between new windows, tabs in a window already there, and quitting.
 * Windows are made in create_window(), and the toolkit's added and removed callbacks keep the
 * count that its limit is checked against. Teardown runs when the main loop ends and again, for
 * what is left, in the destructor.
 */
#include "files/src/application.h"

#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>

#include <optional>

#include <cstring>

#include "common/log.h"
#include "files/libwidgets/resources.h"
#include "files/src/deferred-delete.h"
#include "files/src/file-operation-dialogs.h"
#include "files/src/progress-ui-handler.h"
#include "files/src/quicklist-handler.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/gof-preferences.h"
#include "platform/files-core/gtk/icon-info.h"
#include "platform/obsidra/services/logger.h"

// Compiled in from data/files-icons.gresource.xml.
extern "C" GResource* files_icons_get_resource(void);

namespace Vindle {

namespace {

constexpr const char* VERSION = "0.3.0.2";
constexpr const char* PLUGIN_DIR = "/usr/lib/x86_64-linux-gnu/halcyra-files/plugins/";
// Does not own the application: the constructor sets it, and the destructor clears it only if it
// still points at the object going away.
Application* singleton = nullptr;

using Obsidra::Services::Logger;

// Frees a GOptionContext and the copied arguments however the handler leaves.
struct ParseState {
  GOptionContext* context = nullptr;
  gchar** argv = nullptr;
  gchar** remaining = nullptr;
  ~ParseState() {
    // g_strfreev() accepts null and g_option_context_free() does not, hence the one check.
    if (context) g_option_context_free(context);
    g_strfreev(argv);
    g_strfreev(remaining);
  }
};

}  // namespace

Application::Application()
    : Obsidra::Application("org.halcyra.files", Gio::APPLICATION_HANDLES_COMMAND_LINE) {
  program_name = _("Files");
  exec_name = "halcyra-files";
  build_version = VERSION;
  app_icon = "system-file-manager";
  app_launcher = "org.halcyra.files.desktop";
  app_years = "2010-2026";
  about_comments = _("A simple and powerful file manager");
  about_translators = "translator-credits";
  // Both arrays end with a null pointer, which is what stops these loops.
  for (const char* const* name = AUTHORS; *name; ++name) about_authors.emplace_back(*name);
  for (const char* const* name = ARTISTS; *name; ++name) about_artists.emplace_back(*name);
  about_license_type = 3;
  main_url = "https://halcyra.example.org/files";
  bug_url = "https://halcyra.example.org/files/issues";
  help_url = "https://halcyra.example.org/files/help";
  translate_url = "https://halcyra.example.org/files/translate";
  singleton = this;
  signal_shutdown().connect(sigc::mem_fun(*this, &Application::on_main_loop_end));
}

Application::~Application() {
  if (singleton == this) singleton = nullptr;
  release_process_handlers();
}

// Called at the end of the main loop and again from the destructor, so it must bear a second call.
// The flag lets uninstall() run once for an install(), and not at all in a process where
// on_startup() never ran, such as an invocation that only hands its command line to the primary
// instance.
void Application::release_process_handlers() {
  process_handlers_.clear();
  if (!dialogs_installed_) return;
  dialogs_installed_ = false;
  FileOperationDialogs::uninstall();
}

Glib::RefPtr<Application> Application::create() { return Glib::RefPtr<Application>(new Application()); }

Application* Application::get() { return singleton; }

void Application::add_fallback_icons() {
  static const bool added = [] {
    // The reference keeps the bundle, which registers itself, in the program.
    (void)files_icons_get_resource();
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), "/org/halcyra/files/icons");
    return true;
  }();
  (void)added;
}

void Application::on_startup() {
  // The base class goes first: GTK is initialised there, and the icon theme and the display are
  // used below.
  Obsidra::Application::on_startup();
  add_fallback_icons();
  // A level already at DEBUG is kept; any other becomes INFO.
  if (Logger::get_DisplayLevel() != Logger::LogLevel::DEBUG) Logger::set_DisplayLevel(Logger::LogLevel::INFO);
  HLOG_MESSAGE("Report any issues/bugs you might find to %s", bug_url.c_str());

  settings_ = Gio::Settings::create("org.halcyra.files.preferences");
  icon_view_settings_ = Gio::Settings::create("org.halcyra.files.icon-view");
  list_view_settings_ = Gio::Settings::create("org.halcyra.files.list-view");
  column_view_settings_ = Gio::Settings::create("org.halcyra.files.column-view");
  auto preferences = GOF::Preferences::get_default();
  // Pairs of a settings key and the property of the shared preferences object it is bound to. The
  // first pair is the one whose two spellings differ.
  const std::pair<const char*, const char*> bound[] = {{"show-hiddenfiles", "show-hidden-files"},
                                                       {"show-remote-thumbnails", "show-remote-thumbnails"},
                                                       {"confirm-trash", "confirm-trash"},
                                                       {"date-format", "date-format"},
                                                       {"interpret-desktop-files", "interpret-desktop-files"},
                                                       {"force-icon-size", "force-icon-size"}};
  for (const auto& [key, property] : bound) settings_->bind(key, preferences.get(), property);

  // Icons cached under the old theme would otherwise still be drawn after a theme change.
  process_handlers_ += Gtk::IconTheme::get_default()->signal_changed().connect([] { IconInfo::clear_caches(); });
  clipboard_ = ClipboardManager::get_for_display(gdk_display_get_default());
  thumbnailer_ = Thumbnailer::get();
  // The wrapper takes over the reference that gtk_recent_manager_new() returns, so no further one
  // is taken here.
  recent_ = Glib::wrap(gtk_recent_manager_new());
  progress_handler_ = std::make_unique<ProgressUIHandler>(*this);
  // The window is looked up when the function is called, so no pointer is kept that could outlive
  // its window. The function does hold `this`, which is why it has to be uninstalled before the
  // application goes.
  FileOperationDialogs::install([this] { return active_window(); });
  dialogs_installed_ = true;
  plugins_ = std::make_unique<PluginManager>(PLUGIN_DIR);
  volume_monitor_ = Gio::VolumeMonitor::get();
  process_handlers_ += volume_monitor_->signal_mount_removed().connect([this](const Glib::RefPtr<Gio::Mount>& mount) {
    for (auto* window : get_file_windows()) window->mount_removed(mount);
  });
  QuicklistHandler::get_singleton();
  window_count_ = 0;
}

void Application::on_main_loop_end() {
  HLOG_WARNING("Quitting mainloop");
  // The windows hidden as the run ended (the toolkit let go of them then) go with it.
  delete_waiting();
  IconInfo::clear_caches();
  release_process_handlers();
}

void Application::on_window_added(Gtk::Window* window) {
  Obsidra::Application::on_window_added(window);
  ++window_count_;
}

void Application::on_window_removed(Gtk::Window* window) {
  Obsidra::Application::on_window_removed(window);
  // Counts windows of any type, just as on_window_added() does; if the two stopped matching, the
  // limit in create_window() would be reached too early or too late.
  --window_count_;
  // Windows are made here and die here, once GTK is done with them: from an idle, or, for those hidden
  // as the run ends, with the run.
  if (auto* own = dynamic_cast<View::Window*>(window)) delete_later(own);
}

// Answers a new list, so a caller can close windows while walking it without disturbing the walk.
// Windows of other types are left out.
std::vector<View::Window*> Application::get_file_windows() {
  std::vector<View::Window*> windows;
  for (auto* window : get_windows())
    if (auto* own = dynamic_cast<View::Window*>(window)) windows.push_back(own);
  return windows;
}

Gtk::Window* Application::active_window() {
  GtkWindow* active = gtk_application_get_active_window(gobj());
  return active ? Glib::wrap(active) : nullptr;
}

int Application::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  // The hold keeps the application running while there is no window yet. The handling is a
  // function of its own because it returns from many places, and this way a single release()
  // follows all of them.
  hold();
  const int result = handle_command_line(command_line);
  release();
  return result;
}

int Application::handle_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  gboolean version = FALSE, tab = FALSE, new_window = FALSE, quit_requested = FALSE, debug = FALSE;
  ParseState state;
  // The entries hold the addresses of the flags above and of `state.remaining`, so parsing has to
  // happen while this function runs.
  const GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, N_("Show the version of the program."), nullptr},
      {"tab", 't', 0, G_OPTION_ARG_NONE, &tab, N_("Open uri(s) in new tab"), nullptr},
      {"new-window", 'n', 0, G_OPTION_ARG_NONE, &new_window, N_("New Window"), nullptr},
      {"quit", 'q', 0, G_OPTION_ARG_NONE, &quit_requested, N_("Quit Files."), nullptr},
      {"debug", 'd', 0, G_OPTION_ARG_NONE, &debug, N_("Enable debug logging"), nullptr},
      {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, &state.remaining, nullptr, N_("[URI...]")},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  state.context = g_option_context_new(_("\n\nBrowse the file system with the file manager"));
  g_option_context_add_main_entries(state.context, entries, "halcyra-files");
  g_option_context_add_group(state.context, gtk_get_option_group(FALSE));
  // The parser's own help would print here and end the primary instance; it goes to the caller instead.
  g_option_context_set_help_enabled(state.context, FALSE);

  int argc = 0;
  char** arguments = command_line->get_arguments(argc);
  state.argv = arguments;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(arguments[i], "--help") || !std::strcmp(arguments[i], "-h") ||
        !std::strcmp(arguments[i], "-?")) {
      gchar* help = g_option_context_get_help(state.context, TRUE, nullptr);
      command_line->print(help);
      g_free(help);
      return 0;
    }
  }
  // The parser removes what it took from the array; keep the original for freeing.
  std::vector<gchar*> argv(arguments, arguments + argc);
  argv.push_back(nullptr);
  int n = argc;
  gchar** parse_argv = argv.data();
  GError* error = nullptr;
  if (!g_option_context_parse(state.context, &n, &parse_argv, &error)) {
    // Takes over `error` and frees it. A wrong option is reported to the caller with status 1; any
    // other error is only logged in this process, and the caller gets 0.
    Glib::Error caught(error);
    if (caught.domain() == G_OPTION_ERROR) {
      command_line->printerr(Glib::ustring::compose("Could not parse arguments: %1\n", caught.what()));
      return 1;
    }
    HLOG_CRITICAL("%s", caught.what().c_str());
    return 0;
  }
  // Set in the primary instance, so it stays on for later invocations that do not ask for it. It
  // comes before the early returns below, so it also takes effect together with --version or
  // --quit.
  if (debug) Logger::set_DisplayLevel(Logger::LogLevel::DEBUG);
  if (version) {
    command_line->print(Glib::ustring::compose("halcyra-files %1\n", VERSION));
    return 0;
  }
  std::vector<std::string> location_args;
  for (gchar** arg = state.remaining; arg && *arg; ++arg) location_args.emplace_back(*arg);
  if (quit_requested) {
    // Checked before anything is closed or opened: a refused combination leaves the windows as
    // they were.
    if (!location_args.empty()) {
      command_line->printerr(Glib::ustring::compose("%1\n", _("--quit cannot be used with URIs.")));
      return 1;
    }
    quit();
    return 0;
  }
  // Each argument in the working folder of the invocation that gave it, not in this process's.
  std::vector<Glib::RefPtr<Gio::File>> locations;
  for (const auto& arg : location_args) locations.push_back(command_line->create_file_for_arg(arg));
  if (new_window) {
    // The locations given are the new window's tabs; dropping them would open something not asked for.
    if (auto* window = create_window({}, 4, -1, -1)) {
      if (locations.empty()) window->add_tab(Gio::File::create_for_path(Glib::get_home_dir()), 4);
      for (const auto& location : locations) window->add_tab(location, 4);
    }
  } else if (tab || locations.empty()) {
    // Reached with --tab, or with no location at all; an empty list then means the saved tabs or
    // the home folder.
    open_tabs(locations);
  } else {
    // One window for each location, up to the limit: with 24 windows open and three locations, the
    // first becomes the 25th and the other two calls return null.
    for (const auto& location : locations) create_window(location, 4, -1, -1);
  }
  return 0;
}

void Application::open_tabs(const std::vector<Glib::RefPtr<Gio::File>>& locations) {
  auto windows = get_file_windows();
  View::Window* window = windows.empty() ? create_window({}, 4, -1, -1) : windows.front();
  if (!window) return;
  if (!locations.empty()) {
    for (const auto& location : locations) window->add_tab(location, 4);
  } else if (!settings_->get_boolean("restore-tabs") || window->restore_tabs() == 0) {
    // Reached when restoring is switched off, in which case restore_tabs() is not even called, or
    // when it brought back no tab. This also applies to a window that was already open.
    window->add_tab(Gio::File::create_for_path(Glib::get_home_dir()), 4);
  }
}

View::Window* Application::create_window(const Glib::RefPtr<Gio::File>& location, int view_mode, int x,
                                         int y) {
  if (window_count_ >= MAX_WINDOWS) return nullptr;
  struct Placement {
    int x, y, w, h;
  };
  std::optional<Placement> placement;
  // Measured before the new window joins the application, so the size is that of the window active
  // at the time of the call. A position of -1, -1 skips all of this and leaves the placement to
  // the toolkit.
  if (auto* active = active_window(); active && x > 0 && y > 0) {
    int w = 0, h = 0;
    active->get_size(w, h);
    int hw = 0;
    if (auto* bar = active->get_titlebar()) hw = bar->get_allocated_width();
    // Half of what the window is wider than its title bar. With x = 600, y = 400, a window 1000
    // wide and a bar 900 wide, s is 50, so the new window goes to x = 600 - 50 - 500 + 10 = 60 and
    // y = 400 - 50 + 4 = 354.
    const int s = (w - hw) / 2;
    placement = Placement{x - s - w / 2 + 10, y - s + 4, w, h};
  }
  auto* window = new View::Window(*this);
  add_window(*window);
  if (plugins_) plugins_->interface_loaded(*window);
  if (location) window->add_tab(location, view_mode);
  if (placement) {
    // Position and size are judged apart: a computed position that is zero or negative on either
    // axis is dropped, yet the size is still taken over.
    if (placement->x > 0 && placement->y > 0) window->move(placement->x, placement->y);
    if (placement->w > 0 && placement->h > 0) window->resize(placement->w, placement->h);
  }
  window->show();
  return window;
}

void Application::quit() {
  // Closing the windows may lead back here; the flag, which is not reset, turns such a call into
  // nothing.
  if (quitting_) return;
  quitting_ = true;
  for (auto* window : get_file_windows()) window->quit();
  Gtk::Application::quit();
}

void Application::folder_deleted(const Glib::RefPtr<GOF::File>& file) {
  for (auto* window : get_file_windows()) window->signal_folder_deleted().emit(file);
}

}  // namespace Vindle
