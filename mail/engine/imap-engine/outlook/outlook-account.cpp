/*
 * Builds the accounts and folders for Outlook and picks the folder class by mailbox type.
 * OutlookAccount::create() constructs the account, then initialises it; new_folder() reads the
 * special type from the path and local folder and makes an OutlookDraftsFolder for drafts or an
 * OutlookFolder for the rest. The folder constructors just pass their arguments to their base
 * classes, so the choice of base is what sets the two apart.
 */
#include "mail/engine/imap-engine/outlook/outlook-account.h"

namespace Mirel::ImapEngine {

OutlookFolder::OutlookFolder(std::shared_ptr<OutlookAccount> account, std::shared_ptr<Imap::Account> remote,
                             std::shared_ptr<ImapDB::Account> local,
                             std::shared_ptr<ImapDB::Folder> local_folder,
                             SpecialFolderType special_folder_type)
    : GenericFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder),
                    special_folder_type) {}

// Starts from MinimalFolder, so nothing that GenericFolder adds is offered on drafts.
OutlookDraftsFolder::OutlookDraftsFolder(std::shared_ptr<OutlookAccount> account,
                                         std::shared_ptr<Imap::Account> remote,
                                         std::shared_ptr<ImapDB::Account> local,
                                         std::shared_ptr<ImapDB::Folder> local_folder,
                                         SpecialFolderType special_folder_type)
    : MinimalFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder),
                    special_folder_type) {}

std::shared_ptr<OutlookAccount> OutlookAccount::create(std::string name,
                                                       std::shared_ptr<AccountInformation> information,
                                                       std::shared_ptr<Imap::Account> remote,
                                                       std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<OutlookAccount>(std::move(name), std::move(information), std::move(remote),
                                                  std::move(local));
  // Runs once a shared_ptr owns the account: new_folder() calls shared_from_this(), which throws
  // while the constructor is still running.
  account->init();
  return account;
}

OutlookAccount::OutlookAccount(std::string name, std::shared_ptr<AccountInformation> information,
                               std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local)
    : GenericAccount(std::move(name), std::move(information), false, std::move(remote), std::move(local)) {}

std::shared_ptr<MinimalFolder> OutlookAccount::new_folder(std::shared_ptr<FolderPath> path,
                                                          std::shared_ptr<Imap::Account> remote,
                                                          std::shared_ptr<ImapDB::Account> local,
                                                          std::shared_ptr<ImapDB::Folder> local_folder) {
  // Dereferences both pointers, so a null path or local folder must not get here.
  auto type = special_folder_type_from_attributes(*path, *local_folder);
  // The cast is unchecked, but this method runs on an OutlookAccount, so the type holds.
  auto self = std::static_pointer_cast<OutlookAccount>(shared_from_this());
  // Drafts must be told apart here, since the class of a folder object cannot change once it is
  // made; a folder of another special type, or of none, falls through to OutlookFolder.
  if (type == SpecialFolderType::DRAFTS)
    return MinimalFolder::create<OutlookDraftsFolder>(self, remote, local, local_folder, type);
  return MinimalFolder::create<OutlookFolder>(self, remote, local, local_folder, type);
}

}  // namespace Mirel::ImapEngine
