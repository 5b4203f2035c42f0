#pragma once
// The environment every test case runs in (see run-test): a fresh temp folder of its own.
#include <string>

namespace Halcyra::Test {

// The case's private temp folder (removed after the case), or a fresh one when run by hand.
const std::string& temp_dir();

// A new empty folder below temp_dir().
std::string make_temp_subdir(const std::string& prefix);

// Source and build trees, for fixtures and test data.
inline const char* source_dir() { return HALCYRA_SOURCE_DIR; }
inline const char* binary_dir() { return HALCYRA_BINARY_DIR; }
// Debian's own Python, which has the packages the test scripts need.
inline const char* system_python() { return HALCYRA_SYSTEM_PYTHON3; }

}  // namespace Halcyra::Test
