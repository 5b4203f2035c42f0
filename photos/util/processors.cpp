/*
 * Takes GLib's processor count, raising a zero to 1.
 */
#include "processors.h"

#include <glib.h>

int number_of_processors() {
  unsigned count = g_get_num_processors();
  return count < 1 ? 1 : static_cast<int>(count);
}
