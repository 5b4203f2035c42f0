#pragma once
// An account held in memory, with folders that behave like the engine's: an email is one record
// under one identifier however many folders hold it; folders count their opens, list by identifier
// in both directions, and announce what the test does to them (arrivals, removals, flag changes)
// through the folder's and the account's signals. Every operation completes from the main loop, and
// failures can be planted per operation.
#include <glibmm/datetime.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/engine/api/account.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-copy.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-mark.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::AppTest {

// Natural order by number: newer emails have higher numbers.
class TestId : public EmailIdentifier {
 public:
  explicit TestId(int number);
  int natural_sort_comparator(const EmailIdentifier& other) const override;
  const int number;
};

// What the store knows of one email.
struct Message {
  int number = 0;
  std::string message_id;  // empty: no Message-ID header
  std::vector<std::string> in_reply_to;
  std::vector<std::string> references;
  int64_t sent = 0;  // seconds since the epoch
  int64_t received = 0;
  bool unread = false;
  bool draft = false;
  std::string subject;
  // Field groups the store lacks for this email.
  EmailField missing = EmailField::NONE;
  std::shared_ptr<RFC822::Message> rfc822;
};

class MemoryAccount;

class MemoryFolder : public Folder {
 public:
  MemoryFolder(const std::shared_ptr<MemoryAccount>& account, std::shared_ptr<FolderPath> path,
               SpecialFolderType type);

  FolderOpenState get_open_state() const override { return state_; }
  Halcyra::Task<bool> open_async(FolderOpenFlags flags,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<Boundaries> find_boundaries_async(IdList ids,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField required_fields,
      FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<FieldMap>> list_local_email_fields_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  std::shared_ptr<Account> get_account() const override;
  std::shared_ptr<FolderProperties> get_properties() const override { return properties_; }
  std::shared_ptr<FolderPath> get_path() const override { return path_; }
  SpecialFolderType get_special_folder_type() const override { return type_; }
  std::shared_ptr<ProgressMonitor> get_opening_monitor() const override { return nullptr; }

  // The test's hands on the folder.
  bool holds(int number) const { return numbers_.count(number) != 0; }
  std::vector<int> numbers() const { return {numbers_.begin(), numbers_.end()}; }
  // Adds and announces (folder "email-appended", account "email-appended").
  void deliver(const std::vector<int>& numbers);
  // Adds without a word, as a store already holding them at start.
  void place(const std::vector<int>& numbers);
  // Removes and announces (folder and account "email-removed").
  void expunge(const std::vector<int>& numbers);
  // The server side comes up while open: "opened" with REMOTE... or BOTH.
  void go_remote(FolderOpenState state = FolderOpenState::BOTH);

  // Planted failures and records.
  std::optional<Glib::Error> open_error;
  std::optional<Glib::Error> close_error;
  std::optional<Glib::Error> list_error;
  // What open reaches: LOCAL, later raised by go_remote(), or BOTH at once.
  FolderOpenState state_on_open = FolderOpenState::LOCAL;
  int open_count = 0;
  int opens = 0;   // successful opens ever
  int closes = 0;  // closes ever
  struct ListCall {
    int initial;  // 0 for none
    int count;
    FolderListFlags flags;
  };
  std::vector<ListCall> list_calls;
  std::vector<std::vector<int>> sparse_list_calls;  // the numbers asked for, each call's

  int mark_calls = 0;

  using Folder::notify_closed;
  using Folder::notify_email_inserted;

 protected:
  Halcyra::Task<void> settle();
  void check_open(const char* method) const;
  // The mark capability, for the kinds that have it.
  Halcyra::Task<void> mark_here(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                std::shared_ptr<EmailFlags> flags_to_remove,
                                Glib::RefPtr<Gio::Cancellable> cancellable);
  std::shared_ptr<MemoryAccount> account() const { return account_.lock(); }

  std::weak_ptr<MemoryAccount> account_;
  std::shared_ptr<FolderPath> path_;
  SpecialFolderType type_;
  std::shared_ptr<FolderProperties> properties_;
  FolderOpenState state_ = FolderOpenState::CLOSED;
  std::set<int> numbers_;
};

// A folder of the full kind: copy, mark, create, remove, move and archive.
class MailFolder : public MemoryFolder,
                   public FolderSupportCopy,
                   public FolderSupportMark,
                   public FolderSupportCreate,
                   public FolderSupportRemove,
                   public FolderSupportMove,
                   public FolderSupportArchive {
 public:
  using MemoryFolder::MemoryFolder;

  Halcyra::Task<void> copy_email_async(IdList ids, std::shared_ptr<FolderPath> destination,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> mark_email_async(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                       std::shared_ptr<EmailFlags> flags_to_remove,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override {
    return mark_here(std::move(ids), std::move(flags_to_add), std::move(flags_to_remove),
                     std::move(cancellable));
  }
  // Replaces `id` after storing the new email, failing when that removal fails (the new one stays).
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> remove_email_async(IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Revokable>> move_email_async(
      IdList ids, std::shared_ptr<FolderPath> destination,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Revokable>> archive_email_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  int copy_calls = 0;
  // Creations wait for this gate when one is set (to hold a store in flight).
  std::shared_ptr<Nonblocking::Semaphore> create_gate;
  std::optional<Glib::Error> create_error;
  // The next this many removals fail.
  int removal_failures = 0;
  int removals = 0;
};

// A folder that can only mark.
class MarkOnlyFolder : public MemoryFolder, public FolderSupportMark {
 public:
  using MemoryFolder::MemoryFolder;
  Halcyra::Task<void> mark_email_async(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                       std::shared_ptr<EmailFlags> flags_to_remove,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override {
    return mark_here(std::move(ids), std::move(flags_to_add), std::move(flags_to_remove),
                     std::move(cancellable));
  }
};

// The api tests' account answers what these tests never reach (sending, full-text search).
class MemoryAccount : public Fixture::Account {
 public:
  explicit MemoryAccount(std::string name = "Other:ada@example.org");
  static std::shared_ptr<MemoryAccount> create(std::string name = "Other:ada@example.org") {
    return std::make_shared<MemoryAccount>(std::move(name));
  }

  template <class Kind = MailFolder>
  std::shared_ptr<Kind> add_folder(const std::string& name,
                                   SpecialFolderType type = SpecialFolderType::NONE) {
    auto folder = std::make_shared<Kind>(std::static_pointer_cast<MemoryAccount>(shared_from_this()),
                                         root_path()->get_child(name), type);
    folders_.push_back(folder);
    return folder;
  }
  std::shared_ptr<FolderPath> root_path() const { return root_; }

  // Stores a record (its number set when 0) and answers its number.
  int store(Message message);
  Message& message(int number) { return messages_.at(number); }
  bool has_message(int number) const { return messages_.count(number) != 0; }
  std::shared_ptr<TestId> id(int number) const;
  std::shared_ptr<Email> make_email(int number) const;
  std::shared_ptr<MemoryFolder> folder_by_path(const FolderPath& path) const;
  // Every folder holding the email.
  std::vector<std::shared_ptr<MemoryFolder>> folders_of(int number) const;

  bool is_open() const override { return true; }
  FolderList list_matching_folders(const std::shared_ptr<FolderPath>&) const override {
    return list_folders();
  }
  FolderList list_folders() const override { return {folders_.begin(), folders_.end()}; }
  Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(
      std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Folder>> get_required_special_folder_async(
      SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailPaths>> local_search_message_id_async(
      std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
      std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Email>> local_fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  using Mirel::Account::notify_email_appended;
  using Mirel::Account::notify_email_flags_changed;
  using Mirel::Account::notify_email_locally_complete;
  using Mirel::Account::notify_email_removed;

  // Fails every lookup once `containing_lookups` has passed `containing_error_after`.
  std::optional<Glib::Error> containing_error;
  int containing_error_after = 0;
  // Message-IDs whose local search fails.
  std::vector<std::string> failing_searches;
  // Paths whose folder object cannot be fetched.
  std::vector<std::shared_ptr<FolderPath>> unfetchable;
  int containing_lookups = 0;

 private:
  std::shared_ptr<FolderPath> root_;
  std::vector<std::shared_ptr<MemoryFolder>> folders_;
  std::map<int, Message> messages_;
  int next_number_ = 1;
};

// Engine errors for planting.
Glib::Error engine_error(int code, const std::string& message);

}  // namespace Mirel::AppTest
