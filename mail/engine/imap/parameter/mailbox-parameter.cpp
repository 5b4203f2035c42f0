#include "mail/engine/imap/parameter/mailbox-parameter.h"

#include <glibmm/convert.h>

#include "common/log.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/util/imap-utf7.h"

namespace Mirel::Imap {

std::shared_ptr<MailboxParameter> MailboxParameter::create(std::string_view mailbox) {
  return std::make_shared<MailboxParameter>(ImapUtf7::utf8_to_imap_utf7(mailbox));
}

std::shared_ptr<MailboxParameter> MailboxParameter::create_from_string_parameter(
    const StringParameter& param) {
  return std::make_shared<MailboxParameter>(param.get_ascii());
}

std::string MailboxParameter::decode() const {
  try {
    return ImapUtf7::imap_utf7_to_utf8(get_ascii());
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Invalid mailbox name '%s': %s", get_ascii().c_str(), err.what().c_str());
    return get_ascii();
  }
}

void MailboxParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  if (DataFormat::is_quoting_required(get_ascii()) == DataFormat::Quoting::UNALLOWED) {
    LiteralParameter literal(Memory::StringBuffer::create(get_ascii()));
    literal.serialize(ser, tag);
    return;
  }
  serialize_string(ser);
}

}  // namespace Mirel::Imap
