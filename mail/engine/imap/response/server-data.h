#pragma once
// An untagged data line (CAPABILITY, EXISTS, EXPUNGE, FETCH, FLAGS, LIST, LSUB, RECENT, SEARCH,
// STATUS, XLIST). It keeps its parameters as they came; typed readers decode them on demand.
#include <cstdint>
#include <memory>
#include <vector>

#include "mail/engine/imap/response/server-data-type.h"
#include "mail/engine/imap/response/server-response.h"

namespace Mirel::Imap {

class Capabilities;
class FetchedData;
class MailboxAttributes;
class MailboxInformation;
class SequenceNumber;
class StatusData;

class ServerData : public ServerResponse {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapServerData";

  static std::shared_ptr<ServerData> create_migrate(RootParameters& root);
  static bool is_server_data(const RootParameters& root);

  explicit ServerData(RootParameters& root);
  // The same, of a line already found to hold data of `type` after `tag`.
  ServerData(RootParameters& root, ServerDataType type, std::shared_ptr<Tag> tag)
      : ServerResponse(root, std::move(tag)), server_data_type_(type) {}

  ServerDataType get_server_data_type() const { return server_data_type_; }
  const char* get_type_name() const override { return TYPE_NAME; }

  // Typed readers of the line by its kind (typed-server-data.cpp). Each raises INVALID for data of
  // another kind and passes on the errors of the decoders it uses.
  // The new set gets `next_revision`, which is then incremented.
  std::shared_ptr<Capabilities> get_capabilities(int& next_revision) const;
  int get_exists() const;
  std::shared_ptr<SequenceNumber> get_expunge() const;
  std::shared_ptr<FetchedData> get_fetch() const;
  std::shared_ptr<MailboxAttributes> get_flags() const;
  // A mailbox with the \Inbox attribute comes back as the canonical INBOX.
  std::shared_ptr<MailboxInformation> get_list() const;
  int get_recent() const;
  std::vector<int64_t> get_search() const;
  std::shared_ptr<StatusData> get_status() const;

 private:
  ServerDataType server_data_type_ = ServerDataType::CAPABILITY;
};

}  // namespace Mirel::Imap
