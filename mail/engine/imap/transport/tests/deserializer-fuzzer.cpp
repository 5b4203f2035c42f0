// Arbitrary bytes as a server's stream: the reader and the classifier must end every input with lines,
// a parse failure or the end of the stream, and never crash, leak or hang.
#include <cstddef>
#include <cstdint>

#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/transport/tests/fuzz-reader.h"

using namespace Mirel::Imap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Test::read_fuzz_input(data, size, [](const std::shared_ptr<RootParameters>& root) {
    try {
      auto response = ServerResponse::migrate_from_server(*root);
      (void)response->to_string();
    } catch (const Glib::Error&) {
    }
  });
  return 0;
}
