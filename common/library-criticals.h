#pragma once
// From now on a critical that GLib, GTK or another library below us logs (a failed check: a wrong call
// of ours) is fatal, as G_DEBUG=fatal-criticals makes it, while the program's own critical lines stay
// lines. A test harness may catch the fatal ones with g_test_log_set_fatal_handler.

namespace Halcyra::Log {

void make_library_criticals_fatal();

}  // namespace Halcyra::Log
