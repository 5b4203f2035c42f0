#pragma once
// A Gmail account: fixed endpoints, archiving offered (to All Mail), and a folder class by the
// mailbox's role: drafts, all mail, spam and trash each behave differently there.
//
// Gmail keeps one copy of a message and shows it under labels, so removing it from a label folder
// only drops the label. A true remove copies the messages to Trash, which takes every label, and
// deletes those copies there.
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-empty.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::ImapEngine {

class GmailAccount;

// The folder constructor's arguments of every Gmail folder class.
#define MIREL_GMAIL_FOLDER_CTOR_DECL(Name)                                                   \
  Name(std::shared_ptr<GmailAccount> account, std::shared_ptr<Imap::Account> remote,         \
       std::shared_ptr<ImapDB::Account> local, std::shared_ptr<ImapDB::Folder> local_folder, \
       SpecialFolderType special_folder_type)

// Every mailbox but drafts, all mail, spam and trash (the inbox included).
class GmailFolder : public MinimalFolder,
                    public FolderSupportArchive,
                    public FolderSupportCreate,
                    public FolderSupportRemove {
 public:
  MIREL_GMAIL_FOLDER_CTOR_DECL(GmailFolder);

  // Copies the emails to the account's Trash and deletes the copies there. NOT_FOUND "%s: Trash folder
  // not found for removal" without a Trash folder. When the server names no UIDs for the copies they
  // cannot be deleted: UNSUPPORTED, the emails having been copied to Trash and nothing else done.
  static Halcyra::Task<void> true_remove_email_async(std::shared_ptr<MinimalFolder> folder,
                                                     Folder::IdList ids,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable);

  // Moves to All Mail (the undo of the move); without All Mail the emails are expunged here and there
  // is nothing to undo.
  Halcyra::Task<std::shared_ptr<Revokable>> archive_email_async(
      Folder::IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};

class GmailDraftsFolder : public MinimalFolder, public FolderSupportCreate, public FolderSupportRemove {
 public:
  MIREL_GMAIL_FOLDER_CTOR_DECL(GmailDraftsFolder);

  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};

class GmailAllMailFolder : public MinimalFolder, public FolderSupportRemove {
 public:
  MIREL_GMAIL_FOLDER_CTOR_DECL(GmailAllMailFolder);

  Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};

// Spam and Trash: there a plain expunge deletes for good.
class GmailSpamTrashFolder : public MinimalFolder, public FolderSupportRemove, public FolderSupportEmpty {
 public:
  MIREL_GMAIL_FOLDER_CTOR_DECL(GmailSpamTrashFolder);

  Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> empty_folder_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};
#undef MIREL_GMAIL_FOLDER_CTOR_DECL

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
  // A GmailSearchFolder.
  std::shared_ptr<Mirel::SearchFolder> new_search_folder() override;
};

}  // namespace Mirel::ImapEngine
