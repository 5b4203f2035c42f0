#pragma once
// What the configuration tests share: the tests' compiled schemas (or none), chosen before anything
// asks GSettings, and the log lines of one level.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace ConfigTest {

// GSettings reads the folder once per process, at the first settings made (by the test support too,
// before each case after the first): the tests' schemas are the process's from its start (see
// configuration-engine-test.cpp), so cases run one after another in one process all find them.
inline void use_test_schemas() { g_setenv("GSETTINGS_SCHEMA_DIR", PHOTOS_TEST_SCHEMA_DIR, TRUE); }
// An empty folder: none of the program's schemas is installed. Only the first case of a process can
// choose it; the others skip.
#define CONFIG_TEST_USE_NO_SCHEMAS()                                                            \
  do {                                                                                          \
    if (!Halcyra::Test::first_case_of_process())                                                \
      GTEST_SKIP() << "GSettings read its schemas for an earlier case";                         \
    g_setenv("GSETTINGS_SCHEMA_DIR", Halcyra::Test::make_temp_subdir("no-schemas").c_str(), TRUE); \
  } while (0)

inline int count_lines(GLogLevelFlags level, const std::string& text = "") {
  int n = 0;
  for (const auto& line : Halcyra::Test::LogCapture::lines())
    if ((line.level & level) && line.message.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace ConfigTest
