/*
 * Builds a Gmail account and picks, by a mailbox's special type, the folder class that carries
 * Gmail's rules for it. Ordinary folders, drafts and All Mail remove through one shared static
 * routine: it copies the emails to Trash, learns the copies' UIDs and deletes those through a
 * detached Trash folder. Spam and Trash expunge directly instead. Archiving is a move to All Mail,
 * with an expunge as the fallback. The special type comes from
 * special_folder_type_from_attributes, which the generic folder code shares.
 */
#include "mail/engine/imap-engine/gmail/gmail-account.h"

#include <giomm/error.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/generic-folder.h"
#include "mail/engine/imap-engine/gmail/gmail-search-folder.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid.h"

namespace Mirel::ImapEngine {

// The four folder classes differ in behaviour, not in state: this constructor passes its arguments
// on to MinimalFolder and adds nothing. Its signature has to match the declaring macro in the
// header.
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

Halcyra::Task<void> GmailFolder::true_remove_email_async(std::shared_ptr<MinimalFolder> folder,
                                                         Folder::IdList ids,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  // A failed cast leaves account null and trash null with it, so the one check below covers both
  // cases and account can be used freely after it.
  auto account = std::dynamic_pointer_cast<GenericAccount>(folder->get_account());
  auto trash = account ? account->get_special_folder(SpecialFolderType::TRASH) : nullptr;
  if (!trash)
    raise_engine_error(EngineError::NOT_FOUND, Halcyra::format("%s: Trash folder not found for removal",
                                                               folder->to_string().c_str()));
  auto trash_path = trash->get_path();
  // These are the UIDs the copies got in Trash, not those the emails have in the source folder.
  // The ids are passed without a move because the messages below still count them.
  auto uids = co_await folder->copy_email_uids_async(ids, trash_path, cancellable);
  if (!uids || uids->empty()) {
    // Without the copies' UIDs nothing in Trash can be deleted for certain; the caller must know the
    // emails went to Trash and stay there.
    auto text =
        Halcyra::format("%s: Can't true-remove %d emails, no COPYUIDs returned: copied to %s, not deleted",
                        folder->to_string().c_str(), int(ids.size()), trash->get_path()->to_string().c_str());
    HLOG_DEBUG("%s", text.c_str());
    raise_engine_error(EngineError::UNSUPPORTED, text);
  }
  // The detached folder serves this one deletion, so it is opened here and has to be closed on
  // every way out once open.
  auto detached = co_await account->fetch_detached_folder_async(trash_path, cancellable);
  co_await detached->open_async(cancellable);
  // C++ allows no co_await inside a catch handler, so a failure is parked here, the folder is
  // closed, and the error is rethrown after that.
  std::exception_ptr failure;
  try {
    auto sets = Imap::MessageSet::uid_sparse(*uids);
    // The set holds just the UIDs returned by the copy, so other emails that were already in Trash
    // are left alone.
    co_await detached->remove_email_async(std::move(sets), cancellable);
  } catch (...) {
    failure = std::current_exception();
  }
  // The close takes no cancellable, so a cancelled removal still closes the folder. A Glib error
  // from it is dropped: it must neither hide the removal's own error nor turn a finished removal
  // into a failed one.
  try {
    co_await detached->close_async();
  } catch (const Glib::Error&) {
  }
  if (failure) std::rethrow_exception(failure);
  // The two counts can differ: 3 UIDs returned for 5 ids are logged as 3/5.
  HLOG_DEBUG("%s: Successfully true-removed %d/%d emails", folder->to_string().c_str(), int(uids->size()),
             int(ids.size()));
}

Halcyra::Task<std::shared_ptr<Revokable>> GmailFolder::archive_email_async(
    Folder::IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // A coroutine does not own the object it runs on; this reference keeps the folder alive across
  // the awaits below.
  auto keep = shared_from_this();
  auto all_mail = get_account()->get_special_folder(SpecialFolderType::ALL_MAIL);
  if (all_mail) {
    auto path = all_mail->get_path();
    // The move's Revokable is returned as it is, so undoing the archive is undoing that move.
    co_return co_await move_email_async(std::move(ids), std::move(path), std::move(cancellable));
  }
  HLOG_MESSAGE("%s: Unable to perform revokable archive: All Mail not found", to_string().c_str());
  // This calls the expunge directly and not remove_email_async, which would copy the emails to
  // Trash and delete them there instead of just taking them out of this folder.
  co_await expunge_email_async(std::move(ids), std::move(cancellable));
  co_return nullptr;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> GmailFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
    std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  return MinimalFolder::create_email_async(std::move(rfc822), std::move(flags), std::move(date_received),
                                           std::move(id), std::move(cancellable));
}

Halcyra::Task<void> GmailFolder::remove_email_async(Folder::IdList ids,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // This function is no coroutine and returns at once, so the folder travels as a shared_ptr
  // argument that the coroutine's frame holds until the removal ends.
  return true_remove_email_async(std::static_pointer_cast<MinimalFolder>(shared_from_this()), std::move(ids),
                                 std::move(cancellable));
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> GmailDraftsFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
    std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  return MinimalFolder::create_email_async(std::move(rfc822), std::move(flags), std::move(date_received),
                                           std::move(id), std::move(cancellable));
}

Halcyra::Task<void> GmailDraftsFolder::remove_email_async(Folder::IdList ids,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The drafts class does not derive from GmailFolder, so it has no archiving, and it reaches the
  // shared removal through the static method with itself as the source folder.
  return GmailFolder::true_remove_email_async(std::static_pointer_cast<MinimalFolder>(shared_from_this()),
                                              std::move(ids), std::move(cancellable));
}

Halcyra::Task<void> GmailAllMailFolder::remove_email_async(Folder::IdList ids,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  // All Mail offers removal but no archiving, since it is itself the folder that an archive moves
  // to.
  return GmailFolder::true_remove_email_async(std::static_pointer_cast<MinimalFolder>(shared_from_this()),
                                              std::move(ids), std::move(cancellable));
}

Halcyra::Task<void> GmailSpamTrashFolder::remove_email_async(Folder::IdList ids,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The shared Trash routine would not fit here: for the Trash folder it would copy the emails
  // into the folder they are already in.
  return expunge_email_async(std::move(ids), std::move(cancellable));
}

Halcyra::Task<void> GmailSpamTrashFolder::empty_folder_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Emptying needs no list of ids, as the expunge covers the whole folder. Among the Gmail folder
  // classes only this one offers it.
  return expunge_all_async(std::move(cancellable));
}

std::shared_ptr<GmailAccount> GmailAccount::create(std::string name,
                                                   std::shared_ptr<AccountInformation> information,
                                                   std::shared_ptr<Imap::Account> remote,
                                                   std::shared_ptr<ImapDB::Account> local) {
  auto account = std::make_shared<GmailAccount>(std::move(name), std::move(information), std::move(remote),
                                                std::move(local));
  // By now a shared_ptr owns the account, so shared_from_this works in whatever init calls; inside
  // the constructor it would throw.
  account->init();
  return account;
}

// Public because make_shared has to reach it. Accounts should still come from create, since
// constructing one directly leaves out init.
GmailAccount::GmailAccount(std::string name, std::shared_ptr<AccountInformation> information,
                           std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local)
    : GenericAccount(std::move(name), std::move(information), true, std::move(remote), std::move(local)) {}

std::shared_ptr<Mirel::SearchFolder> GmailAccount::new_search_folder() {
  return GmailSearchFolder::create(std::static_pointer_cast<GmailAccount>(shared_from_this()));
}

std::shared_ptr<MinimalFolder> GmailAccount::new_folder(std::shared_ptr<FolderPath> path,
                                                        std::shared_ptr<Imap::Account> remote,
                                                        std::shared_ptr<ImapDB::Account> local,
                                                        std::shared_ptr<ImapDB::Folder> local_folder) {
  // The type settles which class the folder object has for its whole life; attributes that change
  // later have no effect on an object already made.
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
    // The inbox lands here too: its path gives INBOX, which has no case of its own, so it becomes
    // a GmailFolder that still carries the type INBOX. A mailbox of type NONE takes the same way.
    default:
      return MinimalFolder::create<GmailFolder>(self, remote, local, local_folder, type);
  }
}

}  // namespace Mirel::ImapEngine
