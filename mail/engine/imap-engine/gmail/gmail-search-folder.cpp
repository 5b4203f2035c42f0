/*
 * Removes emails from a Gmail account's search results by copying them to Trash through an email
 * store made for that account. A removal first finds Trash, then copies, then checks that no email
 * was left over.
 */
#include "mail/engine/imap-engine/gmail/gmail-search-folder.h"

#include <giomm/error.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/gmail/gmail-account.h"

namespace Mirel::ImapEngine {

std::shared_ptr<GmailSearchFolder> GmailSearchFolder::create(const std::shared_ptr<GmailAccount>& account) {
  // The constructor is protected, which puts it out of reach of make_shared, hence the plain new.
  std::shared_ptr<GmailSearchFolder> folder(new GmailSearchFolder(account));
  folder->follow_account(*account);
  return folder;
}

GmailSearchFolder::GmailSearchFolder(const std::shared_ptr<GmailAccount>& account)
    : ImapDB::SearchFolder(account), email_store_(App::EmailStore::create(*account)) {}

Halcyra::Task<void> GmailSearchFolder::remove_email_async(IdList ids,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto hold = shared_from_this();
  auto account = get_account();
  // The folder can outlive its account; the removal then fails before anything is copied.
  if (!account) raise_engine_error(EngineError::NOT_AVAILABLE, "The search folder's account is gone");
  std::shared_ptr<Folder> trash;
  try {
    trash = co_await account->get_required_special_folder_async(SpecialFolderType::TRASH, cancellable);
  } catch (const Glib::Error& err) {
    // A cancellation has to reach the caller. Another Glib error only leaves trash null, which the
    // check below handles.
    if (err.domain() == G_IO_ERROR && err.code() == Gio::Error::CANCELLED) throw;
    HLOG_DEBUG("Error looking up trash folder in %s: %s", account->to_string().c_str(), err.what().c_str());
  }
  if (!trash) {
    HLOG_DEBUG("Can't remove email from search folder because no trash folder was found in %s",
               account->to_string().c_str());
    co_return;
  }
  auto trash_path = trash->get_path();
  auto outcome = co_await email_store_->copy_email_async(ids, trash_path, std::move(cancellable));
  // With 5 ids of which 2 could not be copied, the message says 2 of 5. Nothing here takes back
  // the 3 copies already made.
  if (!outcome.complete())
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Can't remove %d of %d emails from the search folder of %s: no folder "
                                       "holding them could copy them to %s",
                                       int(outcome.not_done.size()), int(ids.size()),
                                       account->to_string().c_str(), trash->get_path()->to_string().c_str()));
}

}  // namespace Mirel::ImapEngine
