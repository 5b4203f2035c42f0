#pragma once
// A monitor's model of threading: its conversations with two indexes, by email identifier and by
// every Message-ID an email names. Two emails share a conversation when their ancestor sets share a
// Message-ID, directly or through other emails; an email touching several conversations merges them
// into the largest.
#include <giomm/cancellable.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/task.h"
#include "mail/engine/app/conversation-monitor/conversation.h"

namespace Mirel::App {

class ConversationSet : public BaseObject {
 public:
  using ConversationList = std::vector<std::shared_ptr<Conversation>>;
  using EmailList = Conversation::EmailList;
  using IdList = Conversation::IdList;
  // Each (conversation, email) pair once; conversations in the order first recorded.
  class ConversationEmails {
   public:
    void add(const std::shared_ptr<Conversation>& conversation, const std::shared_ptr<Email>& email);
    void remove_key(const std::shared_ptr<Conversation>& conversation);
    bool contains(const std::shared_ptr<Conversation>& conversation) const;
    const EmailList* get(const std::shared_ptr<Conversation>& conversation) const;
    ConversationList keys() const;
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

   private:
    std::vector<std::pair<std::shared_ptr<Conversation>, EmailList>> entries_;
    std::unordered_map<const Conversation*, size_t> index_;  // into entries_
  };
  struct AddResult {
    ConversationList added;
    ConversationEmails appended;
    ConversationList removed;  // merged away
  };
  struct RemoveResult {
    ConversationList removed;
    ConversationEmails trimmed;
  };

  ConversationSet() = default;
  static std::shared_ptr<ConversationSet> create() { return std::make_shared<ConversationSet>(); }

  int get_size() const { return int(conversations_.size()); }
  bool get_is_empty() const { return conversations_.empty(); }
  // In the order they entered the set.
  const ConversationList& get_conversations() const { return conversations_; }
  int get_email_count() const { return int(email_id_map_.size()); }
  IdList get_email_identifiers() const;
  bool contains(const std::shared_ptr<Conversation>& conversation) const;
  bool has_email_identifier(const std::shared_ptr<EmailIdentifier>& id) const;
  bool has_message_id(const std::shared_ptr<RFC822::MessageID>& message_id) const;
  std::shared_ptr<Conversation> get_by_email_identifier(const std::shared_ptr<EmailIdentifier>& id) const;
  // The conversations stay, no longer following their owner.
  void clear_owners();

  // New conversations are owned by `monitor`; the folders are asked of its folder's account. Fails
  // with the account's error, before anything changes.
  Halcyra::Task<AddResult> add_all_emails_async(EmailList emails, ConversationMonitor& monitor,
                                                Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Removes the emails, then drops every trimmed conversation left with no email in `path`. Never fails.
  Halcyra::Task<RemoveResult> remove_emails_and_check_in_folder_async(
      IdList ids, std::shared_ptr<Account> account, std::shared_ptr<FolderPath> path,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  RemoveResult remove_all_emails_by_identifier(const IdList& ids);
  // False after dropping the conversation for having no email in `path`; fails with the account's error.
  Halcyra::Task<bool> check_conversation_in_folder_async(std::shared_ptr<Conversation> conversation,
                                                         std::shared_ptr<Account> account,
                                                         std::shared_ptr<FolderPath> path,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The conversations dropped; a failed check keeps its conversation.
  Halcyra::Task<ConversationList> check_conversations_in_folder_async(
      ConversationList conversations, std::shared_ptr<Account> account, std::shared_ptr<FolderPath> path,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});

 private:
  using PathsById = Account::IdPaths;

  // Into `associated`, each once, in the order of the email's Message-IDs.
  void get_associated_conversations(const Email& email, ConversationList& associated) const;
  void add_email_to_conversation(const std::shared_ptr<Conversation>& conversation,
                                 const std::shared_ptr<Email>& email, Conversation::PathList known_paths);
  // An email the set does not hold, into the one conversation it is `associated` with, else a new one:
  // the conversation it went to and whether that is new.
  std::pair<std::shared_ptr<Conversation>, bool> add_email(const std::shared_ptr<Email>& email,
                                                           ConversationMonitor& monitor,
                                                           Conversation::PathList known_paths,
                                                           const ConversationList& associated);
  // Moves every email of the losers into the largest of `conversations`, which is answered;
  // `conversations` is left holding the losers and `moved` the emails that moved.
  Halcyra::Task<std::shared_ptr<Conversation>> merge_conversations_async(
      ConversationMonitor& monitor, ConversationList& conversations, EmailList& moved,
      Glib::RefPtr<Gio::Cancellable> cancellable);
  void remove_email_by_identifier(const std::shared_ptr<EmailIdentifier>& id, RemoveResult& result);
  void remove_email_from_conversation(const std::shared_ptr<Conversation>& conversation,
                                      const std::shared_ptr<Email>& email);
  void remove_conversation(const std::shared_ptr<Conversation>& conversation);
  // Every path of `folders` naming `path`'s folder becomes `path` itself, which the conversations
  // then recognise as their owner's folder without comparing names.
  static void share_folder_path(std::optional<PathsById>& folders, const std::shared_ptr<FolderPath>& path);
  static Conversation::PathList paths_of(const std::optional<PathsById>& folders,
                                         const std::shared_ptr<EmailIdentifier>& id);

  ConversationList conversations_;
  std::unordered_map<std::shared_ptr<EmailIdentifier>, std::shared_ptr<Conversation>, EmailIdentifier::Hash,
                     EmailIdentifier::Equal>
      email_id_map_;
  std::unordered_map<std::shared_ptr<RFC822::MessageID>, std::shared_ptr<Conversation>, MessageData::DataHash,
                     MessageData::DataEqual>
      message_id_map_;
};

}  // namespace Mirel::App
