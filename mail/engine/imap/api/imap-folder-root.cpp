/*
 * Builds the root of an IMAP folder path, replacing the inbox name in whatever spelling with
 * "INBOX".
 */
#include "mail/engine/imap/api/imap-folder-root.h"

#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap {

// The base class is built before is_inbox_, so its arguments test the basename again instead of
// reading a member that has no value yet.
FolderRoot::FolderRoot(const std::string& basename, std::optional<std::string> default_separator)
    : Mirel::FolderRoot(MailboxSpecifier::is_inbox_name(basename) ? "INBOX" : basename,
                        std::move(default_separator), !MailboxSpecifier::is_inbox_name(basename), true),
      is_inbox_(MailboxSpecifier::is_inbox_name(basename)) {}

std::shared_ptr<FolderRoot> FolderRoot::create(const std::string& basename,
                                               std::optional<std::string> default_separator) {
  return std::make_shared<FolderRoot>(basename, std::move(default_separator));
}

}  // namespace Mirel::Imap
