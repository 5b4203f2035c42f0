#pragma once
// Reading what the C test host prints about a plug module it loaded.
#include <string>

namespace PlugTest {

// Whether `line` stands as a whole line of the host's output.
bool has_line(const std::string& out, const std::string& line);

}  // namespace PlugTest
