#pragma once
// A recipient field: the text typed is parsed into mailbox addresses, and addresses set from outside
// rewrite the text in their normalised form.
#include <gtkmm/entry.h>

#include <memory>

#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

class EmailEntry : public Gtk::Entry {
 public:
  // `composer` owns the entry and outlives it; Tab moves the focus on inside it.
  explicit EmailEntry(Gtk::Widget* composer);

  bool get_valid_or_empty() const { return valid_or_empty_; }
  void set_valid_or_empty(bool value);
  bool get_empty() const { return empty_; }
  void set_empty(bool value);
  const std::shared_ptr<Mirel::RFC822::MailboxAddresses>& get_addresses() const { return addresses_; }
  void set_addresses(std::shared_ptr<Mirel::RFC822::MailboxAddresses> addresses);

  // Set on every edit and whenever set addresses rewrite the text; only the composer clears it.
  bool modified = false;

  // Emitted on every set, also of an unchanged value.
  sigc::signal<void()>& signal_valid_or_empty_changed() { return valid_or_empty_changed_; }
  sigc::signal<void()>& signal_empty_changed() { return empty_changed_; }
  sigc::signal<void()>& signal_addresses_changed() { return addresses_changed_; }

 protected:
  void on_changed() override;

 private:
  void on_addresses_changed();
  bool on_key_press(GdkEventKey* event);

  Gtk::Widget* composer_;
  bool updating_ = false;
  bool valid_or_empty_ = true;
  bool empty_ = true;
  std::shared_ptr<Mirel::RFC822::MailboxAddresses> addresses_;
  sigc::signal<void()> valid_or_empty_changed_;
  sigc::signal<void()> empty_changed_;
  sigc::signal<void()> addresses_changed_;
};
