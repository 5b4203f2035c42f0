#pragma once
// The leak check of the toolkit's objects that LeakSanitizer cannot see, in the test programs and in
// the programs they start alike.
//
// GLib keeps every object that ever had a signal handler in its table of handlers until the object is
// disposed, and a widget's style context hangs a handler on the screen's style cascade, which lives as
// long as the process: a widget or a buffer that is never released stays reachable, so the sanitizer
// counts it as kept, not leaked. The ledger notes each widget and each entry buffer, text buffer and
// adjustment as it is made (with where) and strikes it out when it is finalized. At exit, a widget still
// alive outside the tree of every window that is open (listed by the toolkit and shown), or a buffer or
// an adjustment that no such widget shows, is reported with the stack that made it, and the process
// ends with LeakSanitizer's status. A hidden window nobody destroyed (a dialog, a menu's popup) holds
// nothing, nor does one destroyed that a stray reference keeps; a menu is held by the widget it is
// attached to, and the toolkit's clipboard window by the display.
//
// Objects kept for the process on purpose are named, each with its reason, in the file that
// HALCYRA_OBJECT_LEAK_EXCEPTIONS names (tests/support/object-leak-exceptions): a line
//   PROGRAM TYPE WHERE reason...
// excuses an object of that type (or below it) in the programs PROGRAM (a shell pattern) matches when
// WHERE is part of a frame of the stack that made it, as the symbolizer names it (function, file, line).
namespace Halcyra {

// Starts the ledger when the environment asks for it (HALCYRA_OBJECT_LEAKS=1, which run-test sets where
// leaks are checked with a display) in a sanitizer build, unless the leak check is off. Every program
// that logs through common/log.cpp starts it before main; others call it first thing in main. Once.
// With HALCYRA_LEAK_PROBE=1 as well, the program leaves a box of its own unreleased as its first
// window is made, which the check at its exit must report (tests/support/program-leak-checked).
void start_object_ledger();

// Whether a widget or buffer already disposed (destroyed) is still alive: the toolkit's own work still
// under way (a file chooser's folder queries) holds what it works for until its answer arrives, and a
// stray reference holds it for good. Never without the ledger.
bool disposed_objects_left();

}  // namespace Halcyra
