#pragma once
// The operations that change a monitor's conversations, and the queue that runs them one after the
// other on the main loop. Waiting window fills are coalesced (an insert is never lost to a later
// fill); a terminating operation ends the loop without running.
#include <giomm/cancellable.h>

#include <memory>
#include <string>

#include "common/property.h"
#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/nonblocking/mailbox.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::App {

class ConversationMonitor;

class ConversationOperation : public BaseObject {
 public:
  // Never raises: the monitor handles and logs every failure of its work.
  virtual Halcyra::Task<void> execute_async() = 0;

 protected:
  // The monitor is followed weakly: the monitor owns the queue that owns the operation.
  explicit ConversationOperation(const std::shared_ptr<ConversationMonitor>& monitor) : monitor_(monitor) {}
  // The monitor, kept alive while the operation runs; none once it is gone.
  std::shared_ptr<ConversationMonitor> lock_monitor() const { return monitor_.lock(); }

 private:
  std::weak_ptr<ConversationMonitor> monitor_;
};

class AppendOperation : public ConversationOperation {
 public:
  AppendOperation(const std::shared_ptr<ConversationMonitor>& monitor, Folder::IdList appended_ids)
      : ConversationOperation(monitor), appended_ids_(std::move(appended_ids)) {}
  Halcyra::Task<void> execute_async() override;

 private:
  Folder::IdList appended_ids_;
};

class ExternalAppendOperation : public ConversationOperation {
 public:
  ExternalAppendOperation(const std::shared_ptr<ConversationMonitor>& monitor, std::shared_ptr<Folder> folder,
                          Folder::IdList appended_ids)
      : ConversationOperation(monitor), folder_(std::move(folder)), appended_ids_(std::move(appended_ids)) {}
  Halcyra::Task<void> execute_async() override;

 private:
  std::shared_ptr<Folder> folder_;
  Folder::IdList appended_ids_;
};

class FillWindowOperation : public ConversationOperation {
 public:
  FillWindowOperation(const std::shared_ptr<ConversationMonitor>& monitor, bool is_insert)
      : ConversationOperation(monitor), is_insert_(is_insert) {}
  Halcyra::Task<void> execute_async() override;

  bool get_is_insert() const { return is_insert_.get(); }
  void set_is_insert(bool is_insert) { is_insert_.set(is_insert); }
  sigc::signal<void()>& signal_is_insert_changed() { return is_insert_.signal_changed(); }

 private:
  Halcyra::Property<bool> is_insert_;
};

class LocalLoadOperation : public ConversationOperation {
 public:
  explicit LocalLoadOperation(const std::shared_ptr<ConversationMonitor>& monitor)
      : ConversationOperation(monitor) {}
  Halcyra::Task<void> execute_async() override;
};

class RemoveOperation : public ConversationOperation {
 public:
  RemoveOperation(const std::shared_ptr<ConversationMonitor>& monitor, Folder::IdList removed_ids)
      : ConversationOperation(monitor), removed_ids_(std::move(removed_ids)) {}
  Halcyra::Task<void> execute_async() override;

 private:
  Folder::IdList removed_ids_;
};

class ReseedOperation : public ConversationOperation {
 public:
  ReseedOperation(const std::shared_ptr<ConversationMonitor>& monitor, std::string why)
      : ConversationOperation(monitor), why_(std::move(why)) {}
  Halcyra::Task<void> execute_async() override;

 private:
  std::string why_;
};

// Ends the queue's loop; never executed.
class TerminateOperation : public ConversationOperation {
 public:
  TerminateOperation() : ConversationOperation(nullptr) {}
  Halcyra::Task<void> execute_async() override { co_return; }
};

class ConversationOperationQueue : public BaseObject,
                                   public std::enable_shared_from_this<ConversationOperationQueue> {
 public:
  ConversationOperationQueue() = default;
  static std::shared_ptr<ConversationOperationQueue> create() {
    return std::make_shared<ConversationOperationQueue>();
  }

  // Callable at any time; while no loop runs the operation waits for the next run.
  void add(std::shared_ptr<ConversationOperation> operation);
  // Drops every waiting operation; the running one goes on.
  void clear();
  // The processing loop; ends on a terminating operation.
  static Halcyra::Task<void> run_process_async(std::shared_ptr<ConversationOperationQueue> self);
  // Drops the waiting operations and completes once the loop has ended (at once when none runs). Any
  // number of stops may wait together; all of them end with the loop. Raises nothing.
  Halcyra::Task<void> stop_processing_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  bool get_is_processing() const { return is_processing_.get(); }
  sigc::signal<void()>& signal_is_processing_changed() { return is_processing_.signal_changed(); }
  const std::shared_ptr<SimpleProgressMonitor>& get_progress_monitor() const { return progress_monitor_; }
  // The waiting operations, in order.
  const std::deque<std::shared_ptr<ConversationOperation>>& get_queued() const { return mailbox_.get_all(); }

 private:
  Halcyra::Property<bool> is_processing_{false};
  std::shared_ptr<SimpleProgressMonitor> progress_monitor_ =
      SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  Nonblocking::Mailbox<std::shared_ptr<ConversationOperation>> mailbox_;
  // Passed when the loop ends and kept passed until the next run, so that a stop which begins
  // waiting after the end, or beside another stop, still sees it.
  Nonblocking::Semaphore processing_done_;
};

}  // namespace Mirel::App
