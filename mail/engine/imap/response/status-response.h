#pragma once
// OK, NO, BAD, PREAUTH or BYE, tagged or untagged, with an optional response code and a text. A tagged
// OK, NO or BAD completes the command that carries its tag.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/imap/response/server-response.h"
#include "mail/engine/imap/response/status.h"

namespace Mirel::Imap {

class ResponseCode;

class StatusResponse : public ServerResponse {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapStatusResponse";

  static std::shared_ptr<StatusResponse> create_migrate(RootParameters& root);
  static bool is_status_response(const RootParameters& root);

  explicit StatusResponse(RootParameters& root);

  Status get_status() const { return status_; }
  const std::shared_ptr<ResponseCode>& get_response_code() const { return response_code_; }
  bool get_is_completion() const { return is_completion_; }
  // The strings after the status word (the response code skipped), joined by spaces; none when empty.
  std::optional<std::string> get_text() const;

  const char* get_type_name() const override { return TYPE_NAME; }

 private:
  Status status_ = Status::OK;
  std::shared_ptr<ResponseCode> response_code_;
  bool is_completion_ = false;
};

}  // namespace Mirel::Imap
