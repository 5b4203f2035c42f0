#pragma once
// One account of the desktop's accounts service: its provider, display name, enabled switch and
// settings, each either of the account itself or of one of its services (select_service()). Changes
// are kept in memory until store() writes them to the accounts database.
#include <glibmm/variant.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/online-accounts/detail/gobject-ptr.h"

typedef struct _AgAccount AgAccount;

namespace Halcyra::OnlineAccounts {

class Account {
 public:
  // Holds a reference of its own to `account`.
  explicit Account(AgAccount* account);
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  unsigned get_id() const;
  std::string get_provider_name() const;
  // None when the account has none.
  std::optional<std::string> get_display_name() const;
  void set_display_name(const std::string& name);

  // The settings and the enabled switch below apply to this service of the account; none selects the
  // account's own. Raises Gio::Error NOT_FOUND for a service the service files do not name.
  void select_service(const std::optional<std::string>& service_name);
  bool get_enabled() const;
  void set_enabled(bool enabled);
  std::optional<Glib::VariantBase> get_value(const std::string& key) const;
  // An empty variant removes the key.
  void set_value(const std::string& key, const Glib::VariantBase& value);

  // Writes the changes to the database; raises its error. Blocks while the database is locked.
  void store();
  // Marks the account deleted; store() removes it.
  void delete_account();

  AgAccount* gobj() const { return account_.get(); }

 private:
  detail::GObjectPtr<AgAccount> account_;
};

}  // namespace Halcyra::OnlineAccounts
