/*
 * Holds the one table of window callbacks, created empty on first use.
 */
#include "photos/pages/collection/library-navigation.h"

LibraryNavigation& LibraryNavigation::get() {
  static LibraryNavigation navigation;
  return navigation;
}
