#pragma once
// The sending account's contacts as a list for address completion, most important first. Each row
// carries the markup shown in the completion popup and the keys that markup has been written for.
#include <gtkmm/liststore.h>
#include <gtkmm/treerowreference.h>

#include <memory>
#include <set>
#include <string>

#include "common/connections.h"
#include "mail/engine/api/contact-store.h"

namespace ContactListStore_ {}

class ContactListStore : public Gtk::ListStore {
 public:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(contact_object);
      add(contact_markup_name);
      add(prior_keys);
    }
    Gtk::TreeModelColumn<std::shared_ptr<Mirel::Contact>> contact_object;
    Gtk::TreeModelColumn<Glib::ustring> contact_markup_name;
    Gtk::TreeModelColumn<std::set<std::string>> prior_keys;
  };
  static const Columns& columns();

  static Glib::RefPtr<ContactListStore> create(std::shared_ptr<Mirel::ContactStore> contact_store);

  std::shared_ptr<Mirel::Contact> get_contact(const Gtk::TreeIter& iter) const;
  // The row's contact address in RFC 822 form; empty without a contact.
  std::string get_rfc822_string(const Gtk::TreeIter& iter) const;
  // Writes the row's markup once per distinct key.
  void set_highlighted_result(const Gtk::TreeIter& iter, const std::string& highlighted_result,
                              const std::string& current_address_key);
  const std::shared_ptr<Mirel::ContactStore>& get_contact_store() const { return contact_store_; }

 protected:
  explicit ContactListStore(std::shared_ptr<Mirel::ContactStore> contact_store);

 private:
  void add_contact(const std::shared_ptr<Mirel::Contact>& contact);
  void update_contact(const std::shared_ptr<Mirel::Contact>& contact);
  int sort(const Gtk::TreeIter& a, const Gtk::TreeIter& b) const;

  std::shared_ptr<Mirel::ContactStore> contact_store_;
  Halcyra::Connections connections_;
};
