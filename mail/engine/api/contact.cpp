/*
 * Creates contacts and derives the key under which they are found. The key is made by normalize(),
 * which the contact store also applies to the addresses it looks up, so a change there alters
 * stored keys and lookups alike. Importance and flags are written through a shared helper, while
 * the address and name have no setter.
 */
#include "mail/engine/api/contact.h"

#include <glib.h>

#include "mail/engine/api/detail/notify-property.h"

namespace Mirel {

namespace {
using GChars = std::unique_ptr<char, decltype(&g_free)>;
}

// Lets different spellings share a key: "É" as one code point and as "E" plus a combining accent
// both end as "e" plus that accent.
std::string Contact::normalize(const std::string& email) {
  // Invalid UTF-8 (an address from a broken header) would make normalisation answer nothing; it is
  // made valid first so that every address has a key.
  GChars valid(g_utf8_make_valid(email.data(), gssize(email.size())), &g_free);
  GChars normalized(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_DEFAULT), &g_free);
  // Folding falls back to the unnormalized but valid text if normalization returned null.
  GChars folded(g_utf8_casefold(normalized ? normalized.get() : valid.get(), -1), &g_free);
  // The text is copied into the returned string before the GLib buffers are freed.
  return folded.get();
}

// Relies on `normalized_email_` being declared before `email_`: members are initialized in
// declaration order, so normalize() reads `email` before it is moved from. Swapping the fields
// would compute the key from a moved-from string.
Contact::Contact(std::string email, std::optional<std::string> real_name, int32_t highest_importance,
                 std::optional<std::string> normalized_email, std::shared_ptr<ContactFlags> contact_flags)
    : normalized_email_(normalized_email ? std::move(*normalized_email) : normalize(email)),
      email_(std::move(email)),
      real_name_(std::move(real_name)),
      highest_importance_(highest_importance),
      contact_flags_(std::move(contact_flags)) {}

std::shared_ptr<Contact> Contact::create(std::string email, std::optional<std::string> real_name,
                                         int32_t highest_importance,
                                         std::optional<std::string> normalized_email,
                                         std::shared_ptr<ContactFlags> contact_flags) {
  return std::make_shared<Contact>(std::move(email), std::move(real_name), highest_importance,
                                   std::move(normalized_email), std::move(contact_flags));
}

std::shared_ptr<Contact> Contact::create_from_rfc822_address(const RFC822::MailboxAddress& address,
                                                             int32_t highest_importance) {
  return create(address.get_address(), address.get_name(), highest_importance);
}

void Contact::set_highest_importance(int32_t importance) {
  detail::set_and_notify(highest_importance_, importance);
}

void Contact::set_contact_flags(std::shared_ptr<ContactFlags> flags) {
  detail::set_and_notify(contact_flags_, std::move(flags));
}

// Builds a new address from the original spelling, not from the normalized key.
std::shared_ptr<RFC822::MailboxAddress> Contact::get_rfc822_address() const {
  return RFC822::MailboxAddress::create(real_name_, email_);
}

// The flags pointer may be null, as it is by default in create(), so it is tested first.
bool Contact::always_load_remote_images() const {
  const auto& flags = contact_flags_.get();
  return flags && flags->always_load_remote_images();
}

}  // namespace Mirel
