#include "mail/engine/imap/response/status-data.h"

#include <climits>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-data-type.h"

namespace Mirel::Imap {

namespace {

constexpr const char* WORDS[] = {"messages", "recent", "uidnext", "uidvalidity", "unseen"};

}  // namespace

std::vector<StatusDataType> status_data_type_all() {
  return {StatusDataType::MESSAGES, StatusDataType::RECENT, StatusDataType::UIDNEXT,
          StatusDataType::UIDVALIDITY, StatusDataType::UNSEEN};
}

const char* status_data_type_to_string(StatusDataType type) { return WORDS[static_cast<int>(type)]; }

std::shared_ptr<AtomParameter> status_data_type_to_parameter(StatusDataType type) {
  return AtomParameter::create(status_data_type_to_string(type));
}

StatusDataType status_data_type_from_parameter(const StringParameter& stringp) {
  const std::string lower = stringp.as_lower();
  for (StatusDataType type : status_data_type_all())
    if (lower == status_data_type_to_string(type)) return type;
  throw_error(Error::PARSE_ERROR,
              Halcyra::format("Unknown status data type \"%s\"", stringp.to_string().c_str()));
}

StatusData::StatusData(std::shared_ptr<MailboxSpecifier> mailbox, int messages, int recent,
                       std::shared_ptr<UID> uid_next, std::shared_ptr<UIDValidity> uid_validity, int unseen)
    : mailbox_(std::move(mailbox)),
      messages_(messages),
      recent_(recent),
      uid_next_(std::move(uid_next)),
      uid_validity_(std::move(uid_validity)),
      unseen_(unseen) {}

std::shared_ptr<StatusData> StatusData::decode(const ServerData& server_data) {
  if (!server_data.get_as_string(1)->equals_ci("status"))
    throw_error(Error::PARSE_ERROR, Halcyra::format("Bad STATUS command name in response \"%s\"",
                                                    server_data.to_string().c_str()));
  auto mailbox_param = MailboxParameter::create_from_string_parameter(*server_data.get_as_string(2));
  auto list = server_data.get_as_list(3);

  int messages = -1, recent = -1, unseen = -1;
  std::shared_ptr<UID> uid_next;
  std::shared_ptr<UIDValidity> uid_validity;
  for (int index = 0; index < list->get_size(); index += 2) {
    try {
      auto word = list->get_as_string(index);
      auto value = list->get_as_string(index + 1);
      switch (status_data_type_from_parameter(*word)) {
        case StatusDataType::MESSAGES:
          messages = value->as_int32(-1, INT_MAX);
          break;
        case StatusDataType::RECENT:
          recent = value->as_int32(-1, INT_MAX);
          break;
        case StatusDataType::UNSEEN:
          unseen = value->as_int32(-1, INT_MAX);
          break;
        case StatusDataType::UIDNEXT:
          uid_next = UID::create_checked(value->as_int64());
          break;
        case StatusDataType::UIDVALIDITY:
          uid_validity = UIDValidity::create_checked(value->as_int64());
          break;
      }
    } catch (const Glib::Error& err) {
      if (!is_error(err)) throw;
      HLOG_MESSAGE("Bad value at %d/%d in STATUS response \"%s\": %s", index, index + 1,
                   server_data.to_string().c_str(), err.what().c_str());
    }
  }
  return create(MailboxSpecifier::create_from_parameter(*mailbox_param), messages, recent,
                std::move(uid_next), std::move(uid_validity), unseen);
}

std::string StatusData::to_string() const {
  return Halcyra::format("%s/%d/UIDNEXT=%s/UIDVALIDITY=%s", mailbox_->to_string().c_str(), messages_,
                         uid_next_ ? uid_next_->to_string().c_str() : "(none)",
                         uid_validity_ ? uid_validity_->to_string().c_str() : "(none)");
}

}  // namespace Mirel::Imap
