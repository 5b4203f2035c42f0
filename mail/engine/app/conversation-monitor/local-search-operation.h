#pragma once
// One search of the account's local store for the emails whose Message-ID or In-Reply-To is one
// Message-ID, run as a member of a batch. Emails lacking a required field are left out.
#include <optional>

#include "mail/engine/api/account.h"
#include "mail/engine/nonblocking/batch-operation.h"

namespace Mirel::App {

class LocalSearchOperation : public Nonblocking::BatchOperation {
 public:
  LocalSearchOperation(std::shared_ptr<Account> account, std::shared_ptr<RFC822::MessageID> message_id,
                       EmailField required_fields, Account::PathList blacklist,
                       std::shared_ptr<EmailFlags> flag_blacklist)
      : account(std::move(account)),
        message_id(std::move(message_id)),
        required_fields(required_fields),
        blacklist(std::move(blacklist)),
        flag_blacklist(std::move(flag_blacklist)) {}

  // The batch's cancellable is not passed on: a search that began is seen through.
  Halcyra::Task<std::shared_ptr<BaseObject>> execute_async(Glib::RefPtr<Gio::Cancellable>) override {
    std::optional<Account::PathList> folders = blacklist;
    emails = co_await account->local_search_message_id_async(message_id, required_fields, false, folders,
                                                             flag_blacklist);
    co_return nullptr;
  }

  std::shared_ptr<Account> account;
  std::shared_ptr<RFC822::MessageID> message_id;
  EmailField required_fields;
  Account::PathList blacklist;
  std::shared_ptr<EmailFlags> flag_blacklist;
  // None until the search succeeded (and when it found nothing).
  std::optional<Account::EmailPaths> emails;
};

}  // namespace Mirel::App
