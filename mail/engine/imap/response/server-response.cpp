#include "mail/engine/imap/response/server-response.h"

#include <optional>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/detail/parameter-tokens.h"
#include "mail/engine/imap/parameter/parameter-arena.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/detail/server-data-type-detail.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/response/status.h"

namespace Mirel::Imap {

ServerResponse::ServerResponse(RootParameters& root) {
  adopt_children(root);
  tag_ = RootParameters::get_tag();
  if (!tag_)
    throw_error(Error::INVALID,
                Halcyra::format("Server response does not have a tag token: %s", to_string().c_str()));
}

ServerResponse::ServerResponse(RootParameters& root, std::shared_ptr<Tag> tag) : tag_(std::move(tag)) {
  adopt_children(root);
}

std::shared_ptr<ServerResponse> ServerResponse::migrate_from_server(RootParameters& root) {
  uint32_t index = 0;
  if (const Detail::TokenLine* line = root.get_tokens(index)) {
    // A read line of data, the bulk of what a server sends, is told apart by one look at its first
    // words, with the answer of the tests below; anything else takes them.
    std::string_view tag, word;
    bool quoted = false;
    Status status;
    if (root.get_string_text(0, tag, &quoted) && Tag::is_tag_text(tag, quoted) &&
        tag != Tag::CONTINUATION_VALUE && root.get_string_text(1, word) && !status_from_text(word, status)) {
      if (auto type = Detail::try_server_data_type_from_response(root))
        // Made in the line's memory, which its parameters hold anyway.
        return std::allocate_shared<ServerData>(ArenaAllocator<ServerData>(line->arena), root, *type,
                                                Tag::create_from_text(tag));
    }
  }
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
