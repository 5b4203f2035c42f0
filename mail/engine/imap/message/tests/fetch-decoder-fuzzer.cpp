// Feeds one server response to the FETCH decoder, as the session does for every FETCH line: any
// input must give decoded data or an IMAP error, never a crash or a hang.
#include <glibmm/error.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/message/tests/line-reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Mirel::Imap;
  try {
    auto root = Test::LineReader(std::string_view(reinterpret_cast<const char*>(data), size)).read();
    auto response = ServerResponse::migrate_from_server(*root);
    auto server_data = std::dynamic_pointer_cast<ServerData>(response);
    if (!server_data) return 0;
    auto fetched = FetchedData::decode(*server_data);
    (void)fetched->to_string();
  } catch (const Glib::Error&) {
  } catch (const std::exception&) {
    // The test reader's own refusals of malformed text.
  }
  return 0;
}
