#pragma once
// Keeps the one current draft of a message being composed stored in the account's drafts folder.
// Versions are stored one at a time in the order given; a version overtaken while it waits is
// dropped; each stored version replaces the one before, and a discard removes the stored draft. An
// earlier version whose removal failed keeps its identity and is removed again at the next turn of
// the loop, so no orphaned drafts pile up on the server. A version that has waited a while for a
// server that is away gives way to a newer one, so the newest is what reaches the server.
//
// Each manager records its own drafts in the account's "drafts" file as it goes: the version it keeps,
// the versions it means gone, and the version it is storing. A manager that ended with the program
// (a crash, a kill) leaves its record, and remove_orphans_async() at the next start removes what it
// meant gone; the newest version of what the user wrote stays.
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "common/property.h"
#include "common/task.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/nonblocking/mailbox.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::App {

class DraftManager : public BaseObject, public std::enable_shared_from_this<DraftManager> {
 public:
  enum class DraftState { NOT_STORED = 0, STORING = 1, STORED = 2, ERROR = 3 };
  using SemaphorePtr = std::shared_ptr<Nonblocking::Semaphore>;
  using DraftSignal = sigc::signal<void(const std::shared_ptr<RFC822::Message>&)>;

  explicit DraftManager(std::shared_ptr<Account> account);
  static std::shared_ptr<DraftManager> create(std::shared_ptr<Account> account) {
    return std::make_shared<DraftManager>(std::move(account));
  }
  ~DraftManager() override;

  // Once in the manager's life. `initial_draft_id` names a draft already stored, which the first
  // version replaces.
  Halcyra::Task<void> open_async(std::shared_ptr<EmailIdentifier> initial_draft_id,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Queues the version; the semaphore passes once the loop has handled it (none when dropped at once).
  // Engine error NOT_OPEN when not open.
  SemaphorePtr update(std::shared_ptr<RFC822::Message> draft, std::shared_ptr<EmailFlags> flags = nullptr,
                      std::optional<Glib::DateTime> date_received = std::nullopt);
  // Queues the removal of the stored draft.
  SemaphorePtr discard();
  // Finishes what is queued, then closes the drafts folder. With the folder's server side away it does
  // not wait for the server: what is still on its way stays in the account's journal (and on record
  // here), and reaches the server at a later start.
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Removes from the account's drafts folder the drafts that managers of an earlier run meant gone
  // (versions a newer one replaced, drafts discarded or sent) and never removed, once the folder's
  // server side is up. The drafts a manager of this run holds, and drafts no manager recorded, are
  // never touched. A version an earlier run was storing is looked for among the server's drafts once
  // the folder is open, and for `arrival_wait_msec` more while it may still be on its way; the version
  // it replaces is removed only once it is found. Raises nothing (failures are logged; what is left is
  // tried at the next start).
  static Halcyra::Task<void> remove_orphans_async(std::shared_ptr<Account> account,
                                                  unsigned arrival_wait_msec = 30000);

  bool get_is_open() const { return is_open_.get(); }
  DraftState get_draft_state() const { return draft_state_.get(); }
  const std::shared_ptr<EmailIdentifier>& get_current_draft_id() const { return current_draft_id_.get(); }
  int get_versions_saved() const { return versions_saved_.get(); }
  int get_versions_dropped() const { return versions_dropped_.get(); }
  bool get_discard_on_close() const { return discard_on_close_.get(); }
  // How long a version may wait for a drafts folder whose server side is not up before a newer one
  // takes its place (3 s).
  unsigned get_supersede_after_msec() const { return supersede_after_msec_; }
  void set_supersede_after_msec(unsigned msec) { supersede_after_msec_ = msec; }
  // How long a close waits for work that waits for a drafts folder whose server side is not up (1 s).
  unsigned get_away_wait_msec() const { return away_wait_msec_; }
  void set_away_wait_msec(unsigned msec) { away_wait_msec_ = msec; }
  void set_discard_on_close(bool discard) { discard_on_close_.set(discard); }
  // Earlier versions still to be removed from the server.
  const Folder::IdList& get_pending_removals() const { return pending_removals_; }
  // "<account> DraftManager".
  std::string to_string() const;

  DraftSignal& signal_stored() { return stored_; }
  sigc::signal<void()>& signal_discarded() { return discarded_; }
  DraftSignal& signal_dropped() { return dropped_; }
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&, const Glib::Error&)>& signal_draft_failed() {
    return draft_failed_;
  }
  sigc::signal<void(const Glib::Error&)>& signal_fatal() { return fatal_; }
  sigc::signal<void()>& signal_draft_state_changed() { return draft_state_.signal_changed(); }
  sigc::signal<void()>& signal_current_draft_id_changed() { return current_draft_id_.signal_changed(); }

 protected:
  virtual void notify_stored(const std::shared_ptr<RFC822::Message>& draft);
  virtual void notify_discarded();
  virtual void notify_draft_failed(const std::shared_ptr<RFC822::Message>& draft, const Glib::Error& error);
  virtual void notify_fatal(const Glib::Error& error);

 private:
  enum class OperationType { PUSH = 0, CLOSE = 1 };
  struct Operation {
    OperationType op_type;
    std::shared_ptr<RFC822::Message> draft;
    std::shared_ptr<EmailFlags> flags;
    std::optional<Glib::DateTime> date_received;
    SemaphorePtr semaphore;
  };
  using OperationPtr = std::shared_ptr<Operation>;

  SemaphorePtr submit_push(std::shared_ptr<RFC822::Message> draft, std::shared_ptr<EmailFlags> flags,
                           std::optional<Glib::DateTime> date_received);
  void check_open() const;
  static Halcyra::Task<void> operation_loop_async(std::shared_ptr<DraftManager> self);
  Halcyra::Task<bool> operation_loop_iteration_async(const Operation& operation);
  // True when nothing is left to remove.
  Halcyra::Task<bool> remove_pending_async();
  void on_folder_closed(FolderCloseReason reason);
  // The manager's part of the account's drafts record, written as it stands now (gone when it holds
  // nothing).
  void save_record();
  std::string record_path() const;

  Halcyra::Property<bool> is_open_{false};
  Halcyra::Property<DraftState> draft_state_{DraftState::NOT_STORED};
  Halcyra::Property<std::shared_ptr<EmailIdentifier>> current_draft_id_;
  Halcyra::Property<int> versions_saved_{0};
  Halcyra::Property<int> versions_dropped_{0};
  Halcyra::Property<bool> discard_on_close_{false};
  std::shared_ptr<Account> account_;
  std::shared_ptr<Folder> drafts_folder_;
  FolderSupportCreate* create_support_ = nullptr;
  FolderSupportRemove* remove_support_ = nullptr;
  Nonblocking::Mailbox<OperationPtr> mailbox_;
  bool was_opened_ = false;
  std::optional<Glib::Error> fatal_err_;
  Folder::IdList pending_removals_;
  Halcyra::ScopedConnection folder_closed_;
  // This manager's group in the drafts record.
  std::string session_;
  // A discard was asked for and the stored draft is not removed yet.
  bool discard_requested_ = false;
  // The version being stored: its date and subject, by which a later start recognises it on the
  // server when the manager learnt nothing more.
  std::shared_ptr<RFC822::Message> storing_;
  // The version being stored was sent or discarded meanwhile: it goes too, once it is on the server.
  bool storing_discarded_ = false;
  // Cancels the version being stored when it waits for a server that is away and a newer one comes.
  Glib::RefPtr<Gio::Cancellable> storing_cancellable_;
  int64_t storing_since_ = 0;
  unsigned supersede_after_msec_ = 3000;
  unsigned away_wait_msec_ = 1000;

  DraftSignal stored_;
  sigc::signal<void()> discarded_;
  DraftSignal dropped_;
  sigc::signal<void(const std::shared_ptr<RFC822::Message>&, const Glib::Error&)> draft_failed_;
  sigc::signal<void(const Glib::Error&)> fatal_;
};

// "not-stored", "storing", "stored", "error".
std::string to_string(DraftManager::DraftState state);

}  // namespace Mirel::App
