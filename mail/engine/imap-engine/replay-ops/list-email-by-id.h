#pragma once
// A run of a folder's emails in UID order from an email (or either end), towards older or newer mail:
// what the store holds in full at once, the rest and what the server has next to it fetched.
#include "mail/engine/imap-engine/replay-ops/abstract-list-email.h"

namespace Mirel::ImapEngine {

class ListEmailByID : public AbstractListEmail {
 public:
  ListEmailByID(std::shared_ptr<MinimalFolder> owner, std::shared_ptr<ImapDB::EmailIdentifier> initial_id,
                int count, EmailField required_fields, FolderListFlags flags,
                Glib::RefPtr<Gio::Cancellable> cancellable = {});

  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  std::string describe_state() const override;

 private:
  std::shared_ptr<ImapDB::EmailIdentifier> initial_id_;
  int count_;
  int fulfilled_count_ = 0;
  std::shared_ptr<Imap::UID> initial_uid_;
};

// Any set of a folder's emails by their local identifiers.
class ListEmailBySparseID : public AbstractListEmail {
 public:
  ListEmailBySparseID(std::shared_ptr<MinimalFolder> owner, IdList ids, EmailField required_fields,
                      FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_ids(const IdList& ids) override;
  Halcyra::Task<Status> replay_local_async() override;
  std::string describe_state() const override;

 private:
  IdList ids_;
};

}  // namespace Mirel::ImapEngine
