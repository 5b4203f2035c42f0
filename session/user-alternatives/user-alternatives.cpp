/*
 * Finds out which system alternative the process was invoked for and spawns the program the user
 * prefers for it, passing on the arguments and standard input. run() drives it: alternative_name()
 * follows the invocation links to a name, preferred_executable() maps that name to a desktop
 * setting, and launch() starts the result. When there is no usable preference, or it fails to
 * start, the output of update-alternatives goes through best_candidate() instead. Both routes
 * compare resolved paths with the launcher's own, which keeps it from starting itself again. The
 * functions share no mutable state; the Config is passed along.
 */
#include "user-alternatives.h"

#include <giomm/appinfo.h>
#include <giomm/settings.h>
#include <giomm/settingsschemasource.h>
#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <sstream>

#include "common/log.h"

namespace UserAlternatives {

// run() prints this last, and the program test compares the end of standard error with it, so
// nothing may be written there after it.
const char* const usage_text =
    "Usage: you're not supposed to run this directly.\n"
    "\n"
    "This is a wrapper that allows Debian alternatives system to launch the application preferred by a "
    "specific user instead of a system-wide and often implicit default, e.g. for \"x-www-browser\" "
    "alternative. It passes all parameters it receives as well as stdin to the user-preferred application, "
    "so "
    "launching it should be equivalent to launching the user-preferred application directly, except this "
    "wrapper exits as soon as it spawns the target app and DOES NOT wait until it finishes and returns an "
    "exit "
    "code.\n"
    "\n"
    "To make this wrapper handle an alternative it already supports, simply register it for that alternative "
    "using update-alternatives.\n"
    "Alternative detection is often generalized, e.g. everything containing \"www-browser\" is considered to "
    "be a GUI web browser.\n"
    "To avoid \"www-browser\" launching GUI application even when a console browser is desired, simply do "
    "not "
    "install the wrapper for that alternative.\n"
    "\n"
    "To expand the list of supported alternatives you'll have to add a custom handler of that alternative to "
    "the code of this wrapper.\n";

namespace {

// As many links as the kernel itself follows in one path lookup.
constexpr int max_links = 40;

// An empty result means the path could not be resolved, for instance a missing file, a dangling
// link or a cycle. Callers must rule that out before comparing two results.
std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The /proc link leads to the running executable whatever name or link it was started through,
// which argv[0] could not tell.
std::string self_path(const Config& config) {
  return real_path(config.self.empty() ? std::string("/proc/self/exe") : config.self);
}

// Whether `program` (a path, or a name looked up on the search path) is this launcher.
bool is_self(const std::string& program, const Config& config) {
  // A bare name such as "my-term" is searched on the path just as the later spawn does, so the
  // check looks at the file that would be started. When the search finds nothing, the text itself
  // is resolved as a path.
  const std::string found = Glib::find_program_in_path(program);
  const std::string target = real_path(found.empty() ? program : found);
  // Without the test for empty, two failed resolutions would compare equal and an unresolvable
  // program would pass for the launcher.
  return !target.empty() && target == self_path(config);
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Gio returns a null pointer when no default application is registered; that and an empty
// executable both become "no preference". Only the program is taken, not the rest of the
// application's command line.
std::optional<std::string> from_app_info(const Glib::RefPtr<Gio::AppInfo>& app) {
  if (!app || app->get_executable().empty()) return std::nullopt;
  return app->get_executable();
}

std::optional<std::string> browser() {
  HLOG_DEBUG("Looking up the user preference for web browser application");
  const auto executable = from_app_info(Gio::AppInfo::get_default_for_uri_scheme("http"));
  if (!executable)
    HLOG_WARNING("Couldn't determine user-preferred web browser, falling back to system-wide default");
  else
    HLOG_DEBUG("The default executable for URI scheme \"%s\" is \"%s\"", "http", executable->c_str());
  return executable;
}

std::optional<std::string> text_editor() {
  HLOG_DEBUG("Looking up the user preference for text editor application");
  // The false means the application need not accept URIs, so editors that take only local file
  // paths count too.
  const auto executable = from_app_info(Gio::AppInfo::get_default_for_type("text/plain", false));
  HLOG_DEBUG("The default executable for content type \"%s\" is \"%s\"", "text/plain",
             executable ? executable->c_str() : "(null)");
  return executable;
}

// Environment bytes need not be UTF-8, and g_utf8_casefold requires valid text, hence the check
// first. Folding both sides makes "UNITY" and "Unity" equal.
bool is_known_desktop(const char* desktop) {
  if (!g_utf8_validate(desktop, -1, nullptr)) return false;
  char* folded = g_utf8_casefold(desktop, -1);
  bool known = false;
  for (const char* name : {"GNOME", "Unity", "Halcyra"}) {
    char* folded_name = g_utf8_casefold(name, -1);
    known = known || g_strcmp0(folded, folded_name) == 0;
    g_free(folded_name);
  }
  g_free(folded);
  return known;
}

std::optional<std::string> terminal() {
  HLOG_DEBUG("Looking up the user preference for terminal emulator application");
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  if (!desktop) {
    HLOG_WARNING(
        "Could not determine your preferred terminal emulator: could not determine your desktop environment "
        "because XDG_CURRENT_DESKTOP environment variable is not set.");
    return std::nullopt;
  }
  HLOG_DEBUG("Your desktop environment appears to be \"%s\"", desktop);
  if (!is_known_desktop(desktop)) {
    HLOG_WARNING(
        "I'm not aware of a way to detect the default terminal emulator in your desktop environment "
        "\"%s\", sorry.",
        desktop);
    return std::nullopt;
  }
  constexpr const char* schema_id = "org.gnome.desktop.default-applications.terminal";
  constexpr const char* key = "exec";
  auto source = Gio::SettingsSchemaSource::get_default();
  // The schema is looked up before any Gio::Settings object is made, because creating one for a
  // schema that is not installed aborts the process instead of reporting an error. The true
  // extends the lookup to the parent sources.
  auto schema = source ? source->lookup(schema_id, true) : Glib::RefPtr<Gio::SettingsSchema>();
  if (!schema) {
    HLOG_WARNING(
        "Could not determine your preferred terminal emulator: could not locate schema \"%s\", perhaps "
        "it is not installed on your system?",
        schema_id);
    return std::nullopt;
  }
  std::string value;
  // Reading a key the schema lacks would abort as well. Skipping the read leaves the value empty,
  // so a missing key and an empty one share the warning below.
  if (schema->has_key(key)) {
    value = Gio::Settings::create(schema_id)->get_string(key);
    HLOG_DEBUG("Value of \"%s\" key from schema \"%s\" was read as \"%s\"", key, schema_id, value.c_str());
  }
  if (value.empty()) {
    HLOG_WARNING(
        "Could not determine your preferred terminal emulator: either there's no key \"%s\" in schema "
        "\"%s\" or it's empty.",
        key, schema_id);
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> fallback(const std::string& alternative, const Config& config) {
  HLOG_DEBUG("Determining fallback alternative for \"%s\"", alternative.c_str());
  std::string output;
  try {
    // Only a failure to start the tool throws. Its exit status is not requested, so a query that
    // prints nothing arrives as empty output and simply yields no candidate.
    Glib::spawn_sync("", std::vector<std::string>{"update-alternatives", "--query", alternative, "--quiet"},
                     Glib::SPAWN_SEARCH_PATH, Glib::SlotSpawnChildSetup(), &output);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL(
        "Cannot determine fallback for alternative \"%s\" because an error occurred during "
        "update-alternatives invocation. The error was: %s",
        alternative.c_str(), error.what().c_str());
    return std::nullopt;
  }
  return best_candidate(output, config);
}

// Starts `executable` with the launcher's own arguments, without waiting; the error when it cannot.
std::optional<std::string> launch(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<std::string> argv = args;
  // Only the program is replaced: {"x-terminal-emulator", "--title"} becomes {"/path/cand-c",
  // "--title"}. The argument list must not be empty, which run() ensures.
  argv.front() = executable;
  try {
    // Without the inherit flag GLib would connect the child's standard input to /dev/null and
    // piped input would be lost. A failed exec in the child is reported back as an exception here,
    // which is what lets run() try another program; what the child does after a successful start
    // is not seen.
    Glib::spawn_async("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_CHILD_INHERITS_STDIN);
    return std::nullopt;
  } catch (const Glib::Error& error) {
    return std::string(error.what());
  }
}

}  // namespace

// Links are followed one at a time because the name sits in the middle of the chain:
// /usr/bin/x-terminal-emulator points to /etc/alternatives/x-terminal-emulator, which points to
// the launcher. Resolving it all in one step would land on the launcher and lose the name.
std::string alternative_name(const std::string& invoked, const Config& config) {
  // A shell passes a bare name when it found the program on the search path, so the name has to be
  // located again before its link can be read.
  const std::string found = Glib::find_program_in_path(invoked);
  std::string path = found.empty() ? invoked : found;
  // The bound ends a cycle. Step 0 tests the starting path itself and step 40 the path reached
  // after 40 links.
  for (int step = 0; step <= max_links; ++step) {
    HLOG_DEBUG("Looking for a path that starts with %s, current path: \"%s\"",
               config.alternatives_dir.c_str(), path.c_str());
    if (starts_with(path, config.alternatives_dir)) return Glib::path_get_basename(path);
    gchar* link = g_file_read_link(path.c_str(), nullptr);
    // A null here also covers a path that is not a link, the normal end of a chain that never
    // enters the alternatives folder.
    if (!link) break;
    const std::string target = link;
    g_free(link);
    // A relative target is relative to the link's own folder.
    gchar* next = g_canonicalize_filename(target.c_str(), Glib::path_get_dirname(path).c_str());
    // The canonical form is computed from the text alone: ".." is folded but links in the result
    // stay unresolved, so the next prefix test still sees the alternatives folder.
    path = next;
    g_free(next);
  }
  HLOG_WARNING(
      "Couldn't get the alternative path by following invocation symlink. Are you sure I'm installed and "
      "selected in alternatives sytem?");
  return Glib::path_get_basename(invoked);
}

// The match is by substring, so both "x-www-browser" and "gnome-www-browser" lead to browser().
// The first matching kind wins.
std::optional<std::string> preferred_executable(const std::string& alternative) {
  if (alternative.find("www-browser") != std::string::npos) return browser();
  if (alternative.find("text-editor") != std::string::npos) return text_editor();
  if (alternative.find("terminal-emulator") != std::string::npos) return terminal();
  HLOG_CRITICAL(
      "The alternative \"%s\" is not known to me and should not point at me. Please inform your "
      "distribution maintainers about this issue.",
      alternative.c_str());
  return std::nullopt;
}

std::optional<std::string> best_candidate(const std::string& query_output, const Config& config) {
  std::istringstream in(query_output);
  std::optional<std::string> value, best;
  int best_priority = 0;
  for (std::string line; std::getline(in, line);) {
    // The value is compared only with entries read after it, so this relies on the query output
    // giving it ahead of the alternatives.
    if (starts_with(line, "Value: ")) {
      value = line.substr(7);
      continue;
    }
    if (!starts_with(line, "Alternative: ")) continue;
    const std::string candidate = line.substr(13);
    HLOG_DEBUG("Found alternative path \"%s\";", candidate.c_str());
    int priority = 0;
    std::string priority_line;
    // The line right after an alternative is taken as its priority and consumed. Anything that
    // does not parse, such as "Priority: high", counts as 0.
    if (std::getline(in, priority_line) && std::sscanf(priority_line.c_str(), "Priority: %d", &priority) != 1)
      priority = 0;
    HLOG_DEBUG("its priority is \"%d\".", priority);
    // The first test compares text and works even when the path does not resolve; the second
    // catches the launcher listed under another path or link.
    if ((value && candidate == *value) || is_self(candidate, config)) {
      HLOG_DEBUG("Found self, skipping.");
      continue;
    }
    // The strict comparison keeps the first of equals: with 40, 40 and 50 the first 40 is taken,
    // the second leaves it, and 50 replaces it. Testing for an empty best lets a first candidate
    // with priority 0 or below be accepted.
    if (!best || priority > best_priority) {
      HLOG_DEBUG("It's the best alternative path found so far.");
      best = candidate;
      best_priority = priority;
    }
  }
  return best;
}

// Returns 0 once a program was spawned or the usage was printed, and 1 when nothing could be
// started. The spawned program's own result plays no part.
int run(const std::vector<std::string>& args, const Config& config) {
  const std::string name = alternative_name(args.empty() ? "user-alternatives" : args.front(), config);
  // The test follows links, so a dangling entry counts as unregistered too and ends in the usage
  // text.
  if (!Glib::file_test(config.alternatives_dir + name, Glib::FILE_TEST_EXISTS)) {
    HLOG_DEBUG("\"%s\" is not registered in Debian alternatives system.", name.c_str());
    std::fputs(usage_text, stderr);
    return 0;
  }
  // launch() overwrites the first element, so an empty argument list gets one to overwrite.
  std::vector<std::string> argv = args.empty() ? std::vector<std::string>{name} : args;

  HLOG_DEBUG("The name of alternative in question is assumed to be \"%s\"", name.c_str());
  auto executable = preferred_executable(name);
  if (executable && is_self(*executable, config)) {
    // Starting it would start this launcher again, and so on without end.
    HLOG_WARNING("The preferred application \"%s\" for alternative \"%s\" leads back to this launcher.",
                 executable->c_str(), name.c_str());
    executable.reset();
  }
  bool is_fallback = false;
  if (executable) {
    HLOG_DEBUG("The desired executable appears to be \"%s\"", executable->c_str());
  } else {
    HLOG_WARNING(
        "Could not determine user preference for alternative \"%s\". Falling back to system-wide default.",
        name.c_str());
    executable = fallback(name, config);
    // Remembers that the system-wide choice is already in use, so a failed start ends below
    // instead of querying and trying it a second time.
    is_fallback = true;
    if (!executable) {
      HLOG_CRITICAL(
          "I've tried everything I know yet failed to determine what to run for alternative \"%s\". "
          "Giving up. Please contact your distribution maintainers to resolve this problem.",
          name.c_str());
      return 1;
    }
  }

  auto error = launch(*executable, argv);
  if (!error) return 0;
  if (is_fallback) {
    HLOG_CRITICAL(
        "Could not launch system-wide default \"%s\" for alternative \"%s\". Giving up. The error was: %s",
        executable->c_str(), name.c_str(), error->c_str());
    return 1;
  }
  HLOG_WARNING(
      "Could not launch your preferred application \"%s\" for alternative \"%s\". Falling back to "
      "system-wide default. The error was: %s",
      executable->c_str(), name.c_str(), error->c_str());
  // The query is made only now, after the preference failed to start, so the usual successful run
  // does not pay for another process.
  const auto system_default = fallback(name, config);
  if (!system_default) {
    HLOG_CRITICAL("Could not determine the system-wide default. Giving up.");
    return 1;
  }
  error = launch(*system_default, argv);
  if (!error) return 0;
  HLOG_CRITICAL(
      "Could not launch system-wide default \"%s\" for alternative \"%s\" either. Giving up. The error was: "
      "%s",
      system_default->c_str(), name.c_str(), error->c_str());
  return 1;
}

}  // namespace UserAlternatives
