#pragma once
// The environment every test case runs in: a fresh temp folder of its own, with HOME and the XDG
// folders inside it, even when many cases run in one process (a test program run by hand).
#include <string>

namespace Halcyra::Test {

// The running case's private temp folder, made fresh for it; outside a case (a benchmark, a
// fixture shared by the whole program), the process's own temp folder.
const std::string& temp_dir();

// The process's temp folder: the one run-test made (removed after the run), or a fresh one.
const std::string& process_temp_dir();

// A new empty folder below temp_dir().
std::string make_temp_subdir(const std::string& prefix);

// GIO reads its MIME tables at the first type guess from the environment's folders, and throws them
// away unfreed when a later lookup (a type's description) settles its own list of folders and reads
// them again: settled once at start, the tables are read once.
void settle_mime_folders();

// Makes a fresh case folder below process_temp_dir() with home, config, data, cache, state and
// runtime folders, points HOME and the XDG variables (and GLib's cached copies of them) at it, and
// clears what the memory settings backend holds. The test main calls it before every case; the
// first case of a program run by run-test keeps the environment run-test made for it.
void begin_case_environment();

// Whether the running case is the first its process runs. A case that needs a process of its own (an
// application registered on the bus, a toolkit bound to a display the case made) skips otherwise.
bool first_case_of_process();

// Whether the running case has the HOME and XDG folders the process was started with (the first case
// under run-test), which a bus or display started for the process was given too. A case whose bus
// must find its files in the case's own folders skips otherwise.
bool in_process_environment();

// Source and build trees, for fixtures and test data.
inline const char* source_dir() { return HALCYRA_SOURCE_DIR; }
inline const char* binary_dir() { return HALCYRA_BINARY_DIR; }
// Debian's own Python, which has the packages the test scripts need.
inline const char* system_python() { return HALCYRA_SYSTEM_PYTHON3; }

}  // namespace Halcyra::Test
