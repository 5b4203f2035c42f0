/*
 * Turns the argument vector into process-wide flags with GLib's option parser, and answers on the
 * terminal the lines that need no running program. Both public entry points share parse_line():
 * parse() works on the caller's vector and publishes the flags, while answer_alone() works on a
 * copy and clears them again. GLib writes into private variables first, and copy_flags() carries
 * them over to the public ones once the whole line has been accepted. Log settings are applied
 * last, so a rejected line or one that only prints leaves them alone.
 */
#include "mail/client/application/command-line.h"

#include <glib/gi18n-lib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mail/client/application/version.h"
#include "mail/engine/common/logging.h"

namespace Args {

namespace {

// GLib stores a gboolean, which is an int, through the pointers in the table below. The public
// flags are bool and too small for that, hence these separate variables. A new option needs a
// variable here, a table row, a line in copy_flags() and an entry in reset_for_testing().
gboolean flag_about, flag_hidden, flag_debug, flag_log_conversations, flag_log_deserializer, flag_log_network,
    flag_log_replay_queue, flag_log_serializer, flag_log_periodic, flag_log_sql, flag_log_folder_normalization,
    flag_inspector, flag_revoke_certs, flag_version;

GOptionEntry entries[] = {
    {"about", 'a', 0, G_OPTION_ARG_NONE, &flag_about, N_("Show About dialog"), nullptr},
    {"hidden", 0, 0, G_OPTION_ARG_NONE, &flag_hidden, N_("Start Mail with hidden main window"), nullptr},
    {"debug", 'd', 0, G_OPTION_ARG_NONE, &flag_debug, N_("Output debugging information"), nullptr},
    {"log-conversations", 0, 0, G_OPTION_ARG_NONE, &flag_log_conversations, N_("Log conversation monitoring"),
     nullptr},
    {"log-deserializer", 0, 0, G_OPTION_ARG_NONE, &flag_log_deserializer, N_("Log network deserialization"),
     nullptr},
    {"log-network", 0, 0, G_OPTION_ARG_NONE, &flag_log_network, N_("Log network activity"), nullptr},
    {"log-replay-queue", 0, 0, G_OPTION_ARG_NONE, &flag_log_replay_queue, N_("Log IMAP replay queue"), nullptr},
    {"log-serializer", 0, 0, G_OPTION_ARG_NONE, &flag_log_serializer, N_("Log network serialization"), nullptr},
    {"log-periodic", 0, 0, G_OPTION_ARG_NONE, &flag_log_periodic, N_("Log periodic activity"), nullptr},
    {"log-sql", 0, 0, G_OPTION_ARG_NONE, &flag_log_sql, N_("Log database queries (generates lots of messages)"),
     nullptr},
    {"log-folder-normalization", 0, 0, G_OPTION_ARG_NONE, &flag_log_folder_normalization,
     N_("Log folder normalization"), nullptr},
    {"inspector", 'i', 0, G_OPTION_ARG_NONE, &flag_inspector, N_("Allow inspection of WebView"), nullptr},
    {"revoke-certs", 0, 0, G_OPTION_ARG_NONE, &flag_revoke_certs, N_("Revoke all server certificates with TLS warnings"),
     nullptr},
    {"version", 'V', 0, G_OPTION_ARG_NONE, &flag_version, N_("Display program version"), nullptr},
    {},
};

constexpr const char* kMailto = "mailto:";

// GLib hands over a newly allocated string, so it is copied and freed here. TRUE asks for the main
// help only.
std::string help_of(GOptionContext* context) {
  gchar* help = g_option_context_get_help(context, TRUE, nullptr);
  std::string text = help;
  g_free(help);
  return text;
}

void copy_flags() {
  about = flag_about;
  hidden = flag_hidden;
  debug = flag_debug;
  log_conversations = flag_log_conversations;
  log_deserializer = flag_log_deserializer;
  log_network = flag_log_network;
  log_replay_queue = flag_log_replay_queue;
  log_serializer = flag_log_serializer;
  log_periodic = flag_log_periodic;
  log_sql = flag_log_sql;
  log_folder_normalization = flag_log_folder_normalization;
  inspector = flag_inspector;
  revoke_certs = flag_revoke_certs;
  version = flag_version;
}

// Frees the context on each way out of parse_line(), the early returns included.
struct ContextHolder {
  GOptionContext* context;
  ~ContextHolder() { g_option_context_free(context); }
};

}  // namespace

namespace {

// With `show_about` none, only what needs nothing but the terminal is answered: a rejection and the
// version; "about" and a valid line are left as they are.
Result parse_line(char**& argv, const std::function<void()>* show_about) {
  const std::string parameter = std::string("[") + kMailto + "...]";
  ContextHolder holder{g_option_context_new(parameter.c_str())};
  GOptionContext* context = holder.context;
  g_option_context_set_help_enabled(context, TRUE);
  g_option_context_add_main_entries(context, entries, nullptr);
  // The description has to be set before parsing, because GLib prints the help from inside the
  // parse call. The context keeps its own copy, so both strings can be freed at once.
  gchar* use = g_strdup_printf(_("Use %s to open a new composer window"), kMailto);
  gchar* description = g_strdup_printf("%s\n\n%s\n\n%s\n\t%s\n", use, _(HALCYRA_MAIL_NOTICE),
                                       _("Please report comments, suggestions and bugs to:"), HALCYRA_MAIL_BUGS_URL);
  g_option_context_set_description(context, description);
  g_free(description);
  g_free(use);

  GError* error = nullptr;
  // Removes the options it recognises from `argv`, so what remains is the program path and the
  // plain arguments. An unknown option fails here, a stray word only in the loop below.
  if (!g_option_context_parse_strv(context, &argv, &error)) {
    std::printf(_("Failed to parse command line options: %s\n"), error->message);
    std::printf("\n%s", help_of(context).c_str());
    std::fflush(stdout);
    g_error_free(error);
    return Result::REJECTED;
  }
  // Starts after the program path. An empty vector starts at its terminator and a null one ends
  // the loop at once. "mailto:a@b" passes, while "a@b" is rejected.
  for (char** arg = argv && argv[0] ? argv + 1 : argv; arg && *arg; ++arg) {
    if (std::strncmp(*arg, kMailto, std::strlen(kMailto)) != 0) {
      std::printf(_("Unrecognized command line option \"%s\"\n"), *arg);
      std::printf("\n%s", help_of(context).c_str());
      std::fflush(stdout);
      return Result::REJECTED;
    }
  }
  if (!show_about) {
    // "about" wins over "version", as in the full parse below: "-a -V" is not answered here and
    // gives OK.
    const bool answered = flag_version && !flag_about;
    if (answered) {
      std::printf("%s %s\n", HALCYRA_MAIL_PROGRAM_NAME, HALCYRA_MAIL_VERSION);
      std::fflush(stdout);
    }
    // GLib writes a flag only when its option is present, so a value left from this trial parse
    // would still be set in the real one later in the same process.
    reset_for_testing();
    return answered ? Result::DONE : Result::OK;
  }
  copy_flags();

  if (about) {
    (*show_about)();
    return Result::DONE;
  }
  if (version) {
    std::printf("%s %s\n", HALCYRA_MAIL_PROGRAM_NAME, HALCYRA_MAIL_VERSION);
    std::fflush(stdout);
    return Result::DONE;
  }

  using Mirel::LoggingFlag;
  // Pairs each log option with its engine group. The groups only select what is logged; it is
  // `debug` below that sends the log to standard output.
  const std::pair<bool, LoggingFlag> groups[] = {
      {log_network, LoggingFlag::NETWORK},
      {log_serializer, LoggingFlag::SERIALIZER},
      {log_replay_queue, LoggingFlag::REPLAY},
      {log_conversations, LoggingFlag::CONVERSATIONS},
      {log_periodic, LoggingFlag::PERIODIC},
      {log_sql, LoggingFlag::SQL},
      {log_folder_normalization, LoggingFlag::FOLDER_NORMALIZATION},
      {log_deserializer, LoggingFlag::DESERIALIZER},
  };
  for (const auto& [set, flag] : groups)
    if (set) Mirel::Logging::enable_flags(flag);
  if (debug) {
    // A log read as it is written (a pipe, a file) gets whole lines, and keeps them at a forced end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Mirel::Logging::log_to(stdout);
  }
  return Result::OK;
}

}  // namespace

Result parse(char**& argv, const std::function<void()>& show_about) { return parse_line(argv, &show_about); }

Result answer_alone(char** argv) {
  char** copy = g_strdupv(argv);
  // parse_line() may change the pointer it is given and shortens the vector in place, so the
  // caller's strings are protected by the copy. GLib frees the options it removes, and
  // g_strfreev() the rest.
  char** parsed = copy;
  const Result result = parse_line(parsed, nullptr);
  g_strfreev(parsed);
  return result;
}

void reset_for_testing() {
  for (gboolean* f : {&flag_about, &flag_hidden, &flag_debug, &flag_log_conversations, &flag_log_deserializer,
                      &flag_log_network, &flag_log_replay_queue, &flag_log_serializer, &flag_log_periodic,
                      &flag_log_sql, &flag_log_folder_normalization, &flag_inspector, &flag_revoke_certs,
                      &flag_version})
    *f = FALSE;
  // Carries the cleared values over to the public flags too, which would otherwise keep their old
  // ones.
  copy_flags();
}

}  // namespace Args
