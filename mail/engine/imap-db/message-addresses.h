#pragma once
// The addresses of one message and the contacts harvested from them, each with an importance that
// says how close the message is to the account's owner (sent by them, sent to them, or neither); and
// the two contact-table operations that read and store one harvested contact.
#include <giomm/cancellable.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

namespace Mirel {
class Contact;
class Email;
namespace Db {
class Connection;
class Result;
}  // namespace Db
}  // namespace Mirel

namespace Mirel::ImapDB {

class MessageRow;

class MessageAddresses {
 public:
  using AddressList = std::shared_ptr<RFC822::MailboxAddresses>;
  using ContactList = std::vector<std::shared_ptr<Contact>>;

  static std::shared_ptr<MessageAddresses> create_from_email(const std::string& account_owner_email,
                                                             const Email& email);
  static std::shared_ptr<MessageAddresses> create_from_row(const std::string& account_owner_email,
                                                           const MessageRow& row);
  // A column that cannot be read counts as absent.
  static std::shared_ptr<MessageAddresses> create_from_result(const std::string& account_owner_email,
                                                              const Db::Result& result);

  MessageAddresses(const std::string& account_owner_email, AddressList sender, AddressList from,
                   AddressList to, AddressList cc, AddressList bcc);

  // At most one per normalized address, in no particular order.
  const ContactList& get_contacts() const { return contacts_; }
  int get_from_importance() const { return from_importance_; }
  int get_to_importance() const { return to_importance_; }
  int get_cc_importance() const { return cc_importance_; }

 private:
  AddressList sender_, from_, to_, cc_, bcc_;
  int from_importance_ = -1, to_importance_ = -1, cc_importance_ = -1;
  ContactList contacts_;
};

// The stored contact of that exact address, or none.
std::shared_ptr<Contact> do_fetch_contact(Db::Connection& cx, const std::string& email,
                                          const Glib::RefPtr<Gio::Cancellable>& cancellable);
// Stores a harvested contact: a stored one keeps its name when the new one is empty, gains the new
// flags and keeps the higher importance.
void do_update_contact(Db::Connection& cx, const Contact& contact,
                       const Glib::RefPtr<Gio::Cancellable>& cancellable);

}  // namespace Mirel::ImapDB
