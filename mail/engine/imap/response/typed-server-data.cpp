// The typed readers of ServerData, beside the values they return.
#include <climits>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/imap/response/mailbox-attributes.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-data.h"

namespace Mirel::Imap {

namespace {

void require_kind(const ServerData& data, bool matches, const char* message) {
  if (!matches) throw_error(Error::INVALID, Halcyra::format(message, data.to_string().c_str()));
}

}  // namespace

std::shared_ptr<Capabilities> ServerData::get_capabilities(int& next_revision) const {
  require_kind(*this, server_data_type_ == ServerDataType::CAPABILITY, "Not CAPABILITY data: %s");
  auto capabilities = Capabilities::create(next_revision++);
  for (int i = 2; i < get_size(); ++i)
    if (auto stringp = get_if_string(i)) capabilities->add_parameter(*stringp);
  return capabilities;
}

int ServerData::get_exists() const {
  require_kind(*this, server_data_type_ == ServerDataType::EXISTS, "Not EXISTS data: %s");
  return get_as_string(1)->as_int32(0, INT_MAX);
}

std::shared_ptr<SequenceNumber> ServerData::get_expunge() const {
  require_kind(*this, server_data_type_ == ServerDataType::EXPUNGE, "Not EXPUNGE data: %s");
  return SequenceNumber::create_checked(get_as_string(1)->as_int64());
}

std::shared_ptr<FetchedData> ServerData::get_fetch() const {
  require_kind(*this, server_data_type_ == ServerDataType::FETCH, "Not FETCH data: %s");
  return FetchedData::decode(*this);
}

std::shared_ptr<MailboxAttributes> ServerData::get_flags() const {
  require_kind(*this, server_data_type_ == ServerDataType::FLAGS, "Not FLAGS data: %s");
  return MailboxAttributes::from_list(*get_as_list(2));
}

std::shared_ptr<MailboxInformation> ServerData::get_list() const {
  require_kind(*this, server_data_type_ == ServerDataType::LIST || server_data_type_ == ServerDataType::XLIST,
               "Not LIST/XLIST data: %s");
  return MailboxInformation::decode(*this, true);
}

int ServerData::get_recent() const {
  require_kind(*this, server_data_type_ == ServerDataType::RECENT, "Not RECENT data: %s");
  return get_as_string(1)->as_int32(0, INT_MAX);
}

std::vector<int64_t> ServerData::get_search() const {
  require_kind(*this, server_data_type_ == ServerDataType::SEARCH, "Not SEARCH data: %s");
  std::vector<int64_t> results;
  for (int i = 2; i < get_size(); ++i) results.push_back(get_as_string(i)->as_int64(0, INT64_MAX));
  return results;
}

std::shared_ptr<StatusData> ServerData::get_status() const {
  require_kind(*this, server_data_type_ == ServerDataType::STATUS, "Not STATUS data: %s");
  return StatusData::decode(*this);
}

}  // namespace Mirel::Imap
