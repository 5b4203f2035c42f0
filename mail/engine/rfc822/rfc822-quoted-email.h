#pragma once
// What a reply or a forward reads of the email it answers: its addresses, ids, subject, date and body.
// The object model's stored emails are one; this layer knows them only through it.
#include <memory>

#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822-text.h"

namespace Mirel::RFC822 {

class Message;

class QuotedEmail {
 public:
  virtual ~QuotedEmail() = default;

  // Each none when the email has no such header (or it was not loaded).
  virtual const std::shared_ptr<Date>& get_date() const = 0;
  virtual const std::shared_ptr<MailboxAddresses>& get_from() const = 0;
  virtual const std::shared_ptr<MailboxAddresses>& get_reply_to() const = 0;
  virtual const std::shared_ptr<MailboxAddresses>& get_to() const = 0;
  virtual const std::shared_ptr<MailboxAddresses>& get_cc() const = 0;
  virtual const std::shared_ptr<MessageID>& get_message_id() const = 0;
  virtual const std::shared_ptr<MessageIDList>& get_in_reply_to() const = 0;
  virtual const std::shared_ptr<MessageIDList>& get_references() const = 0;
  virtual const std::shared_ptr<Subject>& get_subject() const = 0;
  virtual const std::shared_ptr<Text>& get_body() const = 0;
  // The whole message; raises when it cannot be had.
  virtual std::shared_ptr<Message> get_message() const = 0;
};

}  // namespace Mirel::RFC822
