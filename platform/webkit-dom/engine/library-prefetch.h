#pragma once

#include <string>
#include <vector>

namespace WebKitDom {

// Reads a shared library's file, and those of the libraries it needs that are not in the process
// yet, into the page cache. The loader holds its lock while it maps and relocates a library, and a
// thread started meanwhile waits for it: on a busy disk, each page it faults in then holds that thread
// for a read. Run off the main loop before the `dlopen`, so that the relocations find every page in
// memory. `name` is a path, or a file name looked for where the process's libraries are. Returns the
// files it looked at, leaves first (a file already in memory is not read again); a file it cannot find
// or read is left to the loader, which says why.
std::vector<std::string> prefetch_library(const std::string& name);

}  // namespace WebKitDom
