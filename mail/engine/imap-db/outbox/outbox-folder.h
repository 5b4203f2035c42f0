#pragma once
// The account's outbox: a local folder over the table "SmtpOutboxTable" whose rows are the messages
// waiting to go out, and the sending loop (the postman) that delivers them one at a time over the
// account's one SMTP session, napping 4 s doubling to 64 s after a failure, saving a copy to Sent where
// the account asks for it and then deleting the row.
//
// The loop records a delivery in one row update right after the server's 250 (the row is marked sent
// when a Sent copy is to follow, else deleted), before logging out or anything else; the only window in
// which a crash can send a message twice is between that 250 and that update.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/task.h"
#include "mail/engine/api/abstract-local-folder.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/outbox/outbox-email-identifier.h"
#include "mail/engine/imap-db/outbox/outbox-folder-properties.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/nonblocking/mailbox.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "mail/engine/smtp/smtp-client-session.h"

namespace Mirel::Smtp {

class OutboxFolder : public AbstractLocalFolder, public FolderSupportRemove, public FolderSupportCreate {
 public:
  // One stored row as the loop and the listings carry it.
  struct OutboxRow {
    OutboxRow(int64_t id, int64_t ordering, bool sent, std::shared_ptr<const Memory::Buffer> message);
    int64_t id;
    int64_t ordering;
    bool sent;
    std::shared_ptr<const Memory::Buffer> message;
    std::shared_ptr<OutboxEmailIdentifier> outbox_id;
  };
  using RowRef = std::shared_ptr<OutboxRow>;
  using ProblemSignal = sigc::signal<void(AccountProblem, const Glib::Error&)>;

  static constexpr unsigned START_RETRY_DELAY_SEC = 4;
  static constexpr unsigned MAX_RETRY_DELAY_SEC = 64;

  // Stores the three, makes the SMTP session for the account's SMTP endpoint and starts the sending
  // loop, which keeps the folder alive until stop_postman() or until the database fails it.
  static std::shared_ptr<OutboxFolder> create(std::shared_ptr<ImapDB::Database> db,
                                              const std::shared_ptr<Account>& account,
                                              std::shared_ptr<ProgressMonitor> sending_monitor);
  ~OutboxFolder() override;

  // Ends the sending loop at its next wait (a nap, an empty queue or a conversation under way).
  void stop_postman();
  // stop_postman(), then completes once the loop has ended, so nothing of it still uses the database
  // (a row update it had begun runs to its end). Raises nothing.
  Halcyra::Task<void> stop_postman_async();
  bool is_postman_running() const { return postman_running_; }

  // Queues the message; fails only when nothing was stored.
  Halcyra::Task<std::shared_ptr<OutboxEmailIdentifier>> enqueue_email_async(
      std::shared_ptr<RFC822::Message> rfc822, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Needs open; queues the message. Flags, date and identifier are ignored.
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Needs open; foreign and unknown identifiers are skipped.
  Halcyra::Task<void> remove_email_async(IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> remove_single_email_async(std::shared_ptr<EmailIdentifier> id,
                                                Glib::RefPtr<Gio::Cancellable> cancellable = {});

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
  // Adds (identifier, outbox path) for every outbox identifier that names a row.
  Halcyra::Task<void> add_to_containing_folders_async(IdList ids, Account::IdPaths& map,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable = {});

  std::shared_ptr<Account> get_account() const override { return account_.lock(); }
  std::shared_ptr<FolderProperties> get_properties() const override { return properties_; }
  std::shared_ptr<FolderPath> get_path() const override { return path_; }
  SpecialFolderType get_special_folder_type() const override { return SpecialFolderType::OUTBOX; }
  const std::shared_ptr<Smtp::ClientSession>& get_smtp_session() const { return smtp_; }

  // The error is the loop's; a receiver that keeps it copies it.
  ProblemSignal& signal_report_problem() { return report_problem_; }
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&)>& signal_email_sent() { return email_sent_; }

 protected:
  OutboxFolder(std::shared_ptr<ImapDB::Database> db, const std::shared_ptr<Account>& account,
               std::shared_ptr<ProgressMonitor> sending_monitor);

  virtual void notify_report_problem(AccountProblem problem, const Glib::Error& error) {
    report_problem_.emit(problem, error);
  }
  virtual void notify_email_sent(const std::shared_ptr<RFC822::Message>& message) {
    email_sent_.emit(message);
  }

 private:
  static Halcyra::Task<void> do_postman_async(std::shared_ptr<OutboxFolder> self);
  Halcyra::Task<void> prime_async();
  // One SMTP conversation: login, send, record the delivery, logout.
  Halcyra::Task<void> send_email_async(std::shared_ptr<RFC822::Message> rfc822, RowRef row, bool save_sent);
  // Reports the failure by its kind; whether the loop is to nap.
  Halcyra::Task<bool> handle_send_failure_async(Glib::Error send_error,
                                                std::shared_ptr<AccountInformation> information);
  // The one row update after the server's 250; never raises.
  Halcyra::Task<void> record_delivery_async(RowRef row, bool save_sent);
  Halcyra::Task<void> save_sent_mail_async(std::shared_ptr<RFC822::Message> rfc822);
  Halcyra::Task<bool> is_unsent_async(int64_t ordering);
  Halcyra::Task<void> mark_email_as_sent_async(std::shared_ptr<OutboxEmailIdentifier> id);
  Halcyra::Task<bool> internal_remove_email_async(IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<int> get_email_count_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> nap_async();

  int64_t do_get_next_ordering(Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& cancellable);
  static int do_get_email_count(Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& cancellable);
  static bool do_remove_email(Db::Connection& cx, int64_t ordering,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable);
  static RowRef do_fetch_row_by_ordering(Db::Connection& cx, int64_t ordering,
                                         const Glib::RefPtr<Gio::Cancellable>& cancellable);
  static std::shared_ptr<Email> row_to_email(const OutboxRow& row);
  static std::shared_ptr<OutboxEmailIdentifier> outbox_id_of(const std::shared_ptr<EmailIdentifier>& id);

  std::shared_ptr<ImapDB::Database> db_;
  std::weak_ptr<Account> account_;
  std::shared_ptr<ProgressMonitor> sending_monitor_;
  std::shared_ptr<Smtp::ClientSession> smtp_;
  std::shared_ptr<Nonblocking::Mailbox<RowRef>> outbox_queue_ = Nonblocking::Mailbox<RowRef>::create();
  std::shared_ptr<OutboxFolderProperties> properties_ = OutboxFolderProperties::create(0, 0);
  std::shared_ptr<OutboxFolderRoot> path_ = OutboxFolderRoot::create();

  std::recursive_mutex ordering_lock_;
  int64_t next_ordering_ = 0;

  unsigned retry_delay_ = START_RETRY_DELAY_SEC;
  // Orderings delivered in this process: never sent again, even when recording the delivery failed.
  std::set<int64_t> delivered_;
  // Orderings of rows a recipient was refused for good, not tried again while the postman runs.
  std::set<int64_t> refused_;
  Glib::RefPtr<Gio::Cancellable> stop_ = Gio::Cancellable::create();
  bool postman_running_ = false;
  std::shared_ptr<Nonblocking::Semaphore> postman_ended_ = Nonblocking::Semaphore::create();

  ProblemSignal report_problem_;
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&)> email_sent_;
};

}  // namespace Mirel::Smtp
