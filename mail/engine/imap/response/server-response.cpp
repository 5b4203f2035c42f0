#include "mail/engine/imap/response/server-response.h"

#include <optional>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"

namespace Mirel::Imap {

ServerResponse::ServerResponse(RootParameters& root) {
  adopt_children(root);
  tag_ = RootParameters::get_tag();
  if (!tag_)
    throw_error(Error::INVALID,
                Halcyra::format("Server response does not have a tag token: %s", to_string().c_str()));
}

std::shared_ptr<ServerResponse> ServerResponse::migrate_from_server(RootParameters& root) {
  if (ContinuationResponse::is_continuation_response(root)) return ContinuationResponse::create_migrate(root);
  if (StatusResponse::is_status_response(root)) return StatusResponse::create_migrate(root);
  if (ServerData::is_server_data(root)) return ServerData::create_migrate(root);
  throw_error(Error::PARSE_ERROR, Halcyra::format("Unknown server response: %s", root.to_string().c_str()));
}

ContinuationResponse::ContinuationResponse(RootParameters& root) : ServerResponse(root) {
  if (!get_tag()->is_continuation())
    throw_error(Error::INVALID,
                Halcyra::format("Tag %s is not a continuation", get_tag()->to_string().c_str()));
}

std::shared_ptr<ContinuationResponse> ContinuationResponse::create_migrate(RootParameters& root) {
  return std::make_shared<ContinuationResponse>(root);
}

bool ContinuationResponse::is_continuation_response(const RootParameters& root) {
  auto tag = root.get_tag();
  return tag && tag->is_continuation();
}

}  // namespace Mirel::Imap
