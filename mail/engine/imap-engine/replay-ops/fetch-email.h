#pragma once
// One email of a folder with the field groups a caller needs: from the local store when it holds them
// all, else exactly the missing groups fetched from the server by UID, stored, and the email read back.
#include <giomm/cancellable.h>

#include <memory>

#include "mail/engine/api/email-field.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class Email;
}
namespace Mirel::Imap {
class UID;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class FetchEmail : public SendReplayOperation {
 public:
  FetchEmail(std::shared_ptr<MinimalFolder> engine, std::shared_ptr<ImapDB::EmailIdentifier> id,
             EmailField required_fields, FolderListFlags flags,
             Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The result; none until found.
  std::shared_ptr<Email> email;

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 private:
  Halcyra::Task<void> find_uid_async();

  std::shared_ptr<MinimalFolder> engine_;
  std::shared_ptr<ImapDB::EmailIdentifier> id_;
  EmailField required_fields_;
  EmailField remaining_fields_;
  FolderListFlags flags_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::shared_ptr<Imap::UID> uid_;
  bool remote_removed_ = false;
};

}  // namespace Mirel::ImapEngine
