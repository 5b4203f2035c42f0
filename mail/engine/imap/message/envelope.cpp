/*
 * Takes over the parsed header fields and renders date, from and subject as a one-line summary,
 * with a stand-by text for whichever of them is null.
 */
#include "mail/engine/imap/message/envelope.h"

#include "common/printf.h"

namespace Mirel::Imap {

// Six neighbouring parameters share the address list type, so swapped arguments would compile
// without complaint; callers have to keep this exact order.
Envelope::Envelope(std::shared_ptr<RFC822::Date> sent, std::shared_ptr<RFC822::Subject> subject,
                   std::shared_ptr<RFC822::MailboxAddresses> from,
                   std::shared_ptr<RFC822::MailboxAddresses> sender,
                   std::shared_ptr<RFC822::MailboxAddresses> reply_to,
                   std::shared_ptr<RFC822::MailboxAddresses> to, std::shared_ptr<RFC822::MailboxAddresses> cc,
                   std::shared_ptr<RFC822::MailboxAddresses> bcc,
                   std::shared_ptr<RFC822::MessageIDList> in_reply_to,
                   std::shared_ptr<RFC822::MessageID> message_id)
    : sent_(std::move(sent)),
      subject_(std::move(subject)),
      from_(std::move(from)),
      sender_(std::move(sender)),
      reply_to_(std::move(reply_to)),
      to_(std::move(to)),
      cc_(std::move(cc)),
      bcc_(std::move(bcc)),
      in_reply_to_(std::move(in_reply_to)),
      message_id_(std::move(message_id)) {}

std::string Envelope::to_string() const {
  const std::string date = sent_ ? sent_->to_string() : "(no date)";
  const std::string from = from_ ? from_->to_string() : "";
  const std::string subject = subject_ ? subject_->get_value() : "";
  // With no date, a from of "bob" and the subject "Hi", this gives [(no date)] bob: "Hi".
  return Halcyra::format("[%s] %s: \"%s\"", date.c_str(), from.c_str(), subject.c_str());
}

}  // namespace Mirel::Imap
