#include "tests/support/leak-report.h"

#include <algorithm>
#include <string>

namespace Halcyra::Test {
namespace {

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

// The file name of the module a frame names, "(/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)" at its
// end; empty for a frame with a source line instead (ours, or the sanitizer's own).
std::string_view module_of(std::string_view frame) {
  if (frame.empty() || frame.back() != ')') return {};
  const auto open = frame.rfind('(');
  if (open == std::string_view::npos) return {};
  std::string_view module = frame.substr(open + 1, frame.size() - open - 2);
  if (const auto plus = module.rfind('+'); plus != std::string_view::npos) module = module.substr(0, plus);
  if (const auto slash = module.rfind('/'); slash != std::string_view::npos)
    module = module.substr(slash + 1);
  return module;
}

// The sanitizer's interceptors and GLib's allocation sit on top of every stack; the frame below them
// is the one that asked for the block.
bool allocates_only(std::string_view frame, Through through) {
  const auto in = frame.find(" in ");
  const std::string_view function = in == std::string_view::npos ? std::string_view{} : frame.substr(in + 4);
  if (function.starts_with("__interceptor_") || function.starts_with("__asan") ||
      frame.find("libsanitizer/") != std::string_view::npos)
    return true;
  const std::string_view module = module_of(frame);
  if (module.starts_with("libasan.so") || module.starts_with("libglib-2.0.so")) return true;
  return through == Through::objects &&
         (module.starts_with("libgobject-2.0.so") || module.starts_with("libgio-2.0.so") ||
          module.starts_with("libglibmm-2.4.so") || module.starts_with("libgiomm-2.4.so"));
}

}  // namespace

bool leaks_are_only_those_of(std::string_view output, pid_t pid,
                             std::initializer_list<std::string_view> libraries, Through through) {
  const std::string mark = "==" + std::to_string(pid) + "==ERROR: ";
  // The ledger's report of widgets left comes first, and names ours.
  if (output.find(mark + "object leak check") != std::string_view::npos) return false;
  const auto last_error = output.rfind(mark);
  if (last_error == std::string_view::npos) return false;
  std::string_view rest = output.substr(last_error + mark.size());
  if (!rest.starts_with("LeakSanitizer")) return false;

  int leaks = 0;
  bool in_stack = false, decided = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.starts_with("SUMMARY:")) break;
    if (line.starts_with("Direct leak of") || line.starts_with("Indirect leak of")) {
      if (in_stack && !decided) return false;  // a stack of nothing but allocation: nobody's to excuse
      ++leaks;
      in_stack = true;
      decided = false;
      continue;
    }
    if (!in_stack || decided || !line.starts_with("#")) continue;
    if (allocates_only(line, through)) continue;
    const std::string_view module = module_of(line);
    const auto theirs = [&](std::string_view library) { return module.starts_with(library); };
    if (module.empty() || std::none_of(libraries.begin(), libraries.end(), theirs)) return false;
    decided = true;
  }
  return leaks > 0 && (!in_stack || decided);
}

}  // namespace Halcyra::Test
