#include "mail/engine/imap/response/response-code.h"

namespace Mirel::Imap {

std::shared_ptr<ResponseCode> ResponseCode::create() { return std::make_shared<ResponseCode>(); }

}  // namespace Mirel::Imap
