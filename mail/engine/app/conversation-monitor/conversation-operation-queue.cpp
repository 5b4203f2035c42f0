/*
 * Runs conversation changes one at a time: an operation forwards to a ConversationMonitor
 * coroutine, and a single loop takes the operations from the mailbox in turn. Adding a window fill
 * first revokes the fills still waiting. Stopping goes through the same mailbox, by a terminating
 * operation that the loop meets in its turn, and processing_done_ carries the end of the loop back
 * to the stops that wait for it.
 */
#include "mail/engine/app/conversation-monitor/conversation-operation-queue.h"

#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/common/logging.h"

namespace Mirel::App {

Halcyra::Task<void> AppendOperation::execute_async() {
  if (auto monitor = lock_monitor())
    co_await ConversationMonitor::append_emails_async(monitor, appended_ids_);
}

Halcyra::Task<void> ExternalAppendOperation::execute_async() {
  if (auto monitor = lock_monitor())
    co_await ConversationMonitor::external_append_emails_async(monitor, folder_, appended_ids_);
}

Halcyra::Task<void> FillWindowOperation::execute_async() {
  // The flag is read when the operation runs, so a set_is_insert() made while it waited still
  // counts.
  if (auto monitor = lock_monitor())
    co_await ConversationMonitor::fill_window_async(monitor, get_is_insert());
}

Halcyra::Task<void> LocalLoadOperation::execute_async() {
  if (auto monitor = lock_monitor()) co_await ConversationMonitor::local_load_async(monitor);
}

Halcyra::Task<void> RemoveOperation::execute_async() {
  if (auto monitor = lock_monitor()) co_await ConversationMonitor::remove_emails_async(monitor, removed_ids_);
}

Halcyra::Task<void> ReseedOperation::execute_async() {
  if (auto monitor = lock_monitor()) co_await ConversationMonitor::reseed_async(monitor, why_);
}

void ConversationOperationQueue::add(std::shared_ptr<ConversationOperation> operation) {
  // At most one fill waits, at the tail. If fill(insert) is queued and fill(no insert) arrives,
  // the first is revoked and the second is sent with insert set to true.
  if (auto fill = std::dynamic_pointer_cast<FillWindowOperation>(operation)) {
    auto revoked = mailbox_.revoke_matching([](const std::shared_ptr<ConversationOperation>& queued) {
      return dynamic_cast<FillWindowOperation*>(queued.get()) != nullptr;
    });
    if (!fill->get_is_insert())
      for (const auto& old : revoked)
        if (static_cast<FillWindowOperation&>(*old).get_is_insert()) {
          fill->set_is_insert(true);
          break;
        }
  }
  mailbox_.send(std::move(operation));
}

void ConversationOperationQueue::clear() { mailbox_.clear(); }

Halcyra::Task<void> ConversationOperationQueue::run_process_async(
    std::shared_ptr<ConversationOperationQueue> self) {
  // The semaphore is reset before is_processing_ turns true, so a stop that sees a running loop
  // cannot pass on the previous run's notification.
  self->processing_done_.reset();
  self->is_processing_.set(true);
  for (;;) {
    std::shared_ptr<ConversationOperation> operation;
    try {
      operation = co_await self->mailbox_.recv_async();
    } catch (const Glib::Error& error) {
      MIREL_LOG_DEBUG(LoggingFlag::NONE, "Error processing in conversation operation mailbox: %s",
                      error.what().c_str());
      break;
    }
    if (dynamic_cast<TerminateOperation*>(operation.get())) break;
    if (!self->progress_monitor_->get_is_in_progress()) self->progress_monitor_->notify_start();
    co_await operation->execute_async();
    // With three operations waiting, progress starts before the first and finishes after the
    // third.
    if (self->mailbox_.get_size() == 0) self->progress_monitor_->notify_finish();
  }
  self->is_processing_.set(false);
  self->processing_done_.blind_notify();
}

Halcyra::Task<void> ConversationOperationQueue::stop_processing_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  mailbox_.clear();
  // With no loop to receive it, a terminating operation would stay in the mailbox and end the next
  // run at once.
  if (!get_is_processing()) co_return;
  mailbox_.send(std::make_shared<TerminateOperation>());
  try {
    co_await processing_done_.wait_async(std::move(cancellable));
  } catch (const Glib::Error& error) {
    // A failed wait is only logged, so the stop can then complete while the loop is still busy.
    MIREL_LOG_DEBUG(LoggingFlag::NONE,
                    "Error waiting for conversation operation queue to finish processing: %s",
                    error.what().c_str());
  }
}

}  // namespace Mirel::App
