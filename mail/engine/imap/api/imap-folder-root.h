#pragma once
// The root of every IMAP folder path: the first component of a mailbox name. A root named INBOX in
// any letter case is the one canonical, case-insensitive root "INBOX", so every path below the INBOX
// compares equal whatever case the server or the caller used.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/folder-root.h"

namespace Mirel::Imap {

class FolderRoot : public Mirel::FolderRoot {
 public:
  // An empty separator counts as none.
  FolderRoot(const std::string& basename, std::optional<std::string> default_separator);
  static std::shared_ptr<FolderRoot> create(const std::string& basename,
                                            std::optional<std::string> default_separator = std::nullopt);

  bool get_is_inbox() const { return is_inbox_; }

 private:
  bool is_inbox_;
};

}  // namespace Mirel::Imap
