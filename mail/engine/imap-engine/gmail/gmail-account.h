#pragma once
// A Gmail account: fixed endpoints, archiving offered (to All Mail), and a folder class by the
// mailbox's role: drafts, all mail, spam and trash each behave differently there.
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::ImapEngine {

class GmailAccount;

#define MIREL_GMAIL_FOLDER(Name)                                                               \
  class Name : public MinimalFolder {                                                          \
   public:                                                                                     \
    Name(std::shared_ptr<GmailAccount> account, std::shared_ptr<Imap::Account> remote,         \
         std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder, \
         SpecialFolderType special_folder_type);                                               \
  };
MIREL_GMAIL_FOLDER(GmailFolder)
MIREL_GMAIL_FOLDER(GmailDraftsFolder)
MIREL_GMAIL_FOLDER(GmailAllMailFolder)
MIREL_GMAIL_FOLDER(GmailSpamTrashFolder)
#undef MIREL_GMAIL_FOLDER

class GmailAccount : public GenericAccount {
 public:
  static std::shared_ptr<GmailAccount> create(std::string name,
                                              std::shared_ptr<AccountInformation> information,
                                              std::shared_ptr<Imap::Account> remote,
                                              std::shared_ptr<ImapDB::Account> local);
  GmailAccount(std::string name, std::shared_ptr<AccountInformation> information,
               std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local);

 protected:
  std::shared_ptr<MinimalFolder> new_folder(std::shared_ptr<FolderPath> path,
                                            std::shared_ptr<Imap::Account> remote,
                                            std::shared_ptr<ImapDB::Account> local,
                                            std::shared_ptr<ImapDB::Folder> local_folder) override;
};

}  // namespace Mirel::ImapEngine
