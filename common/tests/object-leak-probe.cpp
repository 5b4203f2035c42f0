// Drops a GObject on purpose: run through run-test without a display it must fail, or GLib's slice
// allocator hides the objects a test leaks.
#include <glib-object.h>

namespace {

__attribute__((noinline)) void object_leaked_by_the_test() {
  // Made and forgotten: nothing else ever points at it.
  g_object_new(G_TYPE_OBJECT, nullptr);
}

}  // namespace

int main() {
  object_leaked_by_the_test();
  return 0;
}
