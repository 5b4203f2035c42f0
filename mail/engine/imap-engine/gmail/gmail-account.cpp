#include "mail/engine/imap-engine/gmail/gmail-account.h"

#include "mail/engine/imap-engine/generic-folder.h"

namespace Mirel::ImapEngine {

#define MIREL_GMAIL_FOLDER_CTOR(Name)                                                                   \
  Name::Name(std::shared_ptr<GmailAccount> account, std::shared_ptr<Imap::Account> remote,              \
             std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,      \
             SpecialFolderType special_folder_type)                                                     \
      : MinimalFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder), \
                      special_folder_type) {}
MIREL_GMAIL_FOLDER_CTOR(GmailFolder)
MIREL_GMAIL_FOLDER_CTOR(GmailDraftsFolder)
MIREL_GMAIL_FOLDER_CTOR(GmailAllMailFolder)
MIREL_GMAIL_FOLDER_CTOR(GmailSpamTrashFolder)
#undef MIREL_GMAIL_FOLDER_CTOR

std::shared_ptr<GmailAccount> GmailAccount::create(std::string name,
                                                   std::shared_ptr<AccountInformation> information,
                                                   std::shared_ptr<Imap::Account> remote,
                                                   std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<GmailAccount>(std::move(name), std::move(information), std::move(remote),
                                                std::move(local));
  account->init();
  return account;
}

GmailAccount::GmailAccount(std::string name, std::shared_ptr<AccountInformation> information,
                           std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local)
    : GenericAccount(std::move(name), std::move(information), true, std::move(remote), std::move(local)) {}

std::shared_ptr<MinimalFolder> GmailAccount::new_folder(std::shared_ptr<FolderPath> path,
                                                        std::shared_ptr<Imap::Account> remote,
                                                        std::shared_ptr<ImapDB::Account> local,
                                                        std::shared_ptr<ImapDB::Folder> local_folder) {
  auto type = special_folder_type_from_attributes(*path, *local_folder);
  auto self = std::static_pointer_cast<GmailAccount>(shared_from_this());
  switch (type) {
    case SpecialFolderType::DRAFTS:
      return MinimalFolder::create<GmailDraftsFolder>(self, remote, local, local_folder, type);
    case SpecialFolderType::ALL_MAIL:
      return MinimalFolder::create<GmailAllMailFolder>(self, remote, local, local_folder, type);
    case SpecialFolderType::SPAM:
    case SpecialFolderType::TRASH:
      return MinimalFolder::create<GmailSpamTrashFolder>(self, remote, local, local_folder, type);
    default:
      return MinimalFolder::create<GmailFolder>(self, remote, local, local_folder, type);
  }
}

}  // namespace Mirel::ImapEngine
