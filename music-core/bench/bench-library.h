#pragma once
// A library that holds its records in memory, for the benchmarks: it hands out its records, ignores
// new files and keeps only the size of the last playlist added.
#include "sonque-core.h"

struct BenchLibrary {
  SonqueLibrary parent_instance;
  // The records, owned.
  GPtrArray* medias;
  guint playlist_size;
};
struct BenchLibraryClass {
  SonqueLibraryClass parent_class;
};
GType bench_library_get_type();
