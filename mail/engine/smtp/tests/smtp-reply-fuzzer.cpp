// Reply lines, greetings and EHLO capabilities from arbitrary server bytes: errors, never crashes.
#include <glibmm/error.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/engine/smtp/smtp-capabilities.h"
#include "mail/engine/smtp/smtp-greeting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<Mirel::Smtp::ResponseLine> lines;
  size_t from = 0;
  // The "<=" gives input that is empty or ends in CRLF one last empty line. For "a\r\n" from goes
  // 0, 3, 5: the second pass parses "", and 5 ends the loop.
  while (from <= input.size()) {
    size_t at = input.find("\r\n", from);
    if (at == std::string::npos) at = input.size();
    try {
      lines.push_back(Mirel::Smtp::ResponseLine::deserialize(input.substr(from, at - from)));
      (void)lines.back().serialize();
    } catch (const Glib::Error&) {
    }
    from = at + 2;
  }
  // Lines that failed to parse were skipped, so the greeting is built from valid ones only, and
  // not at all if none is left.
  if (!lines.empty()) {
    Mirel::Smtp::Greeting greeting(lines);
    (void)greeting.to_string();
    Mirel::Smtp::Capabilities capabilities;
    capabilities.add_ehlo_response(greeting);
    (void)capabilities.has_setting("auth", std::string("plain"));
  }
  return 0;
}
