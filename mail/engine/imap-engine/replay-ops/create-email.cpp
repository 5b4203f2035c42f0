#include "mail/engine/imap-engine/replay-ops/create-email.h"

#include <giomm/error.h>

#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

CreateEmail::CreateEmail(std::shared_ptr<MinimalFolder> engine, std::shared_ptr<RFC822::Message> rfc822,
                         std::shared_ptr<EmailFlags> flags, std::optional<Glib::DateTime> date_received,
                         Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("CreateEmail", only_remote(), OnError::RETRY),
      engine_(std::move(engine)),
      rfc822_(std::move(rfc822)),
      flags_(std::move(flags)),
      date_received_(std::move(date_received)),
      cancellable_(std::move(cancellable)) {}

Halcyra::Task<ReplayOperation::Status> CreateEmail::replay_remote_async() {
  if (cancellable_ && cancellable_->is_cancelled())
    throw Gio::Error(Gio::Error::CANCELLED, "CreateEmail op cancelled immediately");
  if (rfc822_) {
    auto remote = engine_->require_remote_folder();
    created_id_ = co_await remote->create_email_async(rfc822_, flags_, date_received_);
    rfc822_.reset();
  }
  if (cancellable_ && cancellable_->is_cancelled()) {
    if (created_id_ && created_id_->get_uid()) {
      auto remote = engine_->require_remote_folder();
      std::vector<std::shared_ptr<Imap::MessageSet>> sets{
          Imap::MessageSet::create_uid(*created_id_->get_uid())};
      co_await remote->remove_email_async(std::move(sets));
    }
    throw Gio::Error(Gio::Error::CANCELLED, "CreateEmail op cancelled after create");
  }
  if (created_id_ && created_id_->get_uid()) {
    std::vector<std::shared_ptr<Email>> emails{
        Email::create(ImapDB::EmailIdentifier::create_no_message_id(created_id_->get_uid()))};
    auto created =
        co_await engine_->get_local_folder()->create_or_merge_email_async(std::move(emails), cancellable_);
    created_id_.reset();
    for (auto& [email, is_new] : created) {
      created_id_ = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
      break;
    }
  }
  co_return Status::COMPLETED;
}

}  // namespace Mirel::ImapEngine
