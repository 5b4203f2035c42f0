/*
 * Ranks the people named in one message by how the account's owner figures in it, and turns each
 * valid address into a contact carrying that rank. The factories all end in the one constructor,
 * whether the lists come from an email, a message row or a query result, and the constructor does
 * the whole computation, so an object is complete once built. The two free functions work on
 * ContactTable: the update fetches the stored contact first, then merges into it or inserts a new
 * row.
 */
#include "mail/engine/imap-db/message-addresses.h"

#include <algorithm>
#include <unordered_map>

#include "common/log.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/api/email.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/message-row.h"

namespace Mirel::ImapDB {

namespace {

// An absent list holds nobody, so the constructor can ask about every field without a null check.
bool holds(const MessageAddresses::AddressList& list, const std::string& normalized_owner) {
  return list && list->contains_normalized(normalized_owner);
}

}  // namespace

MessageAddresses::MessageAddresses(const std::string& account_owner_email, AddressList sender,
                                   AddressList from, AddressList to, AddressList cc, AddressList bcc)
    : sender_(std::move(sender)),
      from_(std::move(from)),
      to_(std::move(to)),
      cc_(std::move(cc)),
      bcc_(std::move(bcc)) {
  const auto& owner = account_owner_email;
  bool in_from = holds(sender_, owner) || holds(from_, owner);
  bool in_to = holds(to_, owner);
  // The tests run from the strongest case to the weakest, and the later ones only raise values: a
  // message from the owner with the owner also in Cc stays at 100/90/80.
  if (in_from) {
    from_importance_ = 100;
    to_importance_ = 90;
    cc_importance_ = 80;
  }
  if (in_to) {
    from_importance_ = std::max(from_importance_, 70);
    to_importance_ = std::max(to_importance_, 60);
    cc_importance_ = std::max(cc_importance_, 50);
  }
  // Also taken when the owner appears in no field, which gives 40/30/20. With it, at least one
  // case applies to every message, so no importance is left at -1.
  if (holds(cc_, owner) || holds(bcc_, owner) || (!in_from && !in_to)) {
    from_importance_ = std::max(from_importance_, 40);
    to_importance_ = std::max(to_importance_, 30);
    cc_importance_ = std::max(cc_importance_, 20);
  }

  // The map finds repeats by normalized address; the vector keeps the order of first appearance,
  // which the unordered map would lose.
  std::unordered_map<std::string, std::shared_ptr<Contact>> map;
  std::vector<std::string> order;
  auto add = [&](const AddressList& list, int importance) {
    if (!list) return;
    for (const auto& addr : list->get_all()) {
      if (!addr->is_valid()) continue;
      auto contact = Contact::create_from_rfc822_address(*addr, importance);
      auto [it, inserted] = map.try_emplace(contact->get_normalized_email(), contact);
      // On a tie the earlier contact stays, and a replacement keeps the place of the one it
      // replaces.
      if (inserted)
        order.push_back(it->first);
      else if (it->second->get_highest_importance() < importance)
        it->second = contact;
    }
  };
  // Added from the highest importance to the lowest: an address in From at 70 and again in Cc at
  // 50 stays at 70. Bcc has no importance of its own and shares that of Cc.
  add(sender_, from_importance_);
  add(from_, from_importance_);
  add(to_, to_importance_);
  add(cc_, cc_importance_);
  add(bcc_, cc_importance_);
  for (const auto& key : order) contacts_.push_back(map[key]);
}

std::shared_ptr<MessageAddresses> MessageAddresses::create_from_email(const std::string& owner,
                                                                      const Email& email) {
  return std::make_shared<MessageAddresses>(owner, email.get_sender(), email.get_from(), email.get_to(),
                                            email.get_cc(), email.get_bcc());
}

std::shared_ptr<MessageAddresses> MessageAddresses::create_from_row(const std::string& owner,
                                                                    const MessageRow& row) {
  return std::make_shared<MessageAddresses>(
      owner, MessageRow::unflatten_addresses(row.sender), MessageRow::unflatten_addresses(row.from),
      MessageRow::unflatten_addresses(row.to), MessageRow::unflatten_addresses(row.cc),
      MessageRow::unflatten_addresses(row.bcc));
}

std::shared_ptr<MessageAddresses> MessageAddresses::create_from_result(const std::string& owner,
                                                                       const Db::Result& result) {
  // Columns are found by name, so their order in the query does not matter. Each is read under its
  // own try, so one unreadable column does not cost the others.
  auto column = [&](const char* name) -> AddressList {
    try {
      const char* text = result.string_for(name);
      return MessageRow::unflatten_addresses(text ? MessageRow::Text(text) : std::nullopt);
    } catch (const Glib::Error& err) {
      if (err.domain() == Mirel::database_error_quark())
        HLOG_DEBUG("Error fetching addresses from message row: %s", err.what().c_str());
      return nullptr;
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  auto sender = column("sender");
  auto from = column("from_field");
  auto to = column("to_field");
  auto cc = column("cc");
  auto bcc = column("bcc");
  return std::make_shared<MessageAddresses>(owner, sender, from, to, cc, bcc);
}

std::shared_ptr<Contact> do_fetch_contact(Db::Connection& cx, const std::string& email,
                                          const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto stmt = cx.prepare(
      "SELECT real_name, highest_importance, normalized_email, flags FROM ContactTable WHERE email=?");
  stmt->bind_string(0, email);
  auto result = stmt->exec(cancellable);
  // Finished right after exec means that no row matched.
  if (result->get_finished()) return nullptr;
  const char* name = result->string_at(0);
  const char* normalized = result->string_at(2);
  const char* flags = result->string_at(3);
  return Contact::create(email, name ? std::optional<std::string>(name) : std::nullopt, result->int_at(1),
                         normalized ? std::optional<std::string>(normalized) : std::nullopt,
                         ContactFlags::deserialize(flags ? flags : ""));
}

void do_update_contact(Db::Connection& cx, const Contact& contact,
                       const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto stored = do_fetch_contact(cx, contact.get_email(), cancellable);
  const auto& new_flags = contact.get_contact_flags();
  bool new_has_flags = new_flags && new_flags->size() > 0;
  if (stored) {
    // A name that is absent or empty in the new contact must not wipe out the stored one.
    auto name = contact.get_real_name() && !contact.get_real_name()->empty() ? contact.get_real_name()
                                                                             : stored->get_real_name();
    std::shared_ptr<ContactFlags> flags;
    // The union is built in a fresh object, so neither contact's own flags change. Stored flags
    // are never dropped here.
    if (new_has_flags) {
      flags = ContactFlags::create();
      flags->add_all(*new_flags);
      if (stored->get_contact_flags()) flags->add_all(*stored->get_contact_flags());
    } else {
      flags = stored->get_contact_flags() ? stored->get_contact_flags() : ContactFlags::create();
    }
    auto stmt =
        cx.prepare("UPDATE ContactTable SET real_name=?, flags=?, highest_importance=? WHERE email=?");
    if (name)
      stmt->bind_string(0, *name);
    else
      stmt->bind_null(0);
    stmt->bind_string(1, flags->serialize());
    // Importance never falls: stored 100 and new 40 stays 100.
    stmt->bind_int(2, std::max(contact.get_highest_importance(), stored->get_highest_importance()));
    stmt->bind_string(3, contact.get_email());
    stmt->exec(cancellable);
    return;
  }
  auto stmt = cx.prepare(
      "INSERT INTO ContactTable(normalized_email, email, real_name, flags, highest_importance) VALUES(?, ?, "
      "?, ?, ?)");
  stmt->bind_string(0, contact.get_normalized_email());
  stmt->bind_string(1, contact.get_email());
  if (contact.get_real_name())
    stmt->bind_string(2, *contact.get_real_name());
  else
    stmt->bind_null(2);
  // Without flags the column stays null, which do_fetch_contact() reads as an empty text.
  if (new_has_flags)
    stmt->bind_string(3, new_flags->serialize());
  else
    stmt->bind_null(3);
  stmt->bind_int(4, contact.get_highest_importance());
  stmt->exec(cancellable);
}

}  // namespace Mirel::ImapDB
