#pragma once
// Outside programs the plug runs (the lid-close helper, pkexec, the laptop detector), run without
// blocking the host's main loop.
#include <string>
#include <vector>

#include "common/task.h"

namespace Power {

struct ProcessResult {
  int exit_status = -1;  // the exit code, or -1 when the program did not exit normally
  std::string out;       // standard output, when it was captured
};

// Runs `argv` (argv[0] looked up on the program search path) with the plug's environment and waits
// for its end on the main loop. Standard error goes where the host's goes. Throws Glib::Error (the
// spawn domain or GIO's) when it cannot be started.
Halcyra::Task<ProcessResult> run_program(std::vector<std::string> argv, bool capture_output);

}  // namespace Power
