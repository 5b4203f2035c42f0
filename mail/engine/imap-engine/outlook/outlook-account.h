/*
 * Declares the account and the two folder classes it hands out. The account's new_folder()
 * override is the one place that chooses between them, and both keep the special type they were
 * built with through their base class.
 */
#pragma once
// An Outlook account: fixed endpoints, no archiving; its drafts folder is a class of its own, as
// drafts there cannot be replaced from here.
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/generic-folder.h"

namespace Mirel::ImapEngine {

// Declared ahead because the folder constructors take a pointer to the account, whose class comes
// last.
class OutlookAccount;

class OutlookFolder : public GenericFolder {
 public:
  OutlookFolder(std::shared_ptr<OutlookAccount> account, std::shared_ptr<Imap::Account> remote,
                std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                SpecialFolderType special_folder_type);
};

// Not an OutlookFolder: code that casts to GenericFolder or OutlookFolder will not match the
// drafts folder.
class OutlookDraftsFolder : public MinimalFolder {
 public:
  OutlookDraftsFolder(std::shared_ptr<OutlookAccount> account, std::shared_ptr<Imap::Account> remote,
                      std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                      SpecialFolderType special_folder_type);
};

class OutlookAccount : public GenericAccount {
 public:
  // The way to get a usable account: it also runs init(), which the constructor leaves undone.
  static std::shared_ptr<OutlookAccount> create(std::string name,
                                                std::shared_ptr<AccountInformation> information,
                                                std::shared_ptr<Imap::Account> remote,
                                                std::shared_ptr<ImapDB::Account> local);
  // Public because std::make_shared needs to reach it.
  OutlookAccount(std::string name, std::shared_ptr<AccountInformation> information,
                 std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local);

 protected:
  std::shared_ptr<MinimalFolder> new_folder(std::shared_ptr<FolderPath> path,
                                            std::shared_ptr<Imap::Account> remote,
                                            std::shared_ptr<ImapDB::Account> local,
                                            std::shared_ptr<ImapDB::Folder> local_folder) override;
};

}  // namespace Mirel::ImapEngine
