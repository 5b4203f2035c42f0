#include "mail/engine/imap/response/server-data.h"

#include "mail/engine/imap/response/detail/server-data-type-detail.h"

namespace Mirel::Imap {

ServerData::ServerData(RootParameters& root) : ServerResponse(root) {
  server_data_type_ = server_data_type_from_response(*this);
}

std::shared_ptr<ServerData> ServerData::create_migrate(RootParameters& root) {
  return std::make_shared<ServerData>(root);
}

bool ServerData::is_server_data(const RootParameters& root) {
  return root.has_tag() && Detail::try_server_data_type_from_response(root).has_value();
}

}  // namespace Mirel::Imap
