#pragma once
// The engine's public face of one mail account: its folders and special folders, sending, search of
// its local store, and signals for every change of folders and messages. The account engine
// implements it; every signal goes through a protected virtual notify operation.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/property.h"
#include "common/task.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/api/search-query.h"
#include "mail/engine/api/special-folder-type.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel {

class Email;

// What an account reports to the client.
enum class AccountProblem {
  RECV_EMAIL_LOGIN_FAILED = 0,
  SEND_EMAIL_LOGIN_FAILED = 1,
  HOST_UNREACHABLE = 2,
  NETWORK_UNAVAILABLE = 3,
  DATABASE_FAILURE = 4,
  EMAIL_DELIVERY_FAILURE = 5,
  SAVE_SENT_MAIL_FAILED = 6,
};
// "recv-email-login-failed", ..., "save-sent-mail-failed".
std::string to_string(AccountProblem problem);

class Account : public BaseObject, public std::enable_shared_from_this<Account> {
 public:
  using FolderList = std::vector<std::shared_ptr<Folder>>;
  using IdList = Folder::IdList;
  using FlagMap = Folder::FlagMap;
  using PathList = std::vector<std::shared_ptr<FolderPath>>;
  // Identity keys: one entry per email object.
  using EmailPaths = std::multimap<std::shared_ptr<Email>, std::shared_ptr<FolderPath>>;
  using IdPaths = std::unordered_multimap<std::shared_ptr<EmailIdentifier>, std::shared_ptr<FolderPath>,
                                          EmailIdentifier::Hash, EmailIdentifier::Equal>;
  using FolderIdsSignal = sigc::signal<void(const std::shared_ptr<Folder>&, const IdList&)>;
  // None stands for an absent list.
  using FolderListsSignal =
      sigc::signal<void(const std::optional<FolderList>&, const std::optional<FolderList>&)>;

  virtual ~Account() = default;

  const std::shared_ptr<AccountInformation>& get_information() const { return information_.get(); }
  void set_information(std::shared_ptr<AccountInformation> information);
  const std::shared_ptr<ProgressMonitor>& get_search_upgrade_monitor() const {
    return search_upgrade_monitor_.get();
  }
  void set_search_upgrade_monitor(std::shared_ptr<ProgressMonitor> monitor);
  const std::shared_ptr<ProgressMonitor>& get_db_upgrade_monitor() const { return db_upgrade_monitor_.get(); }
  void set_db_upgrade_monitor(std::shared_ptr<ProgressMonitor> monitor);
  const std::shared_ptr<ProgressMonitor>& get_db_vacuum_monitor() const { return db_vacuum_monitor_.get(); }
  void set_db_vacuum_monitor(std::shared_ptr<ProgressMonitor> monitor);
  const std::shared_ptr<ProgressMonitor>& get_opening_monitor() const { return opening_monitor_.get(); }
  void set_opening_monitor(std::shared_ptr<ProgressMonitor> monitor);
  const std::shared_ptr<ProgressMonitor>& get_sending_monitor() const { return sending_monitor_.get(); }
  void set_sending_monitor(std::shared_ptr<ProgressMonitor> monitor);
  // Whether the client offers archiving rather than deleting.
  bool get_can_support_archive() const { return can_support_archive_.get(); }
  void set_can_support_archive(bool value);
  // Whether the account's IMAP server answered the last connection made to it: false from a
  // connection that could not be made until the next one logs in.
  bool get_is_server_reachable() const { return server_reachable_.get(); }
  // Changes made locally that the server has not confirmed yet (marks, removals, moves).
  int get_unconfirmed_change_count() const { return unconfirmed_changes_.get(); }
  // Whether mail the account keeps is still being downloaded into its store (a first run's download,
  // or a folder's new mail), so that what is searched locally is not all there yet.
  bool get_is_downloading() const { return downloading_.get(); }

  virtual Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual bool is_open() const = 0;
  // Rebuilds the account's local store.
  virtual Halcyra::Task<void> rebuild_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // The folders directly under `parent`, or at the top level for none.
  virtual FolderList list_matching_folders(const std::shared_ptr<FolderPath>& parent) const = 0;
  virtual FolderList list_folders() const = 0;
  virtual std::shared_ptr<ContactStore> get_contact_store() const = 0;
  virtual Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath> path,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(
      std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // The first folder of list_folders() of that type, or none; list_folders()' error is its own.
  virtual std::shared_ptr<Folder> get_special_folder(SpecialFolderType type) const;
  // Created when missing.
  virtual Halcyra::Task<std::shared_ptr<Folder>> get_required_special_folder_async(
      SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Queues the message for sending.
  virtual Halcyra::Task<void> send_email_async(std::shared_ptr<ComposedEmail> composed,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Messages with that Message-ID and the folders holding each. A null entry in `folder_blacklist`
  // stands for messages in no folder.
  virtual Halcyra::Task<std::optional<EmailPaths>> local_search_message_id_async(
      std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
      std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // Several Message-IDs, each searched as local_search_message_id_async would: every Message-ID that
  // found anything to its emails. Raises the first failure. The emails of `leave_out` (ones the caller
  // holds already) are in no answer. This one searches them one at a time; an account whose store
  // reads them all at once overrides it.
  using MessageIDEmailPaths = std::unordered_map<std::shared_ptr<RFC822::MessageID>, EmailPaths,
                                                 MessageData::DataHash, MessageData::DataEqual>;
  virtual Halcyra::Task<MessageIDEmailPaths> local_search_message_ids_async(
      std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields,
      bool partial_ok, std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}, IdList leave_out = {});
  virtual Halcyra::Task<std::shared_ptr<Email>> local_fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  // A query of the account's own kind.
  virtual std::shared_ptr<SearchQuery> open_search(const std::string& query,
                                                   SearchQueryStrategy strategy) = 0;
  virtual Halcyra::Task<std::optional<IdList>> local_search_async(
      std::shared_ptr<SearchQuery> query, int limit, int offset, std::optional<PathList> folder_blacklist,
      std::optional<IdList> search_ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      std::shared_ptr<SearchQuery> query, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;

  // The name given at construction ("Other:someone@example.org").
  virtual std::string to_string() const { return name_; }

  // Folders in path order, parents just before their children. Every folder is kept: folders whose
  // paths compare equal (distinct names that collate alike) are ordered by their names' bytes, and
  // those that are alike even so keep the order given.
  static FolderList sort_by_path(const FolderList& folders);

  sigc::signal<void()>& signal_opened() { return opened_; }
  sigc::signal<void()>& signal_closed() { return closed_; }
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&)>& signal_email_sent() { return email_sent_; }
  sigc::signal<void(AccountProblem, const std::optional<Glib::Error>&)>& signal_report_problem() {
    return report_problem_;
  }
  FolderListsSignal& signal_folders_available_unavailable() { return folders_available_unavailable_; }
  FolderListsSignal& signal_folders_added_removed() { return folders_added_removed_; }
  sigc::signal<void(const FolderList&)>& signal_folders_contents_altered() {
    return folders_contents_altered_;
  }
  FolderIdsSignal& signal_email_appended() { return email_appended_; }
  FolderIdsSignal& signal_email_inserted() { return email_inserted_; }
  FolderIdsSignal& signal_email_removed() { return email_removed_; }
  FolderIdsSignal& signal_email_locally_complete() { return email_locally_complete_; }
  FolderIdsSignal& signal_email_discovered() { return email_discovered_; }
  sigc::signal<void(const std::shared_ptr<Folder>&, const FlagMap&)>& signal_email_flags_changed() {
    return email_flags_changed_;
  }

  sigc::signal<void()>& signal_information_changed() { return information_.signal_changed(); }
  sigc::signal<void()>& signal_search_upgrade_monitor_changed() {
    return search_upgrade_monitor_.signal_changed();
  }
  sigc::signal<void()>& signal_db_upgrade_monitor_changed() { return db_upgrade_monitor_.signal_changed(); }
  sigc::signal<void()>& signal_db_vacuum_monitor_changed() { return db_vacuum_monitor_.signal_changed(); }
  sigc::signal<void()>& signal_opening_monitor_changed() { return opening_monitor_.signal_changed(); }
  sigc::signal<void()>& signal_sending_monitor_changed() { return sending_monitor_.signal_changed(); }
  sigc::signal<void()>& signal_can_support_archive_changed() { return can_support_archive_.signal_changed(); }
  sigc::signal<void()>& signal_is_server_reachable_changed() { return server_reachable_.signal_changed(); }
  sigc::signal<void()>& signal_is_downloading_changed() { return downloading_.signal_changed(); }
  sigc::signal<void()>& signal_unconfirmed_change_count_changed() {
    return unconfirmed_changes_.signal_changed();
  }

 protected:
  // `information` may not be null.
  Account(std::string name, std::shared_ptr<AccountInformation> information, bool can_support_archive);

  void set_is_server_reachable(bool reachable) { server_reachable_.set(reachable); }
  void set_unconfirmed_change_count(int count) { unconfirmed_changes_.set(count); }
  void set_is_downloading(bool downloading) {
    if (downloading != downloading_.get()) downloading_.set(downloading);
  }

  virtual void notify_folders_available_unavailable(const std::optional<FolderList>& available,
                                                    const std::optional<FolderList>& unavailable) {
    folders_available_unavailable_.emit(available, unavailable);
  }
  virtual void notify_folders_added_removed(const std::optional<FolderList>& added,
                                            const std::optional<FolderList>& removed) {
    folders_added_removed_.emit(added, removed);
  }
  virtual void notify_folders_contents_altered(const FolderList& altered) {
    folders_contents_altered_.emit(altered);
  }
  virtual void notify_email_appended(const std::shared_ptr<Folder>& folder, const IdList& ids) {
    email_appended_.emit(folder, ids);
  }
  virtual void notify_email_inserted(const std::shared_ptr<Folder>& folder, const IdList& ids) {
    email_inserted_.emit(folder, ids);
  }
  virtual void notify_email_removed(const std::shared_ptr<Folder>& folder, const IdList& ids) {
    email_removed_.emit(folder, ids);
  }
  virtual void notify_email_locally_complete(const std::shared_ptr<Folder>& folder, const IdList& ids) {
    email_locally_complete_.emit(folder, ids);
  }
  virtual void notify_email_discovered(const std::shared_ptr<Folder>& folder, const IdList& ids) {
    email_discovered_.emit(folder, ids);
  }
  virtual void notify_email_flags_changed(const std::shared_ptr<Folder>& folder, const FlagMap& flag_map) {
    email_flags_changed_.emit(folder, flag_map);
  }
  virtual void notify_opened() { opened_.emit(); }
  virtual void notify_closed() { closed_.emit(); }
  virtual void notify_email_sent(const std::shared_ptr<RFC822::Message>& message) {
    email_sent_.emit(message);
  }
  virtual void notify_report_problem(AccountProblem problem, const std::optional<Glib::Error>& error) {
    report_problem_.emit(problem, error);
  }

 private:
  const std::string name_;
  Halcyra::Property<std::shared_ptr<AccountInformation>> information_;
  Halcyra::Property<std::shared_ptr<ProgressMonitor>> search_upgrade_monitor_;
  Halcyra::Property<std::shared_ptr<ProgressMonitor>> db_upgrade_monitor_;
  Halcyra::Property<std::shared_ptr<ProgressMonitor>> db_vacuum_monitor_;
  Halcyra::Property<std::shared_ptr<ProgressMonitor>> opening_monitor_;
  Halcyra::Property<std::shared_ptr<ProgressMonitor>> sending_monitor_;
  Halcyra::Property<bool> can_support_archive_{false};
  Halcyra::Property<bool> server_reachable_{true};
  Halcyra::Property<int> unconfirmed_changes_{0};
  Halcyra::Property<bool> downloading_{false};

  sigc::signal<void()> opened_;
  sigc::signal<void()> closed_;
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&)> email_sent_;
  sigc::signal<void(AccountProblem, const std::optional<Glib::Error>&)> report_problem_;
  FolderListsSignal folders_available_unavailable_;
  FolderListsSignal folders_added_removed_;
  sigc::signal<void(const FolderList&)> folders_contents_altered_;
  FolderIdsSignal email_appended_;
  FolderIdsSignal email_inserted_;
  FolderIdsSignal email_removed_;
  FolderIdsSignal email_locally_complete_;
  FolderIdsSignal email_discovered_;
  sigc::signal<void(const std::shared_ptr<Folder>&, const FlagMap&)> email_flags_changed_;
};

}  // namespace Mirel
