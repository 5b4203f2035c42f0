#pragma once
// The counters of one mailbox from a STATUS line. A count the server did not report is -1, a UID
// value it did not report is null.
#include <memory>
#include <string>

namespace Mirel::Imap {

class MailboxSpecifier;
class ServerData;
class UID;
class UIDValidity;

class StatusData {
 public:
  StatusData(std::shared_ptr<MailboxSpecifier> mailbox, int messages, int recent,
             std::shared_ptr<UID> uid_next, std::shared_ptr<UIDValidity> uid_validity, int unseen);
  static std::shared_ptr<StatusData> create(std::shared_ptr<MailboxSpecifier> mailbox, int messages,
                                            int recent, std::shared_ptr<UID> uid_next,
                                            std::shared_ptr<UIDValidity> uid_validity, int unseen) {
    return std::make_shared<StatusData>(std::move(mailbox), messages, recent, std::move(uid_next),
                                        std::move(uid_validity), unseen);
  }
  // PARSE_ERROR for a line that is not STATUS, TYPE_ERROR for a missing mailbox or item list. A bad
  // pair of the list (unknown word, missing or bad value) is logged and skipped.
  static std::shared_ptr<StatusData> decode(const ServerData& server_data);

  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }
  int get_messages() const { return messages_; }
  int get_recent() const { return recent_; }
  const std::shared_ptr<UID>& get_uid_next() const { return uid_next_; }
  const std::shared_ptr<UIDValidity>& get_uid_validity() const { return uid_validity_; }
  int get_unseen() const { return unseen_; }

  // "INBOX/10/UIDNEXT=5/UIDVALIDITY=(none)".
  std::string to_string() const;

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
  int messages_;
  int recent_;
  std::shared_ptr<UID> uid_next_;
  std::shared_ptr<UIDValidity> uid_validity_;
  int unseen_;
};

}  // namespace Mirel::Imap
