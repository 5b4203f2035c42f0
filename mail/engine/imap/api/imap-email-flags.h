#pragma once
// The engine flags of a message on an IMAP server, kept in step with its IMAP flag set both ways:
// unread is the absence of \Seen; flagged, load-remote-images and draft are their IMAP flags; the
// outbox-sent flag has no server form; other IMAP flags (\Answered, \Deleted, keywords) stay as they are.
#include <memory>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/imap/message/message-flags.h"

namespace Mirel::Imap {

class EmailFlags : public Mirel::EmailFlags {
 public:
  // Holds `message_flags` itself (not a copy) and changes it with every engine flag added or removed.
  explicit EmailFlags(std::shared_ptr<MessageFlags> message_flags);
  static std::shared_ptr<EmailFlags> create(std::shared_ptr<MessageFlags> message_flags) {
    return std::make_shared<EmailFlags>(std::move(message_flags));
  }
  // `flags` itself when it already is one of these; else a new set whose IMAP flags mirror it.
  static std::shared_ptr<EmailFlags> from_api_email_flags(const std::shared_ptr<Mirel::EmailFlags>& flags);

  const std::shared_ptr<MessageFlags>& get_message_flags() const { return message_flags_; }

 protected:
  void notify_added(const FlagList& added) override;
  void notify_removed(const FlagList& removed) override;

 private:
  std::shared_ptr<MessageFlags> message_flags_;
};

}  // namespace Mirel::Imap
