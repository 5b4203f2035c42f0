#pragma once
// The bracketed response code of a status response ("[UIDNEXT 5]"): its first element names the
// code, the others are its arguments.
#include <memory>
#include <vector>

#include "mail/engine/imap/parameter/list-parameter.h"

namespace Mirel::Imap {

class Capabilities;
class MessageFlags;
class ResponseCodeType;
class UID;
class UIDValidity;

class ResponseCode : public ListParameter {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapResponseCode";

  ResponseCode() = default;
  static std::shared_ptr<ResponseCode> create();

  const char* get_type_name() const override { return TYPE_NAME; }

  // Typed readers of the codes the engine acts on (response-code-type.cpp). Each raises INVALID for
  // a code of another name and passes on the errors of the arguments' readers.
  std::shared_ptr<ResponseCodeType> get_response_code_type() const;
  std::shared_ptr<UID> get_uid_next() const;
  std::shared_ptr<UIDValidity> get_uid_validity() const;
  int get_unseen() const;
  std::shared_ptr<MessageFlags> get_permanent_flags() const;
  // The new set gets `next_revision`, which is then incremented.
  std::shared_ptr<Capabilities> get_capabilities(int& next_revision) const;
  // Stores the three results only when all three decoded. Each UID set may name at most `max_uids`
  // values (what the copy asked for), so a hostile range cannot expand without bound.
  void get_copyuid(std::shared_ptr<UIDValidity>& uidvalidity, std::vector<std::shared_ptr<UID>>& source_uids,
                   std::vector<std::shared_ptr<UID>>& destination_uids, size_t max_uids) const;

 protected:
  const char* open_text() const override { return "["; }
  const char* close_text() const override { return "]"; }
};

}  // namespace Mirel::Imap
