#pragma once
// An untagged data line (CAPABILITY, EXISTS, EXPUNGE, FETCH, FLAGS, LIST, LSUB, RECENT, SEARCH,
// STATUS, XLIST). It keeps its parameters as they came; typed readers decode them on demand.
#include <memory>

#include "mail/engine/imap/response/server-data-type.h"
#include "mail/engine/imap/response/server-response.h"

namespace Mirel::Imap {

class ServerData : public ServerResponse {
 public:
  static constexpr const char* TYPE_NAME = "MirelImapServerData";

  static std::shared_ptr<ServerData> create_migrate(RootParameters& root);
  static bool is_server_data(const RootParameters& root);

  explicit ServerData(RootParameters& root);

  ServerDataType get_server_data_type() const { return server_data_type_; }
  const char* get_type_name() const override { return TYPE_NAME; }

 private:
  ServerDataType server_data_type_ = ServerDataType::CAPABILITY;
};

}  // namespace Mirel::Imap
