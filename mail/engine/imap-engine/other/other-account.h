#pragma once
// An account on any other server: endpoints from the user's settings, archiving offered, and one
// folder class for every mailbox.
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/generic-folder.h"

namespace Mirel::ImapEngine {

class OtherAccount;

class OtherFolder : public GenericFolder, public FolderSupportArchive {
 public:
  OtherFolder(std::shared_ptr<OtherAccount> account, std::shared_ptr<Imap::Account> remote,
              std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
              SpecialFolderType special_folder_type);

  // Moves to the account's archive folder, found or created (the undo of the move); none when there
  // is no archive folder.
  Halcyra::Task<std::shared_ptr<Revokable>> archive_email_async(
      Folder::IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};

class OtherAccount : public GenericAccount {
 public:
  static std::shared_ptr<OtherAccount> create(std::string name,
                                              std::shared_ptr<AccountInformation> information,
                                              std::shared_ptr<Imap::Account> remote,
                                              std::shared_ptr<ImapDB::Account> local);
  OtherAccount(std::string name, std::shared_ptr<AccountInformation> information,
               std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local);

 protected:
  std::shared_ptr<MinimalFolder> new_folder(std::shared_ptr<FolderPath> path,
                                            std::shared_ptr<Imap::Account> remote,
                                            std::shared_ptr<ImapDB::Account> local,
                                            std::shared_ptr<ImapDB::Folder> local_folder) override;
};

}  // namespace Mirel::ImapEngine
