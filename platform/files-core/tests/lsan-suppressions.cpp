// Leak checking in the files-core test programs, which LeakSanitizer and AddressSanitizer read at
// start. GIO's MIME database keeps the folders it watches for changes in a static list that it
// rebuilds when it looks at them again (a content-type lookup or a guess from a name); the old entries stay allocated and unreferenced for the life
// of the process (a GIO fault). GIO is built without frame pointers, so allocation stacks are taken
// with the full unwinder: that way the suppression can name the content-type lookup exactly, and
// nothing of ours is suppressed.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:g_content_type_from_mime_type\nleak:g_content_type_guess\n";
}
