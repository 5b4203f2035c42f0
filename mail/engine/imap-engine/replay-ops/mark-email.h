#pragma once
// Adds and removes flags of a folder's emails: in the local store and announced at once, then on the
// server; a failure for good writes the flags from before back.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>

#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class EmailFlags;
class EmailIdentifier;
}  // namespace Mirel

namespace Mirel::ImapEngine {

class MinimalFolder;

class MarkEmail : public SendReplayOperation {
 public:
  using Ids = std::vector<std::shared_ptr<Mirel::EmailIdentifier>>;
  MarkEmail(std::shared_ptr<MinimalFolder> engine, Ids to_mark, std::shared_ptr<EmailFlags> flags_to_add,
            std::shared_ptr<EmailFlags> flags_to_remove, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  void get_ids_with_pending_flags(IdList& ids) override;
  void apply_pending_flags(const ImapDB::EmailIdentifier& id, EmailFlags& flags) const override;
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override;
  std::string describe_state() const override;

 private:
  std::shared_ptr<MinimalFolder> engine_;
  Ids to_mark_;
  std::shared_ptr<EmailFlags> flags_to_add_;
  std::shared_ptr<EmailFlags> flags_to_remove_;
  // Only the emails the store holds; written by the local half, then only shrinking.
  std::optional<ImapDB::Folder::FlagsMap> flags_before_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
};

}  // namespace Mirel::ImapEngine
