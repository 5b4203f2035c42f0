#pragma once
// The folder class most providers' mailboxes get, and the special type a mailbox has by its name and
// its stored special-use attributes.
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-empty.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/imap-engine/minimal-folder.h"

namespace Mirel::ImapEngine {

// Creates, removes (expunges) and empties through the folder's own operations.
class GenericFolder : public MinimalFolder,
                      public FolderSupportCreate,
                      public FolderSupportRemove,
                      public FolderSupportEmpty {
 public:
  using MinimalFolder::MinimalFolder;

  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> empty_folder_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
};

// INBOX for the inbox path; otherwise what the local folder's stored mailbox attributes say.
SpecialFolderType special_folder_type_from_attributes(const FolderPath& path,
                                                      const ImapDB::Folder& local_folder);

}  // namespace Mirel::ImapEngine
