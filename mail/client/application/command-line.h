#pragma once
// The mail program's command line: process-wide option flags, the engine's debug-log groups, and the
// rule that every other argument is a "mailto:" link.
#include <functional>

namespace Args {

inline bool about = false;
inline bool hidden = false;
inline bool debug = false;
inline bool log_conversations = false;
inline bool log_deserializer = false;
inline bool log_network = false;
inline bool log_replay_queue = false;
inline bool log_serializer = false;
inline bool log_periodic = false;
inline bool log_sql = false;
inline bool log_folder_normalization = false;
inline bool inspector = false;
inline bool revoke_certs = false;
inline bool version = false;

enum class Result {
  // Valid: the flags are set, and `argv` holds the program path and the "mailto:" links.
  OK,
  // Rejected: the message and the help were printed on standard output; the process ends with 1.
  REJECTED,
  // "about" or "version" was answered; the process ends with 0 and nothing is activated.
  DONE,
};

// Parses `argv` (a string vector that owns its strings, program path first), removing the options it
// knows. `show_about` runs the About dialog to its end.
Result parse(char**& argv, const std::function<void()>& show_about);

// What the line asks that only prints, answered before the program starts (it needs no display or
// bus): the help (GLib ends the process with 0 once it is printed), the version (DONE) and a rejection
// (REJECTED, printed as parse() prints it). OK for everything else, "about" included; `argv` is left
// as it is and no flag is set.
Result answer_alone(char** argv);

// Tests only: every flag false, as in a fresh process.
void reset_for_testing();

}  // namespace Args
