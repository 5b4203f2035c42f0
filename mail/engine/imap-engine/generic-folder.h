#pragma once
// The folder class most providers' mailboxes get, and the special type a mailbox has by its name and
// its stored special-use attributes.
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::ImapEngine {

class GenericFolder : public MinimalFolder {
 public:
  using MinimalFolder::MinimalFolder;
};

// INBOX for the inbox path; otherwise what the local folder's stored mailbox attributes say.
SpecialFolderType special_folder_type_from_attributes(const FolderPath& path,
                                                      const ImapDB::Folder& local_folder);

}  // namespace Mirel::ImapEngine
