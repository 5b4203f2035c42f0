#pragma once
// One entry of an account's address book: an address the account exchanged mail with, its display
// name, the highest importance it has had in any message, and its flags. The normalized address is
// the key under which the contact store keeps it.
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/property.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"

namespace Mirel {

class Contact : public BaseObject {
 public:
  // `normalized_email` is computed from `email` when none is given, and stored unchanged otherwise.
  Contact(std::string email, std::optional<std::string> real_name, int32_t highest_importance,
          std::optional<std::string> normalized_email, std::shared_ptr<ContactFlags> contact_flags);
  static std::shared_ptr<Contact> create(std::string email, std::optional<std::string> real_name,
                                         int32_t highest_importance,
                                         std::optional<std::string> normalized_email = std::nullopt,
                                         std::shared_ptr<ContactFlags> contact_flags = {});
  // The address's address and name, no flags.
  static std::shared_ptr<Contact> create_from_rfc822_address(const RFC822::MailboxAddress& address,
                                                             int32_t highest_importance);

  // Canonical decomposition, then Unicode case folding; nothing trimmed or otherwise rewritten.
  static std::string normalize(const std::string& email);

  const std::string& get_normalized_email() const { return normalized_email_; }
  const std::string& get_email() const { return email_; }
  const std::optional<std::string>& get_real_name() const { return real_name_; }
  int32_t get_highest_importance() const { return highest_importance_.get(); }
  void set_highest_importance(int32_t importance);
  const std::shared_ptr<ContactFlags>& get_contact_flags() const { return contact_flags_.get(); }
  void set_contact_flags(std::shared_ptr<ContactFlags> flags);

  std::shared_ptr<RFC822::MailboxAddress> get_rfc822_address() const;
  // False without flags.
  bool always_load_remote_images() const;

  sigc::signal<void()>& signal_highest_importance_changed() { return highest_importance_.signal_changed(); }
  sigc::signal<void()>& signal_contact_flags_changed() { return contact_flags_.signal_changed(); }

 private:
  std::string normalized_email_;
  std::string email_;
  std::optional<std::string> real_name_;
  Halcyra::Property<int32_t> highest_importance_{0};
  Halcyra::Property<std::shared_ptr<ContactFlags>> contact_flags_;
};

}  // namespace Mirel
