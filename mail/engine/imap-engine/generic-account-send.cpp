// The generic account's sending: a composed email becomes a message queued in the account's outbox,
// whose own loop delivers it; the outbox's problems and deliveries are the account's.

#include "common/log.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/imap-db/outbox/outbox-folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::ImapEngine {

void GenericAccount::open_outbox() {
  // An outbox already open is kept, so its signals are not connected twice.
  if (outbox_) return;
  auto self = std::static_pointer_cast<GenericAccount>(shared_from_this());
  outbox_ = Smtp::OutboxFolder::create(local_->get_db(), self, local_->get_sending_monitor());
  // The handlers hold the account weakly: the account owns the outbox, and a strong pointer in the
  // outbox's signals would close a cycle that keeps both alive.
  std::weak_ptr<GenericAccount> weak = self;
  outbox_connections_ +=
      outbox_->signal_report_problem().connect([weak](AccountProblem problem, const Glib::Error& e) {
        if (auto account = weak.lock()) account->notify_report_problem(problem, e);
      });
  outbox_connections_ +=
      outbox_->signal_email_sent().connect([weak](const std::shared_ptr<RFC822::Message>& m) {
        if (auto account = weak.lock()) account->notify_email_sent(m);
      });
  // Like the search folder, the outbox is listed as local only so that a refresh does not delete
  // it for being absent from the server.
  local_only_folders_[outbox_->get_path()] = outbox_;
}

Halcyra::Task<void> GenericAccount::close_outbox_async() {
  if (!outbox_) co_return;
  // The account lets go of the outbox, its signals and its path before the wait below, so a caller
  // running meanwhile finds no outbox that is being stopped, and nothing it signals while stopping
  // is passed on.
  auto outbox = std::move(outbox_);
  outbox_.reset();
  outbox_connections_.clear();
  local_only_folders_.erase(outbox->get_path());
  co_await outbox->stop_postman_async();
}

Halcyra::Task<void> GenericAccount::send_email_async(std::shared_ptr<ComposedEmail> composed,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  auto hold = shared_from_this();
  // Building the message may suspend, and close_outbox_async may clear the member meanwhile; this
  // copy keeps the outbox alive.
  auto outbox = outbox_;
  std::optional<std::string> message_id(get_information()->generate_message_id());
  std::shared_ptr<const RFC822::ComposedMessage> email = composed;
  auto message = co_await RFC822::Message::create_from_composed_email_async(email, message_id, cancellable);
  co_await outbox->enqueue_email_async(message, cancellable);
}

}  // namespace Mirel::ImapEngine
