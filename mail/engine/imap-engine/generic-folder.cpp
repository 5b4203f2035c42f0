/*
 * Hands creating, removing and emptying on to operations inherited from MinimalFolder, and works
 * out a mailbox's special type from its path first and its stored attributes second.
 */
#include "mail/engine/imap-engine/generic-folder.h"

#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/mailbox-attributes.h"

namespace Mirel::ImapEngine {

Halcyra::Task<std::shared_ptr<EmailIdentifier>> GenericFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
    std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The qualified name matters: an unqualified call would pick this override again and recurse
  // without end.
  return MinimalFolder::create_email_async(std::move(rfc822), std::move(flags), std::move(date_received),
                                           std::move(id), std::move(cancellable));
}

Halcyra::Task<void> GenericFolder::remove_email_async(Folder::IdList ids,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The ids go straight to the expunge, without the detour through Trash that
  // GmailFolder::remove_email_async takes.
  return expunge_email_async(std::move(ids), std::move(cancellable));
}

Halcyra::Task<void> GenericFolder::empty_folder_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  return expunge_all_async(std::move(cancellable));
}

SpecialFolderType special_folder_type_from_attributes(const FolderPath& path,
                                                      const ImapDB::Folder& local_folder) {
  // The path is tested first, so the inbox is INBOX whatever its attributes say and even when no
  // properties are stored.
  if (Imap::MailboxSpecifier::folder_path_is_inbox(path)) return SpecialFolderType::INBOX;
  auto& properties = local_folder.get_properties();
  // Properties and attributes can each be null; either gap ends in NONE.
  auto attrs = properties ? properties->get_attrs() : nullptr;
  return attrs ? attrs->get_special_folder_type() : SpecialFolderType::NONE;
}

}  // namespace Mirel::ImapEngine
