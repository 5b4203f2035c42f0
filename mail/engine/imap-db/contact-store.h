#pragma once
// The address book of an IMAP account as the client sees it: the contacts its local store holds,
// with the one change the client makes to them, marking them with contact flags, written through
// the local store one contact at a time.
#include <memory>

#include "mail/engine/api/contact-store.h"

namespace Mirel::ImapDB {
class Account;
}

namespace Mirel::ImapEngine {

class ContactStore : public Mirel::ContactStore {
 public:
  // The local store owns its contact store, so this one only observes it.
  static std::shared_ptr<ContactStore> create(const std::shared_ptr<ImapDB::Account>& account);
  explicit ContactStore(const std::shared_ptr<ImapDB::Account>& account);

  // Contact by contact, in order: a contact gets an empty flag set when it has none, gains `to_add`,
  // loses `to_remove` (so a flag in both ends up absent), and is stored before the next one is
  // touched. The first error of the store ends the marking; the contact it hit is changed in memory
  // only.
  Halcyra::Task<void> mark_contacts_async(ContactList contacts, std::shared_ptr<ContactFlags> to_add,
                                          std::shared_ptr<ContactFlags> to_remove) override;

 private:
  std::weak_ptr<ImapDB::Account> account_;
};

}  // namespace Mirel::ImapEngine
