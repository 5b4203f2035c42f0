// Mailbox names come from the server: decoding any bytes must end in a result or a conversion error,
// and encoding valid UTF-8 must decode back to itself.
#include <glib.h>
#include <glibmm/convert.h>

#include <cstdlib>
#include <string>

#include "mail/engine/util/imap-utf7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  try {
    Mirel::ImapUtf7::imap_utf7_to_utf8(input);
  } catch (const Glib::ConvertError&) {
  }
  std::string encoded = Mirel::ImapUtf7::utf8_to_imap_utf7(input);
  if (g_utf8_validate(input.data(), gssize(input.size()), nullptr) &&
      Mirel::ImapUtf7::imap_utf7_to_utf8(encoded) != input)
    std::abort();
  return 0;
}
