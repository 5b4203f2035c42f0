#pragma once
// One thread of emails as a conversation monitor shows it: emails linked by Message-IDs, held by
// identifier, with the folders each is known to lie in and four views kept sorted by date. Only the
// conversation set changes it; the client reads it and follows its signals.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/common/base-object.h"

namespace Mirel::App {

class ConversationMonitor;

enum class ConversationOrdering {
  NONE = 0,
  SENT_DATE_ASCENDING = 1,
  SENT_DATE_DESCENDING = 2,
  RECV_DATE_ASCENDING = 3,
  RECV_DATE_DESCENDING = 4,
};
enum class ConversationLocation {
  IN_FOLDER = 0,
  OUT_OF_FOLDER = 1,
  IN_FOLDER_OUT_OF_FOLDER = 2,
  OUT_OF_FOLDER_IN_FOLDER = 3,
  ANYWHERE = 4,
};
// "none", "sent-date-ascending", ...; "in-folder", "out-of-folder", ...
std::string to_string(ConversationOrdering ordering);
std::string to_string(ConversationLocation location);

class Conversation : public BaseObject, public std::enable_shared_from_this<Conversation> {
 public:
  using EmailList = std::vector<std::shared_ptr<Email>>;
  using IdList = std::vector<std::shared_ptr<EmailIdentifier>>;
  using PathList = std::vector<std::shared_ptr<FolderPath>>;
  using MessageIDSet = Email::MessageIDSet;
  using EmailSignal = sigc::signal<void(const std::shared_ptr<Email>&)>;

  // Follows the owner's flag changes and its folder's account's removals until clear_owner().
  // `owner` must outlive the conversation or clear it first; none makes an orphan from the start.
  explicit Conversation(ConversationMonitor* owner);
  static std::shared_ptr<Conversation> create(ConversationMonitor* owner) {
    return std::make_shared<Conversation>(owner);
  }
  ~Conversation() override;

  int get_count() const { return int(emails_.size()); }
  // A new list in `ordering`, filtered by `location`.
  EmailList get_emails(ConversationOrdering ordering, ConversationLocation location) const;
  IdList get_email_ids() const;
  std::shared_ptr<Email> get_email_by_id(const std::shared_ptr<EmailIdentifier>& id) const;
  // The distinct Message-IDs the emails name.
  MessageIDSet get_message_ids() const;
  // Whether the email is known to lie in the owner's folder; never for an orphan.
  bool is_in_current_folder(const std::shared_ptr<EmailIdentifier>& id) const;
  // Emails whose flags are not loaded count for neither answer.
  bool is_unread() const;
  bool is_flagged() const;
  bool has_any_read_message() const;
  std::shared_ptr<Email> get_earliest_sent_email(ConversationLocation location) const;
  std::shared_ptr<Email> get_latest_sent_email(ConversationLocation location) const;
  std::shared_ptr<Email> get_earliest_recv_email(ConversationLocation location) const;
  std::shared_ptr<Email> get_latest_recv_email(ConversationLocation location) const;
  // How many of the emails the account's store places in `path` now.
  Halcyra::Task<int> get_count_in_folder_async(std::shared_ptr<Account> account,
                                               std::shared_ptr<FolderPath> path,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // "[#serial] (count emails)".
  std::string to_string() const;

  // For the conversation set. False (and no change) when the identifier is held already.
  bool add(const std::shared_ptr<Email>& email, const PathList* known_paths);
  bool add(const std::shared_ptr<Email>& email, PathList&& known_paths);
  // The Message-IDs no email names any more, or none.
  std::optional<MessageIDSet> remove(const std::shared_ptr<Email>& email);
  void clear_owner();
  ConversationMonitor* get_owner() const { return owner_; }
  // For the owner, after its own announcement: the email's new flags, passed on while owned. The
  // owner calls the one conversation concerned, so a burst of changes does not wake every
  // conversation of the set for each email.
  void notify_email_flags_changed(const std::shared_ptr<Email>& email);

  EmailSignal& signal_appended() { return appended_; }
  EmailSignal& signal_trimmed() { return trimmed_; }
  EmailSignal& signal_email_flags_changed() { return email_flags_changed_; }

 private:
  struct SentAscending {
    bool operator()(const std::shared_ptr<Email>& a, const std::shared_ptr<Email>& b) const {
      return Email::compare_sent_date_ascending(*a, *b) < 0;
    }
  };
  struct RecvAscending {
    bool operator()(const std::shared_ptr<Email>& a, const std::shared_ptr<Email>& b) const {
      return Email::compare_recv_date_ascending(*a, *b) < 0;
    }
  };

  bool add_email(const std::shared_ptr<Email>& email, PathList* known_paths);
  std::shared_ptr<Email> get_single_email(ConversationOrdering ordering, ConversationLocation location) const;
  // The first of `emails` (in their order) at `location`.
  template <typename Emails>
  std::shared_ptr<Email> first_in(const Emails& emails, ConversationLocation location) const;
  bool check_flag(const NamedFlag& flag, bool expected) const;
  void on_email_removed(const std::shared_ptr<Folder>& folder, const IdList& ids);

  std::unordered_map<std::shared_ptr<RFC822::MessageID>, int, MessageData::DataHash, MessageData::DataEqual>
      message_ids_;
  const int serial_number_;
  ConversationMonitor* owner_;
  Email::Map emails_;
  // Both comparisons break ties by identifier, so each descending view is its ascending set read
  // backwards.
  std::set<std::shared_ptr<Email>, SentAscending> sent_date_ascending_;
  std::set<std::shared_ptr<Email>, RecvAscending> recv_date_ascending_;
  std::unordered_map<std::shared_ptr<EmailIdentifier>, PathList, EmailIdentifier::Hash,
                     EmailIdentifier::Equal>
      path_map_;
  Halcyra::ScopedConnection owner_connection_;

  EmailSignal appended_;
  EmailSignal trimmed_;
  EmailSignal email_flags_changed_;
};

}  // namespace Mirel::App
