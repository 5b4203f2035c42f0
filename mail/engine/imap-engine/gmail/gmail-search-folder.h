#pragma once
// The search results of a Gmail account. Removing from them takes the emails to Trash, where Gmail
// drops every label of a message, rather than out of each label folder.
#include <memory>

#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/imap-db/search/search-folder.h"

namespace Mirel::ImapEngine {

class GmailAccount;

class GmailSearchFolder : public ImapDB::SearchFolder {
 public:
  static std::shared_ptr<GmailSearchFolder> create(const std::shared_ptr<GmailAccount>& account);

  // Copies the emails to the account's Trash (found or created) from the folders that hold them; with
  // no Trash nothing changes. An email that no folder could copy fails the removal with NOT_FOUND.
  Halcyra::Task<void> remove_email_async(IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

 protected:
  explicit GmailSearchFolder(const std::shared_ptr<GmailAccount>& account);

 private:
  std::shared_ptr<App::EmailStore> email_store_;
};

}  // namespace Mirel::ImapEngine
