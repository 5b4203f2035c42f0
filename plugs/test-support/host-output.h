#pragma once
// Reading what the C test host prints about a plug module it loaded.
#include <initializer_list>
#include <string>
#include <vector>

namespace PlugTest {

// Whether `line` stands as a whole line of the host's output.
bool has_line(const std::string& out, const std::string& line);
// The ones of `lines` that do not stand as whole lines of the output, in their order.
std::vector<std::string> missing_lines(const std::string& out, std::initializer_list<std::string> lines);

}  // namespace PlugTest
