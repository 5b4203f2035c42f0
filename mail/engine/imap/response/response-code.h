#pragma once
// The bracketed response code of a status response ("[UIDNEXT 5]"): its first element names the
// code, the others are its arguments.
#include <memory>

#include "mail/engine/imap/parameter/list-parameter.h"

namespace Mirel::Imap {

class ResponseCode : public ListParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapResponseCode";

  ResponseCode() = default;
  static std::shared_ptr<ResponseCode> create();

  const char* get_type_name() const override { return TYPE_NAME; }

 protected:
  const char* open_text() const override { return "["; }
  const char* close_text() const override { return "]"; }
};

}  // namespace Mirel::Imap
