#pragma once
// What the configuration tests share: the tests' compiled schemas (or none), chosen before anything
// asks GSettings, and the log lines of one level.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace ConfigTest {

// GSettings reads the folder once per process; each case runs in its own.
inline void use_test_schemas() { g_setenv("GSETTINGS_SCHEMA_DIR", PHOTOS_TEST_SCHEMA_DIR, TRUE); }
// An empty folder: none of the program's schemas is installed.
inline void use_no_schemas() {
  g_setenv("GSETTINGS_SCHEMA_DIR", Halcyra::Test::make_temp_subdir("no-schemas").c_str(), TRUE);
}

inline int count_lines(GLogLevelFlags level, const std::string& text = "") {
  int n = 0;
  for (const auto& line : Halcyra::Test::LogCapture::lines())
    if ((line.level & level) && line.message.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace ConfigTest
