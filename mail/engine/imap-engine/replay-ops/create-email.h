#pragma once
// Appends a new message (a draft, a sent copy) to the folder on the server and records it in the
// local store. The append happens at most once: a retried remote half goes on from the stored result.
// The local half puts the message in the account's replay journal first, so a message handed over
// while the server is away reaches it after a quit or a crash too.
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>

#include <memory>
#include <optional>

#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel {
class EmailFlags;
class EmailIdentifier;
namespace RFC822 {
class Message;
}
}  // namespace Mirel

namespace Mirel::ImapEngine {

class MinimalFolder;

class CreateEmail : public SendReplayOperation {
 public:
  CreateEmail(std::shared_ptr<MinimalFolder> engine, std::shared_ptr<RFC822::Message> rfc822,
              std::shared_ptr<EmailFlags> flags, std::optional<Glib::DateTime> date_received,
              Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The new email's identifier once created (with its local row once stored); none when the server
  // reported no UID.
  const std::shared_ptr<ImapDB::EmailIdentifier>& get_created_id() const { return created_id_; }

  // The caller gave up on the message before its append began: its journal entry goes, so it is not
  // sent later either.
  void forget_unsent();

  void notify_remote_removed_ids(const IdList&) override {}
  void get_ids_to_be_remote_removed(IdList&) override {}
  Halcyra::Task<Status> replay_local_async() override;
  Halcyra::Task<Status> replay_remote_async() override;
  Halcyra::Task<void> backout_local_async() override { co_return; }
  std::string describe_state() const override { return {}; }

 private:
  std::shared_ptr<MinimalFolder> engine_;
  std::shared_ptr<RFC822::Message> rfc822_;
  std::shared_ptr<EmailFlags> flags_;
  std::optional<Glib::DateTime> date_received_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::shared_ptr<ImapDB::EmailIdentifier> created_id_;
  bool remote_started_ = false;
  bool forgotten_ = false;
};

}  // namespace Mirel::ImapEngine
