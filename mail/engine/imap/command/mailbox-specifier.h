#pragma once
// A decoded mailbox name. INBOX is recognised in any letter case and compares so; every other name
// is case-sensitive. The name keeps the case it was made from.
#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirel {
class FolderPath;
}

namespace Mirel::Imap {

class MailboxParameter;

class MailboxSpecifier {
 public:
  explicit MailboxSpecifier(std::string name);
  static std::shared_ptr<MailboxSpecifier> create(std::string name);
  static std::shared_ptr<MailboxSpecifier> create_from_parameter(const MailboxParameter& param);
  // The path's names joined by `delim` (by the root's default separator when absent); INVALID
  // "Unable to convert FolderPath to MailboxSpecifier: no delimiter for %s" when there is none.
  static std::shared_ptr<MailboxSpecifier> create_from_folder_path(const FolderPath& path,
                                                                   const std::optional<std::string>& delim);
  // A root whose name is INBOX in any case.
  static bool folder_path_is_inbox(const FolderPath& path);

  static bool is_inbox_name(std::string_view name);
  static bool is_canonical_inbox_name(std::string_view name);
  // The shared specifier "INBOX".
  static std::shared_ptr<MailboxSpecifier> get_inbox();

  const std::string& get_name() const { return name_; }
  bool get_is_inbox() const { return is_inbox_; }

  // The name split at every `delim`, empty pieces dropped; never empty (the whole name when nothing
  // is left or there is no delimiter).
  std::vector<std::string> to_list(const std::optional<std::string>& delim) const;
  // The text after the last `delim`, or the whole name when there is none or nothing follows it.
  std::string get_basename(const std::optional<std::string>& delim) const;

  // The pieces of to_list() under an IMAP folder root with `delim` as its separator; the first piece is
  // the canonical "INBOX" when it is exactly the account's `inbox` name.
  std::shared_ptr<FolderPath> to_folder_path(const std::optional<std::string>& delim,
                                             const std::shared_ptr<MailboxSpecifier>& inbox) const;

  std::shared_ptr<MailboxParameter> to_parameter() const;
  std::string to_string() const { return name_; }

  uint32_t hash() const;
  bool equal_to(const MailboxSpecifier& other) const;
  // 0 for the same name (or two INBOXes), else the byte-wise order of the names.
  int compare_to(const MailboxSpecifier& other) const;
  bool operator==(const MailboxSpecifier& other) const { return equal_to(other); }
  bool operator<(const MailboxSpecifier& other) const { return compare_to(other) < 0; }

 private:
  std::string name_;
  bool is_inbox_;
};

}  // namespace Mirel::Imap

template <>
struct std::hash<Mirel::Imap::MailboxSpecifier> {
  size_t operator()(const Mirel::Imap::MailboxSpecifier& mailbox) const { return mailbox.hash(); }
};
