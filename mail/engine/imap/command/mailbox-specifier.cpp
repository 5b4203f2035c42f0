/*
 * Keeps a mailbox name as one string and converts it to and from folder paths and command
 * parameters. Whether the name is INBOX is worked out once, at construction, and hashing and
 * equality both branch on that flag so that they agree. Paths come in through
 * create_from_folder_path() and go out through to_folder_path(), which relies on to_list() for the
 * splitting.
 */
#include "mail/engine/imap/command/mailbox-specifier.h"

#include "common/printf.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

// name_ is declared before is_inbox_ and so is initialised first; the test reads the stored name,
// not the moved-from argument.
MailboxSpecifier::MailboxSpecifier(std::string name)
    : name_(std::move(name)), is_inbox_(is_inbox_name(name_)) {}

std::shared_ptr<MailboxSpecifier> MailboxSpecifier::create(std::string name) {
  return std::make_shared<MailboxSpecifier>(std::move(name));
}

std::shared_ptr<MailboxSpecifier> MailboxSpecifier::create_from_parameter(const MailboxParameter& param) {
  return create(param.decode());
}

std::shared_ptr<MailboxSpecifier> MailboxSpecifier::create_from_folder_path(
    const FolderPath& path, const std::optional<std::string>& delim) {
  auto fullpath = path.get_fullpath(delim);
  if (!fullpath)
    throw_error(Error::INVALID,
                Halcyra::format("Unable to convert FolderPath to MailboxSpecifier: no delimiter for %s",
                                path.to_string().c_str()));
  return create(*fullpath);
}

bool MailboxSpecifier::folder_path_is_inbox(const FolderPath& path) {
  // A child folder called "Inbox" does not count, since the name is special just at the top level.
  return path.is_root() && is_inbox_name(path.get_basename());
}

std::shared_ptr<FolderPath> MailboxSpecifier::to_folder_path(
    const std::optional<std::string>& delim, const std::shared_ptr<MailboxSpecifier>& inbox) const {
  auto pieces = to_list(delim);
  const std::string& first = pieces.front();
  // The match with the account's inbox name is exact: if that name is "Inbox", then "Inbox/Work"
  // becomes INBOX and Work, while "inbox/Work" keeps its first piece as written.
  std::shared_ptr<FolderPath> path =
      FolderRoot::create(inbox && first == inbox->get_name() ? "INBOX" : first, delim);
  for (size_t i = 1; i < pieces.size(); ++i) path = path->get_child(pieces[i]);
  return path;
}

bool MailboxSpecifier::is_inbox_name(std::string_view name) { return Ascii::stri_equal(name, "INBOX"); }

bool MailboxSpecifier::is_canonical_inbox_name(std::string_view name) { return name == "INBOX"; }

std::shared_ptr<MailboxSpecifier> MailboxSpecifier::get_inbox() {
  static const auto inbox = create("INBOX");
  return inbox;
}

std::vector<std::string> MailboxSpecifier::to_list(const std::optional<std::string>& delim) const {
  if (!delim || delim->empty()) return {name_};
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= name_.size()) {
    size_t at = name_.find(*delim, start);
    size_t end = at == std::string::npos ? name_.size() : at;
    // Skips the empty pieces: "/a//b" split at "/" finds nothing before index 0, "a" up to 2,
    // nothing at 3, then "b" up to the end.
    if (end > start) pieces.push_back(name_.substr(start, end - start));
    if (at == std::string::npos) break;
    start = at + delim->size();
  }
  // Reached for an empty name or one made of delimiters alone, such as "/"; to_folder_path() takes
  // front() without checking.
  if (pieces.empty()) pieces.push_back(name_);
  return pieces;
}

std::string MailboxSpecifier::get_basename(const std::optional<std::string>& delim) const {
  if (!delim || delim->empty()) return name_;
  size_t at = name_.rfind(*delim);
  if (at == std::string::npos) return name_;
  std::string rest = name_.substr(at + 1);
  return rest.empty() ? name_ : rest;
}

std::shared_ptr<MailboxParameter> MailboxSpecifier::to_parameter() const {
  return MailboxParameter::create(name_);
}

uint32_t MailboxSpecifier::hash() const {
  // Equal specifiers must hash alike: "Inbox" equals "INBOX", so letter case is ignored for them
  // here too.
  return is_inbox_ ? Ascii::stri_hash(name_) : Ascii::str_hash(name_);
}

bool MailboxSpecifier::equal_to(const MailboxSpecifier& other) const {
  if (this == &other) return true;
  if (is_inbox_) return Ascii::stri_equal(name_, other.name_);
  return name_ == other.name_;
}

int MailboxSpecifier::compare_to(const MailboxSpecifier& other) const {
  if (this == &other || (is_inbox_ && other.is_inbox_)) return 0;
  return Ascii::strcmp(name_, other.name_);
}

}  // namespace Mirel::Imap
