#pragma once
// What every listing of a folder's emails shares: the emails gathered so far, the field groups still
// missing per UID, the remote half that fetches exactly those groups in UID sets of at most 50 and
// stores them, and the vector expansion that finds UIDs on the server next to what the store holds.
#include <giomm/cancellable.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "mail/engine/api/email-field.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {
class Email;
}
namespace Mirel::Imap {
class UID;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class AbstractListEmail : public SendReplayOperation {
 public:
  // The result, read by the folder once the operation is ready.
  std::vector<std::shared_ptr<Email>> accumulator;

  void notify_remote_removed_ids(const IdList& ids) override;
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override;

 protected:
  AbstractListEmail(std::string name, std::shared_ptr<MinimalFolder> owner, EmailField required_fields,
                    FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable);

  void add_unfulfilled_fields(int64_t uid, EmailField fields);
  // Takes the stored emails that fulfil the required fields and records the groups the others lack.
  void take_local(const std::optional<std::vector<std::shared_ptr<Email>>>& listed);
  int get_unfulfilled_count() const { return int(unfulfilled_.size()); }
  bool has_flag(FolderListFlags flag) const { return is_any_set(flags_, flag); }
  bool oldest_to_newest() const { return has_flag(FolderListFlags::OLDEST_TO_NEWEST); }
  // Whether the store holds as many of the folder's emails as the server; unknown without a count.
  Halcyra::Task<Trillian> is_fully_expanded_async();
  // Records as unfulfilled (properties) the UIDs on the server next to the stored emails that the
  // store lacks, and returns them.
  Halcyra::Task<std::set<int64_t>> expand_vector_async(std::shared_ptr<Imap::UID> initial_uid, int count);

  std::shared_ptr<MinimalFolder> owner_;
  EmailField required_fields_;
  FolderListFlags flags_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;

 private:
  Halcyra::Task<int> remove_fulfilled_uids_async();
  Halcyra::Task<std::vector<std::shared_ptr<Email>>> fetch_batch_async(
      std::vector<std::shared_ptr<Imap::UID>> uids, EmailField fields, IdList& created);

  std::map<int64_t, EmailField> unfulfilled_;
};

}  // namespace Mirel::ImapEngine

namespace Mirel::ImapEngine {
// The folder's list flags the local store understands too (INCLUDING_ID, OLDEST_TO_NEWEST).
ImapDB::Folder::ListFlags to_local_list_flags(FolderListFlags flags);
}  // namespace Mirel::ImapEngine
