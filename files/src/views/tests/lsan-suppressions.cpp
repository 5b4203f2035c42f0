// Leak checking in the views' test programs. GIO's MIME database keeps the folders it watches in a
// static list that it rebuilds when it looks at them again (while guessing a content type); the old
// entries stay allocated and unreferenced for the life of the process, a fault of GIO. GIO has no
// frame pointers, so stacks are taken with the full unwinder, and the suppression names only GIO.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:g_content_type_guess\nleak:g_content_type_from_mime_type\n";
}
