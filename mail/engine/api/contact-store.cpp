/*
 * Looks contacts up by normalized address and merges new ones into the map, announcing what
 * changed.
 */
#include "mail/engine/api/contact-store.h"

namespace Mirel {

std::shared_ptr<Contact> ContactStore::get_by_rfc822(const RFC822::MailboxAddress& address) const {
  auto it = contacts_.find(Contact::normalize(address.get_address()));
  return it == contacts_.end() ? nullptr : it->second;
}

void ContactStore::update_contacts(const ContactList& new_contacts) {
  for (const auto& contact : new_contacts) {
    if (!contact) continue;
    // Leaves an existing entry untouched, so the stored object keeps its identity for those who
    // hold it.
    auto [it, inserted] = contacts_.try_emplace(contact->get_normalized_email(), contact);
    if (inserted) {
      notify_contact_added(contact);
      continue;
    }
    const auto& stored = it->second;
    // With 50 stored, an incoming 50 or 30 is ignored without a signal; 70 is taken and announced.
    if (stored->get_highest_importance() >= contact->get_highest_importance()) continue;
    stored->set_highest_importance(contact->get_highest_importance());
    notify_contact_updated(stored);
  }
}

}  // namespace Mirel
