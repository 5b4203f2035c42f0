#pragma once
// A caller's close of the folder: runs in submission order, so the folder begins to close only after
// every operation scheduled before it has run its local half.
#include <giomm/cancellable.h>

#include <memory>

#include "mail/engine/imap-engine/replay-queue.h"

namespace Mirel::ImapEngine {

class UserClose : public ReplayOperation {
 public:
  UserClose(std::shared_ptr<ReplayQueue::Owner> owner, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Whether this close was the last and began the folder's full close; read after the wait.
  bool is_closing = false;

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>&) override {}
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override { return ""; }

 private:
  std::shared_ptr<ReplayQueue::Owner> owner_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
};

}  // namespace Mirel::ImapEngine
