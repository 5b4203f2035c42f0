/*
 * Applies flag changes to contacts in memory and hands each contact to the local account to be
 * stored, holding that account only weakly between contacts.
 */
#include "mail/engine/imap-db/contact-store.h"

#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/account.h"

namespace Mirel::ImapEngine {

std::shared_ptr<ContactStore> ContactStore::create(const std::shared_ptr<ImapDB::Account>& account) {
  return std::make_shared<ContactStore>(account);
}

ContactStore::ContactStore(const std::shared_ptr<ImapDB::Account>& account) : account_(account) {}

Halcyra::Task<void> ContactStore::mark_contacts_async(ContactList contacts,
                                                      std::shared_ptr<ContactFlags> to_add,
                                                      std::shared_ptr<ContactFlags> to_remove) {
  for (const auto& contact : contacts) {
    if (!contact) continue;
    if (!contact->get_contact_flags()) contact->set_contact_flags(ContactFlags::create());
    const auto& flags = contact->get_contact_flags();
    if (to_add) flags->add_all(*to_add);
    if (to_remove) flags->remove_all(*to_remove);
    // Locked anew for each contact, because the account may go away during an earlier wait; the
    // strong reference then keeps it alive until this contact's update ends. With no contacts in
    // the list, NOT_OPEN is not raised.
    auto account = account_.lock();
    if (!account) raise_engine_error(EngineError::NOT_OPEN, "Database not open");
    co_await account->update_contact_flags_async(contact, {});
  }
}

}  // namespace Mirel::ImapEngine
