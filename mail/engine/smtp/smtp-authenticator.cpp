#include "mail/engine/smtp/smtp-authenticator.h"

#include <glib.h>

#include "common/log.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Smtp {

namespace {
std::shared_ptr<Memory::Buffer> base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  auto buffer = Memory::StringBuffer::create(text);
  // The clear text of a secret does not linger in freed memory.
  memset(text, 0, strlen(text));
  g_free(text);
  return buffer;
}
}  // namespace

Authenticator::Authenticator(std::string name, std::shared_ptr<const Credentials> credentials)
    : name_(std::move(name)), credentials_(std::move(credentials)) {
  if (!credentials_) credentials_ = Credentials::create(std::nullopt, std::nullopt);
  if (!credentials_->is_complete())
    HLOG_MESSAGE("Incomplete credentials supplied to SMTP authenticator %s", name_.c_str());
}

std::shared_ptr<Memory::Buffer> PlainAuthenticator::challenge(int step, const Response&) const {
  if (step != 0) return nullptr;
  std::string token(1, '\0');
  token += get_credentials()->get_user().value_or("");
  token += '\0';
  token += get_credentials()->get_pass().value_or("");
  return base64(token);
}

std::shared_ptr<Memory::Buffer> LoginAuthenticator::challenge(int step, const Response&) const {
  switch (step) {
    case 0:
      return base64(get_credentials()->get_user().value_or(""));
    case 1:
      return base64(get_credentials()->get_pass().value_or(""));
    default:
      return nullptr;
  }
}

}  // namespace Mirel::Smtp
