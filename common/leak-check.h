#pragma once
// What the sanitizer build's leak check needs of every program of ours, the test programs and the
// programs they start alike. Without the sanitizers, nothing.

namespace Halcyra {

// Leaves what GLib and GIO keep for the process out of the leak check at exit where no suppression
// can name it (see leak-check.cpp). Called at start, before the quark table can have grown.
void prepare_leak_check();

// The proof that a program a test starts is leak-checked: with HALCYRA_LEAK_PROBE=1 in its
// environment, the program leaks a small block of its own at start, which its check at exit must
// report (tests/support/program-leak-checked).
void run_leak_probe();

}  // namespace Halcyra
