/*
 * Answers a search by letting the server pick the emails and the local store supply what it
 * already has. The remote half runs the search, has the list reach down to the lowest hit, loads
 * the stored rows and then leaves the rest to the base class's remote half.
 */
#include "mail/engine/imap-engine/replay-ops/server-search-email.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

// Members are initialised in declaration order, so the text is made by calling the stored maker;
// the parameter of the same purpose has been moved from by then.
ServerSearchEmail::ServerSearchEmail(std::shared_ptr<MinimalFolder> owner, CriteriaMaker make_criteria,
                                     EmailField required_fields, Glib::RefPtr<Gio::Cancellable> cancellable)
    : AbstractListEmail("ServerSearchEmail", std::move(owner), required_fields,
                        FolderListFlags::OLDEST_TO_NEWEST, std::move(cancellable)),
      make_criteria_(std::move(make_criteria)),
      criteria_text_(make_criteria_()->to_string()) {
  // A retry runs the whole remote half again, including the search.
  set_on_remote_error(OnError::RETRY);
}

Halcyra::Task<ReplayOperation::Status> ServerSearchEmail::replay_remote_async() {
  auto remote = owner_->require_remote_folder();
  auto criteria = make_criteria_();
  auto hits = co_await remote->search_async(std::move(criteria), cancellable_);
  // Without hits the base class's remote half is skipped and the list ends here.
  if (!hits || hits->empty()) co_return Status::COMPLETED;
  auto local = owner_->get_local_folder();
  auto lowest = *hits->begin();
  if (!co_await local->get_id_async(lowest, ImapDB::Folder::ListFlags::NONE, cancellable_))
    co_await expand_vector_async(lowest, 1);
  // The hits' identifiers come from one lookup, in ascending UID order as the server gave them.
  ImapDB::Folder::IdList ids;
  std::vector<std::shared_ptr<Imap::UID>> hit_uids(hits->begin(), hits->end());
  if (auto found =
          co_await local->get_ids_async(std::move(hit_uids), ImapDB::Folder::ListFlags::NONE, cancellable_)) {
    ids.assign(found->begin(), found->end());
    // The comparison dereferences each UID, so an identifier without one must not get into this
    // list.
    std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
      return a->get_uid()->get_value() < b->get_uid()->get_value();
    });
  }
  if (!ids.empty()) {
    // PARTIAL_OK also lets in rows that lack some of the required fields.
    auto listed = co_await local->list_email_by_sparse_id_async(
        ids, required_fields_, ImapDB::Folder::ListFlags::PARTIAL_OK, cancellable_);
    take_local(listed);
  }
  co_return co_await AbstractListEmail::replay_remote_async();
}

std::string ServerSearchEmail::describe_state() const {
  return Halcyra::format("criteria=%s", criteria_text_.c_str());
}

}  // namespace Mirel::ImapEngine
