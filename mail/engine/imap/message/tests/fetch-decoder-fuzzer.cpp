// Arbitrary bytes as a server's stream, each line read and classified as the session does, and every
// FETCH line decoded: any input must give decoded data or an IMAP error, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/transport/tests/fuzz-reader.h"

using namespace Mirel::Imap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Test::read_fuzz_input(data, size, [](const std::shared_ptr<RootParameters>& root) {
    try {
      auto server_data = std::dynamic_pointer_cast<ServerData>(ServerResponse::migrate_from_server(*root));
      if (!server_data || server_data->get_server_data_type() != ServerDataType::FETCH) return;
      (void)server_data->get_fetch()->to_string();
    } catch (const Glib::Error&) {
    }
  });
  return 0;
}
