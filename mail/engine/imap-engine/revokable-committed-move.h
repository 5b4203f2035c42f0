#pragma once
// A move already on the server. Undone, the copies are copied back from the destination and removed
// there, through a folder connection of its own outside any replay queue.
#include <memory>
#include <vector>

#include "mail/engine/api/revokable.h"

namespace Mirel {
class FolderPath;
}
namespace Mirel::Imap {
class UID;
}

namespace Mirel::ImapEngine {

class GenericAccount;

class RevokableCommittedMove : public Revokable {
 public:
  RevokableCommittedMove(std::shared_ptr<GenericAccount> account, std::shared_ptr<FolderPath> source,
                         std::shared_ptr<FolderPath> destination,
                         std::vector<std::shared_ptr<Imap::UID>> destination_uids);

  const std::vector<std::shared_ptr<Imap::UID>>& get_destination_uids() const { return destination_uids_; }

 protected:
  Halcyra::Task<void> internal_revoke_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<void> internal_commit_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;

 private:
  std::weak_ptr<GenericAccount> account_;
  std::shared_ptr<FolderPath> source_;
  std::shared_ptr<FolderPath> destination_;
  std::vector<std::shared_ptr<Imap::UID>> destination_uids_;
};

}  // namespace Mirel::ImapEngine
