/*
 * Keeps a sorted GTK list of the contact store's more important contacts, for
 * ContactEntryCompletion to search and display. The constructor copies the existing contacts in,
 * then follows the store's added and updated signals. Each row's markup starts as the plain
 * escaped address and is overwritten with highlighted text as the completion matches typed keys.
 */
#include "mail/client/composer/contact-list-store.h"

#include <glib.h>
#include <glibmm/markup.h>


namespace {

// Missing sorts first; otherwise normalised and case-folded, compared byte by byte.
int compare_optional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return Mirel::Contact::normalize(*a).compare(Mirel::Contact::normalize(*b));
}

}  // namespace

const ContactListStore::Columns& ContactListStore::columns() {
  // One shared record, because GTK assigns column indexes as columns are added and the model must
  // be read with the same record it was built from.
  static const Columns c;
  return c;
}

ContactListStore::ContactListStore(std::shared_ptr<Mirel::ContactStore> contact_store)
    : Gtk::ListStore(columns()), contact_store_(std::move(contact_store)) {
  for (const auto& [key, contact] : contact_store_->get_contacts()) add_contact(contact);
  // Sorting is switched on after the initial fill, so the rows are ordered once rather than at
  // each insertion.
  set_sort_func(columns().contact_object, sigc::mem_fun(*this, &ContactListStore::sort));
  set_sort_column(columns().contact_object, Gtk::SORT_ASCENDING);
  connections_ += contact_store_->signal_contact_added().connect(sigc::mem_fun(*this, &ContactListStore::add_contact));
  connections_ +=
      contact_store_->signal_contact_updated().connect(sigc::mem_fun(*this, &ContactListStore::update_contact));
}

Glib::RefPtr<ContactListStore> ContactListStore::create(std::shared_ptr<Mirel::ContactStore> contact_store) {
  if (!contact_store) {
    g_critical("MIREL_IS_CONTACT_STORE (contact_store)");
    return {};
  }
  return Glib::RefPtr<ContactListStore>(new ContactListStore(std::move(contact_store)));
}

// An importance of 59 is left out and 60 gets in.
void ContactListStore::add_contact(const std::shared_ptr<Mirel::Contact>& contact) {
  // Addresses seen only once in passing would crowd the popup.
  if (!contact || contact->get_highest_importance() <= 59) return;
  auto row = *append();
  row[columns().contact_object] = contact;
  // Escaped because the cell renders markup, where the angle brackets around an address would be
  // read as a tag.
  row[columns().contact_markup_name] = Glib::Markup::escape_text(contact->get_rfc822_address()->to_rfc822_string());
  row[columns().prior_keys] = std::set<std::string>();
}

void ContactListStore::update_contact(const std::shared_ptr<Mirel::Contact>& contact) {
  for (auto iter = children().begin(); iter; ++iter) {
    std::shared_ptr<Mirel::Contact> c = (*iter)[columns().contact_object];
    // Compared by identity, so the signal must carry the very object the row holds. The row shares
    // that object and already sees its new values; row_changed only tells the views to read them
    // again.
    if (c == contact) {
      row_changed(get_path(iter), iter);
      return;
    }
  }
}

std::shared_ptr<Mirel::Contact> ContactListStore::get_contact(const Gtk::TreeIter& iter) const {
  if (!iter) {
    g_critical("iter != NULL");
    return nullptr;
  }
  return (*iter)[columns().contact_object];
}

std::string ContactListStore::get_rfc822_string(const Gtk::TreeIter& iter) const {
  auto contact = get_contact(iter);
  return contact ? contact->get_rfc822_address()->to_rfc822_string() : std::string();
}

void ContactListStore::set_highlighted_result(const Gtk::TreeIter& iter, const std::string& highlighted_result,
                                              const std::string& current_address_key) {
  if (!iter) {
    g_critical("iter != NULL");
    return;
  }
  std::set<std::string> keys = (*iter)[columns().prior_keys];
  if (keys.count(current_address_key)) return;
  // The key has to be stored before the markup. Each write emits row-changed, on which the
  // completion's filter runs match again for this row; that nested call finds the key and returns,
  // whereas with the writes swapped it would write the markup again without end.
  keys.insert(current_address_key);
  (*iter)[columns().prior_keys] = keys;
  (*iter)[columns().contact_markup_name] = highlighted_result;
}

// A negative result places a first. Importance runs downwards, so 90 comes before 60; ties go by
// real name, with nameless contacts first, and then by normalised email.
int ContactListStore::sort(const Gtk::TreeIter& a, const Gtk::TreeIter& b) const {
  std::shared_ptr<Mirel::Contact> ca = (*a)[columns().contact_object];
  std::shared_ptr<Mirel::Contact> cb = (*b)[columns().contact_object];
  if (ca == cb) return 0;
  if (!ca) return -1;
  if (!cb) return 1;
  if (ca->get_highest_importance() != cb->get_highest_importance())
    return ca->get_highest_importance() > cb->get_highest_importance() ? -1 : 1;
  if (int c = compare_optional(ca->get_real_name(), cb->get_real_name())) return c < 0 ? -1 : 1;
  int c = ca->get_normalized_email().compare(cb->get_normalized_email());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
