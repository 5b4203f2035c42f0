#pragma once
// The server-data kind test without raising, for the classifier.
#include <optional>

#include "mail/engine/imap/response/server-data-type.h"

namespace Mirel::Imap::Detail {

std::optional<ServerDataType> try_server_data_type_from_response(const RootParameters& root);

}  // namespace Mirel::Imap::Detail
