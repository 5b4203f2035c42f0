#pragma once
// A message flag or keyword, with the shared well-known flags and the search keywords that select
// messages with or without them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/imap/message/flag.h"

namespace Mirel::Imap {

class MessageFlag : public Flag {
 public:
  // A system flag takes its RFC 3501 spelling ("\\Seen" for "\\SEEN" or "\\seen"), so the store holds
  // one spelling whichever side set it.
  explicit MessageFlag(std::string value) : Flag(canonical(std::move(value))) {}
  static std::shared_ptr<MessageFlag> create(std::string value) {
    return std::make_shared<MessageFlag>(std::move(value));
  }

  static const std::shared_ptr<MessageFlag>& get_ANSWERED();
  static const std::shared_ptr<MessageFlag>& get_DELETED();
  static const std::shared_ptr<MessageFlag>& get_DRAFT();
  static const std::shared_ptr<MessageFlag>& get_FLAGGED();
  static const std::shared_ptr<MessageFlag>& get_RECENT();
  static const std::shared_ptr<MessageFlag>& get_SEEN();
  // "\*" in PERMANENTFLAGS: the server lets new keywords be made.
  static const std::shared_ptr<MessageFlag>& get_ALLOWS_NEW();
  // The server-side keyword of the engine's load-remote-images flag.
  static const std::shared_ptr<MessageFlag>& get_LOAD_REMOTE_IMAGES();
  // Makes the shared flags before any worker thread may read them.
  static void init();

  static std::string canonical(std::string value);

  // "seen"/"unseen" and the like for the system flags; none for any other flag.
  std::optional<std::string> get_search_keyword(bool present) const;

  // The flags to add and to remove on the server for engine flags added and removed (either may be
  // null). Unread is the absence of \Seen; the outbox-sent flag has no server form. Both lists keep
  // duplicates.
  static void from_email_flags(const EmailFlags* email_flags_add, const EmailFlags* email_flags_remove,
                               std::vector<std::shared_ptr<MessageFlag>>& msg_flags_add,
                               std::vector<std::shared_ptr<MessageFlag>>& msg_flags_remove);
};

}  // namespace Mirel::Imap
