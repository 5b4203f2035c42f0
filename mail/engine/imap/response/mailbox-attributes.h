#pragma once
// The attributes of one mailbox. The local store keeps serialize()'s text and reads it back with
// deserialize().
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/api/special-folder-type.h"
#include "mail/engine/imap/message/flags.h"
#include "mail/engine/imap/response/mailbox-attribute.h"

namespace Mirel::Imap {

class ListParameter;

class MailboxAttributes : public Flags {
 public:
  explicit MailboxAttributes(const std::vector<std::shared_ptr<MailboxAttribute>>& attrs = {});
  static std::shared_ptr<MailboxAttributes> create(
      const std::vector<std::shared_ptr<MailboxAttribute>>& attrs = {}) {
    return std::make_shared<MailboxAttributes>(attrs);
  }
  // Every element a string (or a small literal); TYPE_ERROR from the first that is not.
  static std::shared_ptr<MailboxAttributes> from_list(const ListParameter& listp);
  // The stored text back to a set: split at every single space, nothing trimmed.
  static std::shared_ptr<MailboxAttributes> deserialize(const std::optional<std::string>& str);

  // \Noselect or \NonExistent.
  bool get_is_no_select() const;
  // By the first special-use attribute present, XLIST's names first; NONE without one.
  SpecialFolderType get_special_folder_type() const;
};

}  // namespace Mirel::Imap
