#pragma once
// Picks up flag changes made on the server by polling: while its folder is open both locally and on
// the server, walks the folder's locally held messages in batches, asks the server for the same
// messages' flags and reports those that differ. One pass right after a full open, the next one
// interval later, then one interval after the end of each pass, so a slow server stretches the period
// instead of piling passes up.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <memory>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/scheduler.h"

namespace Mirel::ImapEngine {

class EmailFlagWatcher : public BaseObject, public std::enable_shared_from_this<EmailFlagWatcher> {
 public:
  static constexpr int DEFAULT_SECONDS = 180;
  static constexpr int BATCH_SIZE = 100;

  // Follows the folder's "opened" and "closed" for its own lifetime; `seconds` must be at least 1.
  static std::shared_ptr<EmailFlagWatcher> create(const std::shared_ptr<Folder>& folder, int seconds);
  ~EmailFlagWatcher() override;

  // For each changed message, its flags as the server has them now.
  sigc::signal<void(const Folder::FlagMap&)>& signal_email_flags_changed() { return email_flags_changed_; }

  EmailFlagWatcher(const std::shared_ptr<Folder>& folder, int seconds);

  // The polling interval; a change holds for the passes scheduled from then on. At least 1.
  int get_seconds() const { return seconds_; }
  void set_seconds(int seconds);
  // The passes ended so far, whatever their outcome.
  unsigned get_passes() const { return passes_; }

 protected:
  virtual void notify_email_flags_changed(const Folder::FlagMap& changed) {
    email_flags_changed_.emit(changed);
  }

 private:
  void on_opened(FolderOpenState state);
  void on_opened_update_flags();
  void on_flag_watch();
  void on_closed(FolderCloseReason reason);
  void start_pass();
  void schedule_interval();
  static Halcyra::Task<void> flag_watch_async(std::shared_ptr<EmailFlagWatcher> self);
  Halcyra::Task<void> do_flag_watch_async(std::shared_ptr<Folder> folder,
                                          Glib::RefPtr<Gio::Cancellable> cancellable);
  std::string folder_text() const;

  std::weak_ptr<Folder> folder_;
  int seconds_;
  std::shared_ptr<Scheduler::Scheduled> watch_;
  bool in_flag_watch_ = false;
  unsigned passes_ = 0;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  sigc::signal<void(const Folder::FlagMap&)> email_flags_changed_;
  Halcyra::Connections connections_;
};

}  // namespace Mirel::ImapEngine
