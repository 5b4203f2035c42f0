#include "mail/engine/imap-engine/other/other-account.h"

namespace Mirel::ImapEngine {

OtherFolder::OtherFolder(std::shared_ptr<OtherAccount> account, std::shared_ptr<Imap::Account> remote,
                         std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                         SpecialFolderType special_folder_type)
    : GenericFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder),
                    special_folder_type) {}

std::shared_ptr<OtherAccount> OtherAccount::create(std::string name,
                                                   std::shared_ptr<AccountInformation> information,
                                                   std::shared_ptr<Imap::Account> remote,
                                                   std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<OtherAccount>(std::move(name), std::move(information), std::move(remote),
                                                std::move(local));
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
  auto type = special_folder_type_from_attributes(*path, *local_folder);
  return MinimalFolder::create<OtherFolder>(std::static_pointer_cast<OtherAccount>(shared_from_this()),
                                            std::move(remote), std::move(local), std::move(local_folder),
                                            type);
}

}  // namespace Mirel::ImapEngine
