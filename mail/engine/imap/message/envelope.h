/*
 * Keeps ten header fields of one message as shared pointers, taken by the constructor and handed
 * out by getters. There are no setters, so an envelope refers to the same field objects until it
 * is assigned over or destroyed, and a copy of it shares them with the original. Callers test the
 * optional fields for null before they follow them.
 */
#pragma once
// The ENVELOPE of a message: the parsed header fields a server hands out without the header block.
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::Imap {

// Inside this namespace a bare MessageData would name the Imap type, so the outer scope of the
// first base has to be spelled out.
class Envelope : public Mirel::MessageData::AbstractMessageData, public Imap::MessageData {
 public:
  // `subject`, `from` and `sender` are always there; every other field may be null.
  Envelope(std::shared_ptr<RFC822::Date> sent, std::shared_ptr<RFC822::Subject> subject,
           std::shared_ptr<RFC822::MailboxAddresses> from, std::shared_ptr<RFC822::MailboxAddresses> sender,
           std::shared_ptr<RFC822::MailboxAddresses> reply_to, std::shared_ptr<RFC822::MailboxAddresses> to,
           std::shared_ptr<RFC822::MailboxAddresses> cc, std::shared_ptr<RFC822::MailboxAddresses> bcc,
           std::shared_ptr<RFC822::MessageIDList> in_reply_to, std::shared_ptr<RFC822::MessageID> message_id);

  // The getters return a reference to the member pointer, valid only as long as the envelope; copy
  // the pointer to keep a field beyond that.
  const std::shared_ptr<RFC822::Date>& get_sent() const { return sent_; }
  const std::shared_ptr<RFC822::Subject>& get_subject() const { return subject_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_from() const { return from_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_sender() const { return sender_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_reply_to() const { return reply_to_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_to() const { return to_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_cc() const { return cc_; }
  const std::shared_ptr<RFC822::MailboxAddresses>& get_bcc() const { return bcc_; }
  const std::shared_ptr<RFC822::MessageIDList>& get_in_reply_to() const { return in_reply_to_; }
  const std::shared_ptr<RFC822::MessageID>& get_message_id() const { return message_id_; }

  // "[date] from: \"subject\"", "(no date)" without one.
  std::string to_string() const override;

 private:
  // Members are initialized in the order they are declared here, which the constructor's
  // initializer list follows.
  std::shared_ptr<RFC822::Date> sent_;
  std::shared_ptr<RFC822::Subject> subject_;
  std::shared_ptr<RFC822::MailboxAddresses> from_;
  std::shared_ptr<RFC822::MailboxAddresses> sender_;
  std::shared_ptr<RFC822::MailboxAddresses> reply_to_;
  std::shared_ptr<RFC822::MailboxAddresses> to_;
  std::shared_ptr<RFC822::MailboxAddresses> cc_;
  std::shared_ptr<RFC822::MailboxAddresses> bcc_;
  // A list, since one reply can name several messages, while the message's own id below is single.
  std::shared_ptr<RFC822::MessageIDList> in_reply_to_;
  std::shared_ptr<RFC822::MessageID> message_id_;
};

}  // namespace Mirel::Imap
