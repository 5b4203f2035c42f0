/*
 * Sets up the Yahoo flavour of the generic IMAP account and folder, adding one decision of its
 * own: which special role a mailbox has, judged by its path. When a folder object is needed,
 * new_folder runs the path through special_folder_type_of and hands the role to the YahooFolder it
 * builds. Everything else goes to the generic base classes.
 */
#include "mail/engine/imap-engine/yahoo/yahoo-account.h"

#include <map>
#include <string>

#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::ImapEngine {

YahooFolder::YahooFolder(std::shared_ptr<YahooAccount> account, std::shared_ptr<Imap::Account> remote,
                         std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder,
                         SpecialFolderType special_folder_type)
    : GenericFolder(std::move(account), std::move(remote), std::move(local), std::move(local_folder),
                    special_folder_type) {}

std::shared_ptr<YahooAccount> YahooAccount::create(std::string name,
                                                   std::shared_ptr<AccountInformation> information,
                                                   std::shared_ptr<Imap::Account> remote,
                                                   std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<YahooAccount>(std::move(name), std::move(information), std::move(remote),
                                                std::move(local));
  // Called once the object is owned by a shared_ptr and fully constructed; inside a base
  // constructor neither shared_from_this nor the override of new_folder would work yet.
  account->init();
  return account;
}

YahooAccount::YahooAccount(std::string name, std::shared_ptr<AccountInformation> information,
                           std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local)
    : GenericAccount(std::move(name), std::move(information), false, std::move(remote), std::move(local)) {}

SpecialFolderType YahooAccount::special_folder_type_of(const FolderPath& path) {
  // Keys are compared byte for byte, so "Trash" is found but "trash" is not. The map is built on
  // the first call and shared by all later ones.
  static const std::map<std::string, SpecialFolderType> by_name = {{"Sent", SpecialFolderType::SENT},
                                                                   {"Draft", SpecialFolderType::DRAFTS},
                                                                   {"Bulk Mail", SpecialFolderType::SPAM},
                                                                   {"Trash", SpecialFolderType::TRASH}};
  if (Imap::MailboxSpecifier::folder_path_is_inbox(path)) return SpecialFolderType::INBOX;
  // A role belongs to a top-level name only: "Sent" has length 1 and goes on to the table, while
  // "Work/Sent" has length 2 and is an ordinary folder.
  if (path.get_path_length() != 1) return SpecialFolderType::NONE;
  auto it = by_name.find(path.get_basename());
  return it == by_name.end() ? SpecialFolderType::NONE : it->second;
}

std::shared_ptr<MinimalFolder> YahooAccount::new_folder(std::shared_ptr<FolderPath> path,
                                                        std::shared_ptr<Imap::Account> remote,
                                                        std::shared_ptr<ImapDB::Account> local,
                                                        std::shared_ptr<ImapDB::Folder> local_folder) {
  // The cast is sound because this method runs on a YahooAccount. The path must not be null: it is
  // dereferenced here for the role and is not passed on itself.
  return MinimalFolder::create<YahooFolder>(std::static_pointer_cast<YahooAccount>(shared_from_this()),
                                            std::move(remote), std::move(local), std::move(local_folder),
                                            special_folder_type_of(*path));
}

}  // namespace Mirel::ImapEngine
