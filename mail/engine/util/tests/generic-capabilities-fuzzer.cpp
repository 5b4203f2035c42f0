// Capability words come from the server: each line of the input is one word, parsed into both the
// IMAP and the SMTP form.
#include <sstream>
#include <string>

#include "mail/engine/util/generic-capabilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mirel::GenericCapabilities imap("=", std::nullopt);
  Mirel::GenericCapabilities smtp(" ", std::string(" "));
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(lines, line);) {
    imap.parse_and_add_capability(line);
    smtp.parse_and_add_capability(line);
    smtp.has_setting(line, line);
  }
  imap.to_string();
  smtp.to_string();
  return 0;
}
