/*
 * Keeps a recipient entry's text and its parsed address list in step, in both directions. Typing
 * goes through on_changed, which parses the text and calls set_addresses; a list set from outside
 * goes through on_addresses_changed, which rewrites the text. Both run synchronously and share
 * updating_, which stops either from setting off the other.
 */
#include "mail/client/composer/email-entry.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/stylecontext.h>

#include "mail/client/composer/contact-entry-completion.h"

EmailEntry::EmailEntry(Gtk::Widget* composer) : composer_(composer) {
  // Connected first, so handlers added later by others find the valid and empty flags already up
  // to date.
  signal_addresses_changed().connect(sigc::mem_fun(*this, &EmailEntry::on_addresses_changed));
  // Ahead of the completion's own handler, which would take Tab while its popup is open.
  signal_key_press_event().connect(sigc::mem_fun(*this, &EmailEntry::on_key_press), false);
  // An address that will not be accepted is marked where it is typed.
  signal_valid_or_empty_changed().connect([this] {
    if (valid_or_empty_)
      get_style_context()->remove_class("error");
    else
      get_style_context()->add_class("error");
  });
}

void EmailEntry::set_valid_or_empty(bool value) {
  valid_or_empty_ = value;
  valid_or_empty_changed_.emit();
}

void EmailEntry::set_empty(bool value) {
  empty_ = value;
  empty_changed_.emit();
}

void EmailEntry::set_addresses(std::shared_ptr<Mirel::RFC822::MailboxAddresses> addresses) {
  addresses_ = std::move(addresses);
  addresses_changed_.emit();
}

void EmailEntry::on_changed() {
  Gtk::Entry::on_changed();
  if (updating_) return;
  modified = true;
  // An edit makes the remembered popup row stale; Tab would otherwise insert it over the new text.
  if (auto completion = Glib::RefPtr<ContactEntryCompletion>::cast_dynamic(get_completion()))
    completion->reset_selection();
  std::string text = get_text().raw();
  if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) {
    updating_ = true;
    set_addresses(nullptr);
    updating_ = false;
    set_valid_or_empty(true);
    set_empty(true);
    return;
  }
  // With the flag set, on_addresses_changed updates the flags but leaves the text alone, so
  // half-typed input is not replaced by its normalised form.
  updating_ = true;
  set_addresses(Mirel::RFC822::MailboxAddresses::create_from_rfc822_string(text));
  updating_ = false;
}

void EmailEntry::on_addresses_changed() {
  if (addresses_ && addresses_->get_size() > 0) {
    set_empty(false);
    bool valid = true;
    // A single invalid address marks the entire field; a missing or empty list counts as valid and
    // empty.
    for (const auto& address : *addresses_) {
      if (!address->is_valid()) {
        valid = false;
        break;
      }
    }
    set_valid_or_empty(valid);
  } else {
    set_valid_or_empty(true);
    set_empty(true);
  }
  if (updating_) return;
  updating_ = true;
  modified = true;
  set_text(addresses_ ? addresses_->to_rfc822_string() : std::string());
  updating_ = false;
}

bool EmailEntry::on_key_press(GdkEventKey* event) {
  // The completion goes first, so the address is inserted and parsed before the focus leaves.
  // Returning true keeps Tab from the handlers behind this one.
  if (event->keyval == GDK_KEY_Tab) {
    if (auto completion = Glib::RefPtr<ContactEntryCompletion>::cast_dynamic(get_completion()))
      completion->trigger_selection();
    if (composer_) composer_->child_focus(Gtk::DIR_TAB_FORWARD);
    return true;
  }
  return false;
}
