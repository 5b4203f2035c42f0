#pragma once
// The leak check of the toolkit's objects that LeakSanitizer cannot see.
//
// GLib keeps every object that ever had a signal handler in its table of handlers until the object is
// disposed, and a widget's style context hangs a handler on the screen's style cascade, which lives as
// long as the process: a widget or a buffer that is never released stays reachable, so the sanitizer
// counts it as kept, not leaked. The ledger notes each widget and each entry buffer, text buffer and
// adjustment as it is made (with where) and strikes it out when it is finalized. At exit, a widget still
// alive outside any window's tree, or a buffer or an adjustment that no such widget shows, is reported
// with the stack that made it, and the process ends with LeakSanitizer's status.
namespace Halcyra::Test {

// Starts the ledger when the environment asks for it (HALCYRA_OBJECT_LEAKS=1, which run-test sets where
// leaks are checked, for the programs object-leak-checked names) in a sanitizer build. Call it first
// thing in main, before any object is made.
void start_object_ledger();

}  // namespace Halcyra::Test
