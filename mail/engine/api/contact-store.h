#pragma once
// An account's address book, keyed by normalized address. New sightings of an address are merged:
// only a higher importance changes a stored contact. The local store feeds it; the account engine
// implements flag marking, which stores the change.
#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"

namespace Mirel {

class ContactStore : public BaseObject {
 public:
  using ContactMap = std::unordered_map<std::string, std::shared_ptr<Contact>>;
  using ContactList = std::vector<std::shared_ptr<Contact>>;
  using ContactSignal = sigc::signal<void(const std::shared_ptr<Contact>&)>;

  virtual ~ContactStore() = default;

  // Live: follows later merges. Keyed by normalized address, exact strings.
  const ContactMap& get_contacts() const { return contacts_; }
  // The contact stored under the normalized form of the address's address, or none.
  std::shared_ptr<Contact> get_by_rfc822(const RFC822::MailboxAddress& address) const;
  // For each contact in order: a stored contact under its key takes its importance when that is
  // higher (name, address and flags stay) and is announced as updated; an unknown key stores the
  // given object and announces it as added. Null entries are skipped.
  void update_contacts(const ContactList& new_contacts);

  // Adds `to_add` and removes `to_remove` (either may be none) on every contact and stores the
  // change.
  virtual Halcyra::Task<void> mark_contacts_async(ContactList contacts, std::shared_ptr<ContactFlags> to_add,
                                                  std::shared_ptr<ContactFlags> to_remove) = 0;

  ContactSignal& signal_contact_added() { return contact_added_; }
  ContactSignal& signal_contact_updated() { return contact_updated_; }

 protected:
  ContactStore() = default;

  virtual void notify_contact_added(const std::shared_ptr<Contact>& contact) { contact_added_.emit(contact); }
  virtual void notify_contact_updated(const std::shared_ptr<Contact>& contact) {
    contact_updated_.emit(contact);
  }

 private:
  ContactMap contacts_;
  ContactSignal contact_added_;
  ContactSignal contact_updated_;
};

}  // namespace Mirel
