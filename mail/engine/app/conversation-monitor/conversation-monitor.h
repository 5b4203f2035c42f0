#pragma once
// Keeps the conversations of one folder up to date for the client: opens the folder, loads a window
// of its newest emails (at least min-window-count conversations when the folder holds that many),
// threads them with the related emails the account stores in other folders, and then follows the
// folder and the account. Every change of the conversation set runs as one operation of the queue;
// the client learns of all of it through the signals.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "common/property.h"
#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation-operation-queue.h"
#include "mail/engine/app/conversation-monitor/conversation-set.h"

namespace Mirel::App {

class ConversationMonitor : public BaseObject, public std::enable_shared_from_this<ConversationMonitor> {
 public:
  using ConversationList = ConversationSet::ConversationList;
  using EmailList = Conversation::EmailList;
  using IdList = Folder::IdList;
  using ConversationSignal = sigc::signal<void(const std::shared_ptr<Conversation>&)>;
  using ConversationEmailsSignal = sigc::signal<void(const std::shared_ptr<Conversation>&, const EmailList&)>;
  using ConversationEmailSignal =
      sigc::signal<void(const std::shared_ptr<Conversation>&, const std::shared_ptr<Email>&)>;

  // Date, references and flags are always among the required fields.
  static constexpr EmailField ALWAYS_REQUIRED = EmailField::DATE | EmailField::REFERENCES | EmailField::FLAGS;
  // The reseed's count: every email up to the newest.
  static constexpr int RESEED_ALL = 2147483647;

  ConversationMonitor(std::shared_ptr<Folder> folder, FolderOpenFlags open_flags, EmailField required_fields,
                      int min_window_count);
  static std::shared_ptr<ConversationMonitor> create(std::shared_ptr<Folder> folder,
                                                     FolderOpenFlags open_flags, EmailField required_fields,
                                                     int min_window_count) {
    return std::make_shared<ConversationMonitor>(std::move(folder), open_flags, required_fields,
                                                 min_window_count);
  }
  ~ConversationMonitor() override;

  const std::shared_ptr<Folder>& get_folder() const { return folder_; }
  bool get_is_monitoring() const { return is_monitoring_.get(); }
  int get_min_window_count() const { return min_window_count_.get(); }
  // Queues a fill, monitoring or not (the fill does nothing while not).
  void set_min_window_count(int count);
  const std::shared_ptr<SimpleProgressMonitor>& get_progress_monitor() const {
    return operation_queue_->get_progress_monitor();
  }
  EmailField get_required_fields() const { return required_fields_; }
  const std::shared_ptr<ConversationOperationQueue>& get_operation_queue() const { return operation_queue_; }
  const std::shared_ptr<ConversationSet>& get_conversation_set() const { return conversations_; }

  int get_conversation_count() const { return conversations_->get_size(); }
  const ConversationList& get_conversations() const { return conversations_->get_conversations(); }
  std::shared_ptr<Conversation> get_conversation_for_email(const std::shared_ptr<EmailIdentifier>& id) const {
    return conversations_->get_by_email_identifier(id);
  }

  // Whether a queued fill is still to grow a window that holds fewer conversations than asked for.
  bool get_is_filling() const;

  // False when already monitoring; raises the folder's open error.
  Halcyra::Task<bool> start_monitoring_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // False when not monitoring (also for a stop that another stop overtook), else the folder close's
  // answer; raises the close's error.
  Halcyra::Task<bool> stop_monitoring_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The work of the queued operations; none raises.
  static Halcyra::Task<void> local_load_async(std::shared_ptr<ConversationMonitor> self);
  static Halcyra::Task<void> reseed_async(std::shared_ptr<ConversationMonitor> self, std::string why);
  static Halcyra::Task<void> fill_window_async(std::shared_ptr<ConversationMonitor> self, bool is_insert);
  static Halcyra::Task<void> append_emails_async(std::shared_ptr<ConversationMonitor> self, IdList ids);
  static Halcyra::Task<void> remove_emails_async(std::shared_ptr<ConversationMonitor> self, IdList ids);
  static Halcyra::Task<void> external_append_emails_async(std::shared_ptr<ConversationMonitor> self,
                                                          std::shared_ptr<Folder> folder, IdList ids);

  sigc::signal<void()>& signal_monitoring_started() { return monitoring_started_; }
  sigc::signal<void()>& signal_monitoring_stopped() { return monitoring_stopped_; }
  sigc::signal<void()>& signal_scan_started() { return scan_started_; }
  sigc::signal<void(const Glib::Error&)>& signal_scan_error() { return scan_error_; }
  sigc::signal<void()>& signal_scan_completed() { return scan_completed_; }
  sigc::signal<void()>& signal_seed_completed() { return seed_completed_; }
  sigc::signal<void(const ConversationList&)>& signal_conversations_added() { return conversations_added_; }
  ConversationSignal& signal_conversation_removed() { return conversation_removed_; }
  ConversationEmailsSignal& signal_conversation_appended() { return conversation_appended_; }
  ConversationEmailsSignal& signal_conversation_trimmed() { return conversation_trimmed_; }
  ConversationEmailSignal& signal_email_flags_changed() { return email_flags_changed_; }
  sigc::signal<void()>& signal_is_monitoring_changed() { return is_monitoring_.signal_changed(); }
  sigc::signal<void()>& signal_min_window_count_changed() { return min_window_count_.signal_changed(); }

 protected:
  virtual void notify_monitoring_started();
  virtual void notify_monitoring_stopped();
  virtual void notify_scan_started();
  virtual void notify_scan_error(const Glib::Error& error);
  virtual void notify_scan_completed();
  virtual void notify_seed_completed();
  virtual void notify_conversations_added(const ConversationList& conversations);
  virtual void notify_conversation_removed(const std::shared_ptr<Conversation>& conversation);
  virtual void notify_conversation_appended(const std::shared_ptr<Conversation>& conversation,
                                            const EmailList& emails);
  virtual void notify_conversation_trimmed(const std::shared_ptr<Conversation>& conversation,
                                           const EmailList& emails);
  virtual void notify_email_flags_changed(const std::shared_ptr<Conversation>& conversation,
                                          const std::shared_ptr<Email>& email);

 private:
  // One threading job: every email taken in, once each, in the order taken. A job may add to the set
  // in steps (the local load's); what they did is announced once, at its end.
  struct ProcessJob {
    explicit ProcessJob(bool inside_scan) : inside_scan(inside_scan) {}
    Email::Map emails;
    EmailList order;
    bool inside_scan;
    size_t added = 0;  // of `order`, the emails given to the set so far
    ConversationSet::AddResult result;
  };

  void connect_handlers();
  void on_folder_email_appended(const IdList& ids);
  void on_folder_email_inserted(const IdList& ids);
  void on_folder_email_removed(const IdList& ids);
  void on_folder_opened(FolderOpenState state, int count);
  void on_account_email_flags_changed(const std::shared_ptr<Folder>& folder, const Folder::FlagMap& flags);
  void on_account_email_locally_complete(const std::shared_ptr<Folder>& folder, const IdList& ids);

  Halcyra::Task<std::shared_ptr<EmailIdentifier>> get_lowest_email_id_async();
  // Raises the listing's error.
  static Halcyra::Task<void> load_by_id_async(std::shared_ptr<ConversationMonitor> self,
                                              std::shared_ptr<EmailIdentifier> initial_id, int count,
                                              FolderListFlags flags,
                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> load_by_sparse_id_async(std::shared_ptr<ConversationMonitor> self, IdList ids,
                                                     FolderListFlags flags,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable);
  void list_error(const Glib::Error& error);

  // Threading: gathers the emails connected to `emails` in the account's store, then adds them all.
  static Halcyra::Task<void> process_email_async(std::shared_ptr<ConversationMonitor> self,
                                                 std::optional<EmailList> emails,
                                                 std::shared_ptr<ProcessJob> job);
  static Halcyra::Task<void> expand_conversations_async(std::shared_ptr<ConversationMonitor> self,
                                                        Email::MessageIDSet needed,
                                                        std::shared_ptr<ProcessJob> job);
  static Halcyra::Task<void> process_email_complete_async(std::shared_ptr<ConversationMonitor> self,
                                                          std::shared_ptr<ProcessJob> job);
  // The parts of the threading: take `emails` in and gather what connects to them; add what the job
  // took in since its last step to the set; announce the job's outcome.
  static Halcyra::Task<void> take_in_async(std::shared_ptr<ConversationMonitor> self, const EmailList& emails,
                                           std::shared_ptr<ProcessJob> job);
  // The emails new to the job, into it; answers the Message-IDs they name.
  Email::MessageIDSet take_in(const EmailList& emails, ProcessJob& job);
  // take_in_async() and add_to_set_async() as one, the set taking `emails` while the search runs.
  static Halcyra::Task<void> take_in_and_add_async(std::shared_ptr<ConversationMonitor> self,
                                                   const EmailList& emails, std::shared_ptr<ProcessJob> job);
  static Halcyra::Task<void> gather_async(std::shared_ptr<ConversationMonitor> self,
                                          Email::MessageIDSet needed, std::shared_ptr<ProcessJob> job);
  static Halcyra::Task<void> add_to_set_async(std::shared_ptr<ConversationMonitor> self,
                                              std::shared_ptr<ProcessJob> job);
  // The job's emails not yet given to the set, up to `end` of its order: `result` is left empty when
  // the set fails them.
  static Halcyra::Task<void> add_range_async(std::shared_ptr<ConversationMonitor> self,
                                             std::shared_ptr<ProcessJob> job, size_t end,
                                             std::optional<ConversationSet::AddResult>& result);
  // What `step` did, after what `total` did, as the job announces it.
  static void join_results(ConversationSet::AddResult& total, ConversationSet::AddResult step,
                           bool one_batch);
  void announce(ProcessJob& job);
  // The local load's listing: raises the first step's error.
  static Halcyra::Task<void> load_local_window_async(std::shared_ptr<ConversationMonitor> self);
  static Halcyra::Task<void> external_load_by_sparse_id_async(std::shared_ptr<ConversationMonitor> self,
                                                              std::shared_ptr<Folder> folder, IdList ids,
                                                              FolderListFlags flags,
                                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<Account::PathList> get_search_blacklist_async();

  std::shared_ptr<Folder> folder_;
  Halcyra::Property<bool> is_monitoring_{false};
  std::shared_ptr<ConversationSet> conversations_ = ConversationSet::create();
  EmailField required_fields_;
  FolderOpenFlags open_flags_;
  Glib::RefPtr<Gio::Cancellable> monitoring_cancellable_;
  bool seed_notified_ = false;
  Halcyra::Property<int> min_window_count_;
  std::shared_ptr<ConversationOperationQueue> operation_queue_ = ConversationOperationQueue::create();
  Halcyra::Connections handlers_;

  sigc::signal<void()> monitoring_started_;
  sigc::signal<void()> monitoring_stopped_;
  sigc::signal<void()> scan_started_;
  sigc::signal<void(const Glib::Error&)> scan_error_;
  sigc::signal<void()> scan_completed_;
  sigc::signal<void()> seed_completed_;
  sigc::signal<void(const ConversationList&)> conversations_added_;
  ConversationSignal conversation_removed_;
  ConversationEmailsSignal conversation_appended_;
  ConversationEmailsSignal conversation_trimmed_;
  ConversationEmailSignal email_flags_changed_;
};

}  // namespace Mirel::App
