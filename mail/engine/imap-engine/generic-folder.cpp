#include "mail/engine/imap-engine/generic-folder.h"

#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/mailbox-attributes.h"

namespace Mirel::ImapEngine {

SpecialFolderType special_folder_type_from_attributes(const FolderPath& path,
                                                      const ImapDB::Folder& local_folder) {
  if (Imap::MailboxSpecifier::folder_path_is_inbox(path)) return SpecialFolderType::INBOX;
  auto& properties = local_folder.get_properties();
  auto attrs = properties ? properties->get_attrs() : nullptr;
  return attrs ? attrs->get_special_folder_type() : SpecialFolderType::NONE;
}

}  // namespace Mirel::ImapEngine
