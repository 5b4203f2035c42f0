/*
 * Journals a message, appends it on the server and merges a UID-only email into the store, with
 * member state marking how far it got. A held rfc822_ means the append is still owed, and
 * created_id_ carries the server's answer on to the merge. The journal id is zeroed once its entry
 * is settled, so that happens only once.
 */
#include "mail/engine/imap-engine/replay-ops/create-email.h"

#include <giomm/error.h>

#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

CreateEmail::CreateEmail(std::shared_ptr<MinimalFolder> engine, std::shared_ptr<RFC822::Message> rfc822,
                         std::shared_ptr<EmailFlags> flags, std::optional<Glib::DateTime> date_received,
                         Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("CreateEmail", OnError::RETRY),
      engine_(std::move(engine)),
      rfc822_(std::move(rfc822)),
      flags_(std::move(flags)),
      date_received_(std::move(date_received)),
      cancellable_(std::move(cancellable)) {}

Halcyra::Task<ReplayOperation::Status> CreateEmail::replay_local_async() {
  if (rfc822_ && !(cancellable_ && cancellable_->is_cancelled()))
    set_journal_id(co_await engine_->journal_message_async(rfc822_, flags_, date_received_));
  // forget_unsent() may run while the journal write above is suspended, when there is no id to
  // settle yet. It then leaves only forgotten_ behind, and this second call removes the entry just
  // written.
  if (forgotten_) forget_unsent();
  co_return Status::CONTINUE;
}

void CreateEmail::forget_unsent() {
  forgotten_ = true;
  // Once the remote half has begun the entry is left to it, as it may be needed to tell whether an
  // append got through.
  if (remote_started_ || get_journal_id() == 0) return;
  engine_->settle_journal_entry(get_journal_id(), nullptr);
  set_journal_id(0);
}

Halcyra::Task<ReplayOperation::Status> CreateEmail::replay_remote_async() {
  remote_started_ = true;
  if (cancellable_ && cancellable_->is_cancelled())
    throw Gio::Error(Gio::Error::CANCELLED, "CreateEmail op cancelled immediately");
  if (rfc822_) {
    auto remote = engine_->require_remote_folder();
    auto journal = get_journal_id() != 0 ? engine_->get_replay_journal() : nullptr;
    const auto* held = journal ? journal->find(get_journal_id()) : nullptr;
    std::optional<ReplayJournal::Entry> entry;
    // Copied because held points into the journal, which can change while the coroutine is
    // suspended.
    if (held) entry = *held;
    // A try before this one may have reached the server although its answer was lost with the
    // connection: then the message is not appended a second time.
    bool appended = false;
    if (entry && entry->attempted_from > 0) {
      auto bytes = rfc822_->get_network_buffer(false);
      appended = co_await MinimalFolder::was_appended_async(*entry, bytes, remote, cancellable_);
    }
    if (!appended) {
      // Noted before the request goes out: a connection lost during the append would otherwise
      // leave a retry no sign that it was tried.
      if (entry) MinimalFolder::note_append_attempt(*journal, *entry, *remote);
      created_id_ = co_await remote->create_email_async(rfc822_, flags_, date_received_);
    }
    rfc822_.reset();
    // The server has it: the journal must not send it again, whatever happens next.
    if (get_journal_id() != 0) {
      engine_->settle_journal_entry(get_journal_id(), nullptr);
      set_journal_id(0);
    }
  }
  if (cancellable_ && cancellable_->is_cancelled()) {
    // The email is on the server by now, so cancelling means removing it there, which takes the
    // UID the server reported.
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
    // Cleared only after the merge has succeeded: if that throws, a retry still has the UID to
    // merge. The identifier of the stored email then takes its place.
    created_id_.reset();
    for (auto& [email, is_new] : created) {
      created_id_ = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
      break;
    }
  }
  co_return Status::COMPLETED;
}

}  // namespace Mirel::ImapEngine
