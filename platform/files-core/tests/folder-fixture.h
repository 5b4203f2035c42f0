/*
 * Puts real folders and files on disk for tests, with modes and times set explicitly instead of
 * left to the environment. Set a file's time after writing it, because a later write moves the
 * time again, and utime fails on a missing path.
 */
#pragma once
// Real folders with real files in the test's temp folder.
#include <glib.h>
#include <glib/gstdio.h>
#include <utime.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/test-env.h"

namespace FilesCoreTest {

inline std::string make_folder(const std::string& prefix) {
  std::string dir = Halcyra::Test::make_temp_subdir(prefix);
  g_chmod(dir.c_str(), 0755);
  return dir;
}

inline void write_file(const std::string& path, const std::string& content = "") {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  // Empty content still leaves a file of zero bytes, since opening with "wb" creates or truncates
  // it.
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

inline void set_mtime(const std::string& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  if (utime(path.c_str(), &times) != 0) throw std::runtime_error("cannot set the time of " + path);
}

}  // namespace FilesCoreTest
