#pragma once
// The folder's server connection went away: closes the folder's server side (and the folder, when
// nobody holds it open) once every operation scheduled before has run its local half.
#include <giomm/cancellable.h>

#include <memory>

#include "mail/engine/imap-engine/replay-queue.h"
#include "mail/engine/imap/transport/client-session.h"

namespace Mirel::ImapEngine {

class ReplayDisconnect : public ReplayOperation {
 public:
  using Reason = Imap::ClientSession::DisconnectReason;
  ReplayDisconnect(std::shared_ptr<ReplayQueue::Owner> owner, Reason reason, bool flush_pending,
                   Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_position(const std::shared_ptr<Imap::SequenceNumber>&) override {}
  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  // Starts the folder's close from the idle queue, so this operation is ready (and the loop has moved
  // on) before the close replaces the very queue running it.
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override { co_return Status::CONTINUE; }
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  std::shared_ptr<ReplayQueue::Owner> owner_;
  Reason reason_;
  bool flush_pending_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
};

}  // namespace Mirel::ImapEngine
