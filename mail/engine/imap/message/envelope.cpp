#include "mail/engine/imap/message/envelope.h"

#include "common/printf.h"

namespace Mirel::Imap {

Envelope::Envelope(std::shared_ptr<Seam::Date> sent, std::shared_ptr<Seam::Subject> subject,
                   std::shared_ptr<Seam::MailboxAddresses> from, std::shared_ptr<Seam::MailboxAddresses> sender,
                   std::shared_ptr<Seam::MailboxAddresses> reply_to, std::shared_ptr<Seam::MailboxAddresses> to,
                   std::shared_ptr<Seam::MailboxAddresses> cc, std::shared_ptr<Seam::MailboxAddresses> bcc,
                   std::shared_ptr<Seam::MessageIDList> in_reply_to, std::shared_ptr<Seam::MessageID> message_id)
    : sent_(std::move(sent)), subject_(std::move(subject)), from_(std::move(from)), sender_(std::move(sender)),
      reply_to_(std::move(reply_to)), to_(std::move(to)), cc_(std::move(cc)), bcc_(std::move(bcc)),
      in_reply_to_(std::move(in_reply_to)), message_id_(std::move(message_id)) {}

std::string Envelope::to_string() const {
  const std::string date = sent_ ? sent_->to_string() : "(no date)";
  const std::string from = from_ ? from_->to_string() : "";
  const std::string subject = subject_ ? subject_->to_string() : "";
  return Halcyra::format("[%s] %s: \"%s\"", date.c_str(), from.c_str(), subject.c_str());
}

}  // namespace Mirel::Imap
