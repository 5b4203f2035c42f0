#include "mail/engine/imap/response/response-code-type.h"

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

std::shared_ptr<ResponseCodeType> ResponseCodeType::create(std::string_view value) {
  if (DataFormat::is_quoting_required(value) != DataFormat::Quoting::OPTIONAL)
    throw_error(Error::INVALID, Halcyra::format("\"%s\" cannot be represented as a ResponseCodeType",
                                                std::string(value).c_str()));
  return std::make_shared<ResponseCodeType>(std::string(value), Ascii::strdown(value));
}

std::shared_ptr<ResponseCodeType> ResponseCodeType::create_from_parameter(const StringParameter& stringp) {
  return create(stringp.get_ascii());
}

bool ResponseCodeType::is_value(std::string_view name) const { return Ascii::stri_equal(value_, name); }

std::shared_ptr<AtomParameter> ResponseCodeType::to_parameter() const {
  return AtomParameter::create(original_);
}

uint32_t ResponseCodeType::hash() const { return Ascii::stri_hash(value_); }

bool ResponseCodeType::equal_to(const ResponseCodeType& other) const {
  return this == &other || Ascii::stri_equal(value_, other.value_);
}

namespace {

void require_name(const ResponseCode& code, const char* name, const char* message) {
  if (!code.get_response_code_type()->is_value(name))
    throw_error(Error::INVALID, Halcyra::format(message, code.to_string().c_str()));
}

}  // namespace

std::shared_ptr<ResponseCodeType> ResponseCode::get_response_code_type() const {
  return ResponseCodeType::create_from_parameter(*get_as_string(0));
}

std::shared_ptr<UID> ResponseCode::get_uid_next() const {
  require_name(*this, ResponseCodeType::UIDNEXT, "Not UIDNEXT: %s");
  return UID::create_checked(get_as_string(1)->as_int64());
}

std::shared_ptr<UIDValidity> ResponseCode::get_uid_validity() const {
  require_name(*this, ResponseCodeType::UIDVALIDITY, "Not UIDVALIDITY: %s");
  return UIDValidity::create_checked(get_as_string(1)->as_int64());
}

int ResponseCode::get_unseen() const {
  require_name(*this, ResponseCodeType::UNSEEN, "Not UNSEEN: %s");
  return get_as_string(1)->as_int32(0, INT32_MAX);
}

std::shared_ptr<MessageFlags> ResponseCode::get_permanent_flags() const {
  require_name(*this, ResponseCodeType::PERMANENTFLAGS, "Not PERMANENTFLAGS: %s");
  return MessageFlags::from_list(*get_as_list(1));
}

std::shared_ptr<Capabilities> ResponseCode::get_capabilities(int& next_revision) const {
  require_name(*this, ResponseCodeType::CAPABILITY, "Not CAPABILITY response code: %s");
  auto capabilities = Capabilities::create(next_revision++);
  for (int i = 1; i < get_size(); ++i)
    if (auto stringp = get_if_string(i)) capabilities->add_parameter(*stringp);
  return capabilities;
}

void ResponseCode::get_copyuid(std::shared_ptr<UIDValidity>& uidvalidity,
                               std::vector<std::shared_ptr<UID>>& source_uids,
                               std::vector<std::shared_ptr<UID>>& destination_uids, size_t max_uids) const {
  require_name(*this, ResponseCodeType::COPYUID, "Not COPYUID response code: %s");
  auto validity = UIDValidity::create_checked(get_as_number(1)->as_int64());
  auto source = MessageSet::uid_parse(get_as_string(2)->get_ascii(), max_uids);
  auto destination = MessageSet::uid_parse(get_as_string(3)->get_ascii(), max_uids);
  uidvalidity = std::move(validity);
  source_uids = source ? std::move(*source) : std::vector<std::shared_ptr<UID>>{};
  destination_uids = destination ? std::move(*destination) : std::vector<std::shared_ptr<UID>>{};
}

}  // namespace Mirel::Imap
