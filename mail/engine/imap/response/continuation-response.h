#pragma once
// "+": the server's go-ahead for a literal or the next step of a command.
#include <memory>

#include "mail/engine/imap/response/server-response.h"

namespace Mirel::Imap {

class ContinuationResponse : public ServerResponse {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapContinuationResponse";

  // INVALID "Tag %s is not a continuation" for any other tag.
  static std::shared_ptr<ContinuationResponse> create_migrate(RootParameters& root);
  static bool is_continuation_response(const RootParameters& root);

  explicit ContinuationResponse(RootParameters& root);
  const char* get_type_name() const override { return TYPE_NAME; }
};

}  // namespace Mirel::Imap
