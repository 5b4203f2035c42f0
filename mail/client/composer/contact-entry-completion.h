#pragma once
// Completes the comma-separated address under the cursor of an entry from a contact list, matching
// the typed prefix against the start of every word of each contact's address and name.
#include <gtkmm/entrycompletion.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/client/composer/contact-list-store.h"

class ContactEntryCompletion : public Gtk::EntryCompletion {
 public:
  static Glib::RefPtr<ContactEntryCompletion> create(const Glib::RefPtr<ContactListStore>& list_store);

  // Inserts the row the popup's keyboard cursor last rested on, as if it had been chosen.
  void trigger_selection();
  void reset_selection();

  // The address under the cursor of an entry's text.
  struct CurrentAddress {
    std::vector<std::string> pieces{""};
    size_t index = 0;
    std::string key;  // before the cursor, trimmed, normalised and case-folded
    std::string remainder;  // from the cursor on, trimmed
  };
  static CurrentAddress find_current_address(const std::string& text, int cursor_position);

  // Whether `needle` starts a word of `haystack`; `highlighted` is the escaped haystack with the
  // matched word starts in bold.
  static bool prefix_match(const std::string& needle, const std::string& haystack, std::string& highlighted);

 protected:
  explicit ContactEntryCompletion(const Glib::RefPtr<ContactListStore>& list_store);

 private:
  CurrentAddress current_address() const;
  bool match(const Glib::ustring& key, const Gtk::TreeModel::const_iterator& iter);
  bool on_match_selected(const Gtk::TreeIter& iter) override;
  bool cursor_on_match(const Gtk::TreeIter& iter);

  Glib::RefPtr<ContactListStore> list_store_;
  std::optional<Gtk::TreeRowReference> last_row_;
};
