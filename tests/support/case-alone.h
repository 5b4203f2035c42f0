#pragma once
// A case that needs a process of its own (a loader that runs once per process, a name on the bus an
// earlier case's application holds) still runs when its program runs whole: in a new process of the
// same test program, alone, as ctest runs it.
#include <string>
#include <vector>

namespace Halcyra::Test {

// Runs the running case again, alone, in a new process of this test program started through
// `launcher` (none, or one that gives it a bus of its own), with this process's environment. Fails the
// case unless that process ran it and it passed, with what it printed; skips it where it skipped there.
void run_case_alone(const std::vector<std::string>& launcher = {});

}  // namespace Halcyra::Test
