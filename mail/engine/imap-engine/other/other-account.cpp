/*
 * Builds the accounts and folders of this server kind and gives each folder an archive action.
 * OtherAccount::create() constructs the account and then initialises it; new_folder() wraps each
 * local folder in an OtherFolder tagged with its special type. Archiving goes from folder to
 * account and back: the folder asks its account for the ARCHIVE folder, then moves the emails to
 * that folder's path with the move it inherits.
 */
#include "mail/engine/imap-engine/other/other-account.h"

#include <giomm/error.h>

#include "common/log.h"

namespace Mirel::ImapEngine {

OtherFolder::OtherFolder(std::shared_ptr<OtherAccount> account, std::shared_ptr<Imap::Account> remote,
                         std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                         SpecialFolderType special_folder_type)
    : GenericFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder),
                    special_folder_type) {}

// Yields what the move yields, or nullptr when no archive folder could be had, so callers must
// check the result before using it.
Halcyra::Task<std::shared_ptr<Revokable>> OtherFolder::archive_email_async(
    Folder::IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Holds the folder alive across the suspensions below; the coroutine frame itself keeps only a
  // raw `this`.
  auto keep = shared_from_this();
  auto account = get_account();
  std::shared_ptr<Folder> archive;
  try {
    archive = co_await account->get_required_special_folder_async(SpecialFolderType::ARCHIVE, cancellable);
  } catch (const Glib::Error& err) {
    // Cancellation goes on to the caller. Other errors are logged and leave `archive` null, so
    // they end in the same nullptr result as a lookup that finds nothing.
    if (err.domain() == G_IO_ERROR && err.code() == Gio::Error::CANCELLED) throw;
    HLOG_DEBUG("Error looking up archive folder in %s: %s", account->to_string().c_str(), err.what().c_str());
  }
  if (!archive) {
    HLOG_DEBUG("Can't archive email because no archive folder was found in %s", account->to_string().c_str());
    co_return nullptr;
  }
  auto path = archive->get_path();
  co_return co_await move_email_async(std::move(ids), std::move(path), std::move(cancellable));
}

std::shared_ptr<OtherAccount> OtherAccount::create(std::string name,
                                                   std::shared_ptr<AccountInformation> information,
                                                   std::shared_ptr<Imap::Account> remote,
                                                   std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<OtherAccount>(std::move(name), std::move(information), std::move(remote),
                                                std::move(local));
  // Has to follow construction: inside the constructor shared_from_this(), which new_folder()
  // relies on, would throw, and virtual calls would not reach the overrides here.
  account->init();
  return account;
}

OtherAccount::OtherAccount(std::string name, std::shared_ptr<AccountInformation> information,
                           std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local)
    : GenericAccount(std::move(name), std::move(information), true, std::move(remote), std::move(local)) {}

std::shared_ptr<MinimalFolder> OtherAccount::new_folder(std::shared_ptr<FolderPath> path,
                                                        std::shared_ptr<Imap::Account> remote,
                                                        std::shared_ptr<ImapDB::Account> local,
                                                        std::shared_ptr<ImapDB::Folder> local_folder) {
  // Worked out first because `local_folder` is moved away below. Both pointers are dereferenced,
  // so neither may be null.
  auto type = special_folder_type_from_attributes(*path, *local_folder);
  return MinimalFolder::create<OtherFolder>(std::static_pointer_cast<OtherAccount>(shared_from_this()),
                                            std::move(remote), std::move(local), std::move(local_folder),
                                            type);
}

}  // namespace Mirel::ImapEngine
