#pragma once
// A Yahoo account: fixed endpoints, no archiving, one folder class; the special mailboxes are known
// by their names, whatever the server's attributes say.
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/generic-folder.h"

namespace Mirel::ImapEngine {

class YahooAccount;

class YahooFolder : public GenericFolder {
 public:
  YahooFolder(std::shared_ptr<YahooAccount> account, std::shared_ptr<Imap::Account> remote,
              std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
              SpecialFolderType special_folder_type);
};

class YahooAccount : public GenericAccount {
 public:
  static std::shared_ptr<YahooAccount> create(std::string name,
                                              std::shared_ptr<AccountInformation> information,
                                              std::shared_ptr<Imap::Account> remote,
                                              std::shared_ptr<ImapDB::Account> local);
  YahooAccount(std::string name, std::shared_ptr<AccountInformation> information,
               std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local);

  // The inbox and the top-level "Sent", "Draft", "Bulk Mail" and "Trash"; NONE for any other path.
  static SpecialFolderType special_folder_type_of(const FolderPath& path);

 protected:
  std::shared_ptr<MinimalFolder> new_folder(std::shared_ptr<FolderPath> path,
                                            std::shared_ptr<Imap::Account> remote,
                                            std::shared_ptr<ImapDB::Account> local,
                                            std::shared_ptr<ImapDB::Folder> local_folder) override;
};

}  // namespace Mirel::ImapEngine
