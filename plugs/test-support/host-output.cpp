#include "host-output.h"

namespace PlugTest {

bool has_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> missing_lines(const std::string& out, std::initializer_list<std::string> lines) {
  std::vector<std::string> missing;
  for (const std::string& line : lines)
    if (!has_line(out, line)) missing.push_back(line);
  return missing;
}

}  // namespace PlugTest
