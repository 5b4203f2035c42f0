#pragma once
// The settings of one mail account: names and addresses, provider, how many days of mail to keep in
// step, special folders, signature, the server settings of an account on another provider, and the
// IMAP and SMTP credentials. They live in the key file "mirel.ini" in the account's own directory,
// which is named by the account's address. Passwords never go into the file: the client's credentials
// mediator stores, clears, looks up and prompts for them.
//
// Every setter of a setting notifies signal_notify() with the setting's name ("real-name"), also when
// the value stays. Main loop only.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/tlsconnection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-root.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/api/service.h"
#include "mail/engine/api/special-folder-type.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

namespace Mirel {

class Engine;
class SharedEndpoints;
namespace Nonblocking {
class Mutex;
}

class AccountInformation : public BaseObject, public std::enable_shared_from_this<AccountInformation> {
 public:
  using UntrustedHostSignal = sigc::signal<void(const std::shared_ptr<Endpoint>&, EndpointSecurityType,
                                                const Glib::RefPtr<Gio::TlsConnection>&, Service)>;
  using MailboxList = std::vector<std::shared_ptr<RFC822::MailboxAddress>>;
  // Makes the root of a special-folder path from its first stored name. The IMAP layer installs its
  // own; the default follows the same rule: an inbox name (any case) gives the case-insensitive
  // "INBOX", any other name a case-sensitive root of that name.
  using FolderRootFactory = std::function<std::shared_ptr<FolderRoot>(const std::string& name)>;

  static constexpr const char* kSettingsFilename = "mirel.ini";
  static constexpr const char* kGroup = "AccountInformation";

  AccountInformation() = default;
  AccountInformation(const AccountInformation&) = delete;
  AccountInformation& operator=(const AccountInformation&) = delete;
  virtual ~AccountInformation() = default;

  // A new account with no key file: a copy in the sense of is_copy().
  static std::shared_ptr<AccountInformation> create() { return std::make_shared<AccountInformation>(); }
  // Reads the account kept in `account_dir`, whose name is the address. A missing, unreadable or
  // broken file, a missing key or a value of the wrong type gives that setting's default. Raises
  // INVALID_ARGUMENT for a directory whose name cannot be an account's (see get_account_dir).
  static std::shared_ptr<AccountInformation> create_from_file(const Glib::RefPtr<Gio::File>& account_dir);
  // Filled by copy_from(); no settings directory, no key file.
  static std::shared_ptr<AccountInformation> create_temp_copy(const AccountInformation& other);
  // The directory of the account `email` below the engine's user-data directory. The address is
  // used as a file name, so one that is empty, holds "/" or a NUL, or is "." or "..", is refused with
  // INVALID_ARGUMENT rather than let it name another place.
  static Glib::RefPtr<Gio::File> get_account_dir(const Glib::RefPtr<Gio::File>& user_data_dir,
                                                 const std::string& email);
  static bool is_valid_account_dir_name(const std::string& email);

  // Once per engine open: a fresh table of shared endpoints.
  static void init();
  static void set_folder_root_factory(FolderRootFactory factory);
  // The engine these accounts register with and take the mediator from; the process's engine when
  // none is set (tests set their own).
  static void set_engine(std::shared_ptr<Engine> engine);
  // The next ordinal handed to an account whose file has none.
  static int32_t get_default_ordinal();
  static void reset_default_ordinal_for_testing();

  const Glib::RefPtr<Gio::File>& get_settings_dir() const { return settings_dir_; }
  const Glib::RefPtr<Gio::File>& get_settings_file() const { return settings_file_; }
  // No key file: cannot be saved or removed.
  bool is_copy() const { return !settings_file_; }

  const std::optional<std::string>& get_real_name() const { return real_name_; }
  void set_real_name(std::optional<std::string> v);
  const std::optional<std::string>& get_nickname() const { return nickname_; }
  void set_nickname(std::optional<std::string> v);
  // The account's address, which is also its key in the engine's registry.
  const std::optional<std::string>& get_email() const { return email_; }
  void set_email(std::optional<std::string> email);
  const std::optional<MailboxList>& get_alternate_mailboxes() const { return alternate_mailboxes_; }
  // Appended unless an equal address is there already.
  void add_alternate_mailbox(std::shared_ptr<RFC822::MailboxAddress> address);
  // None or an empty list leaves none.
  void replace_alternate_mailboxes(const std::optional<MailboxList>& addresses);

  ServiceProvider get_service_provider() const { return service_provider_; }
  void set_service_provider(ServiceProvider v);
  int32_t get_prefetch_period_days() const { return prefetch_period_days_; }
  void set_prefetch_period_days(int32_t v);
  // Always true where the provider keeps sent mail itself.
  bool get_save_sent_mail() const { return !allow_save_sent_mail() || save_sent_mail_; }
  void set_save_sent_mail(bool v);
  // False for GMAIL only.
  bool allow_save_sent_mail() const { return service_provider_ != ServiceProvider::GMAIL; }
  int32_t get_ordinal() const { return ordinal_; }
  void set_ordinal(int32_t v);

  const std::optional<std::string>& get_default_imap_server_host() const { return imap_host_; }
  void set_default_imap_server_host(std::optional<std::string> v);
  // The two ports do not notify.
  uint16_t get_default_imap_server_port() const { return imap_port_; }
  void set_default_imap_server_port(uint16_t v) { imap_port_ = v; }
  bool get_default_imap_server_ssl() const { return imap_ssl_; }
  void set_default_imap_server_ssl(bool v);
  bool get_default_imap_server_starttls() const { return imap_starttls_; }
  void set_default_imap_server_starttls(bool v);
  const std::optional<std::string>& get_default_smtp_server_host() const { return smtp_host_; }
  void set_default_smtp_server_host(std::optional<std::string> v);
  uint16_t get_default_smtp_server_port() const { return smtp_port_; }
  void set_default_smtp_server_port(uint16_t v) { smtp_port_ = v; }
  bool get_default_smtp_server_ssl() const { return smtp_ssl_; }
  void set_default_smtp_server_ssl(bool v);
  bool get_default_smtp_server_starttls() const { return smtp_starttls_; }
  void set_default_smtp_server_starttls(bool v);
  bool get_default_smtp_use_imap_credentials() const { return smtp_use_imap_credentials_; }
  void set_default_smtp_use_imap_credentials(bool v);
  bool get_default_smtp_server_noauth() const { return smtp_noauth_; }
  void set_default_smtp_server_noauth(bool v);

  bool get_use_email_signature() const { return use_email_signature_; }
  void set_use_email_signature(bool v);
  const std::optional<std::string>& get_email_signature() const { return email_signature_; }
  void set_email_signature(std::optional<std::string> v);

  const std::shared_ptr<FolderPath>& get_drafts_folder_path() const { return drafts_path_; }
  void set_drafts_folder_path(std::shared_ptr<FolderPath> v);
  const std::shared_ptr<FolderPath>& get_sent_mail_folder_path() const { return sent_path_; }
  void set_sent_mail_folder_path(std::shared_ptr<FolderPath> v);
  const std::shared_ptr<FolderPath>& get_spam_folder_path() const { return spam_path_; }
  void set_spam_folder_path(std::shared_ptr<FolderPath> v);
  const std::shared_ptr<FolderPath>& get_trash_folder_path() const { return trash_path_; }
  void set_trash_folder_path(std::shared_ptr<FolderPath> v);
  const std::shared_ptr<FolderPath>& get_archive_folder_path() const { return archive_path_; }
  void set_archive_folder_path(std::shared_ptr<FolderPath> v);
  // DRAFTS, SENT, SPAM, TRASH and ARCHIVE; none for any other type.
  std::shared_ptr<FolderPath> get_special_folder_path(SpecialFolderType type) const;
  void set_special_folder_path(SpecialFolderType type, std::shared_ptr<FolderPath> path);

  const std::shared_ptr<Credentials>& get_imap_credentials() const { return imap_credentials_; }
  void set_imap_credentials(std::shared_ptr<Credentials> c);
  bool get_imap_remember_password() const { return imap_remember_password_; }
  void set_imap_remember_password(bool v);
  // None when the SMTP server needs no login.
  const std::shared_ptr<Credentials>& get_smtp_credentials() const { return smtp_credentials_; }
  void set_smtp_credentials(std::shared_ptr<Credentials> c);
  bool get_smtp_remember_password() const { return smtp_remember_password_; }
  void set_smtp_remember_password(bool v);
  bool get_save_drafts() const { return save_drafts_; }
  void set_save_drafts(bool v);
  // Made by the online-accounts import rather than by the user: only such an account is deleted
  // when its desktop service is switched off.
  bool get_imported_online_account() const { return imported_online_account_; }
  void set_imported_online_account(bool v);

  // (real name, address).
  std::shared_ptr<RFC822::MailboxAddress> get_primary_mailbox_address() const;
  std::shared_ptr<RFC822::MailboxAddresses> get_primary_from() const;
  // The primary address first, then the alternates in order.
  MailboxList get_all_mailboxes() const;

  // By ordinal, then by the collation of the nicknames.
  static int compare_ascending(const AccountInformation& a, const AccountInformation& b);
  // Everything but the settings directory, the key file and the endpoints; credentials and paths are
  // shared with `other`.
  void copy_from(const AccountInformation& other);

  // Made on first demand from the provider's preset or the OTHER server settings, shared with every
  // account on the same server with the same TLS flags, and kept for this object's life: later
  // changes of the server settings do not change it.
  std::shared_ptr<Endpoint> get_imap_endpoint();
  std::shared_ptr<Endpoint> get_smtp_endpoint();
  std::shared_ptr<Endpoint> get_endpoint_for_service(Service service);
  // A new Message-ID ("<unique@host>", without the brackets) for a message of this account: its
  // outgoing server's host names where it was made.
  std::string generate_message_id();

  // Saves the key file and registers the account with the engine. Never raises: problems are logged.
  Halcyra::Task<void> store_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Clears the stored passwords and deletes the account's directory. Never raises.
  Halcyra::Task<void> remove_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Every operation below that needs the mediator raises NOT_OPEN "Mirel.Engine instance needs to be
  // open with a valid Mirel.CredentialsMediator" without one, and passes its errors on.
  //
  // True when the requested credentials are complete at the end, false when the user cancelled.
  // `force_request` (the server refused the password) drops the IMAP password held here (or, without
  // IMAP, the SMTP one) and asks the user for it instead of the store. The stored password stays
  // until the server accepts the one typed: a briefly failing server or a password changed elsewhere
  // then loses nothing.
  Halcyra::Task<bool> fetch_passwords_async(ServiceFlag services, bool force_request);
  // The services whose password the store did not have.
  Halcyra::Task<ServiceFlag> get_passwords_async(ServiceFlag services);
  // False when the user cancelled. What the user typed is held here, and goes to the store (or, not
  // to be remembered, clears it) once the server accepts it: store_accepted_password_async.
  Halcyra::Task<bool> prompt_passwords_async(ServiceFlag services);
  // After a login with `accepted`: stores the password typed at a prompt, by its remember setting,
  // when those are still this account's credentials for `service`; else does nothing.
  Halcyra::Task<void> store_accepted_password_async(Service service,
                                                    std::shared_ptr<const Credentials> accepted);
  // Stores or clears each service's password by its remember setting.
  Halcyra::Task<void> update_stored_passwords_async(ServiceFlag services);
  // Tries both; raises the last error met.
  Halcyra::Task<void> clear_stored_passwords_async(ServiceFlag services);

  // One of the account's endpoints met a server certificate that it does not trust.
  UntrustedHostSignal& signal_untrusted_host() { return untrusted_host_; }
  sigc::signal<void(const std::string&)>& signal_notify() { return notify_; }

 private:
  void notify(const char* property) { notify_.emit(property); }
  void read_key_file(const Glib::RefPtr<Gio::File>& account_dir);
  std::string to_key_file_data() const;
  std::shared_ptr<FolderPath> build_folder_path(const std::vector<std::string>& names) const;
  std::shared_ptr<Endpoint> make_endpoint(Service service) const;
  std::shared_ptr<Endpoint> share_endpoint(Service service, std::shared_ptr<Endpoint> made);
  void set_imap_password(std::optional<std::string> password);
  void set_smtp_password(std::optional<std::string> password);
  std::shared_ptr<Engine> engine() const;

  Glib::RefPtr<Gio::File> settings_dir_;
  Glib::RefPtr<Gio::File> settings_file_;

  std::optional<std::string> real_name_;
  std::optional<std::string> nickname_;
  std::optional<std::string> email_;
  std::optional<MailboxList> alternate_mailboxes_;
  ServiceProvider service_provider_ = ServiceProvider::GMAIL;
  int32_t prefetch_period_days_ = 0;
  bool save_sent_mail_ = true;
  int32_t ordinal_ = 0;
  std::optional<std::string> imap_host_;
  uint16_t imap_port_ = 0;
  bool imap_ssl_ = false;
  bool imap_starttls_ = false;
  std::optional<std::string> smtp_host_;
  uint16_t smtp_port_ = 0;
  bool smtp_ssl_ = false;
  bool smtp_starttls_ = false;
  bool smtp_use_imap_credentials_ = false;
  bool smtp_noauth_ = false;
  bool use_email_signature_ = false;
  std::optional<std::string> email_signature_;
  std::shared_ptr<FolderPath> drafts_path_;
  std::shared_ptr<FolderPath> sent_path_;
  std::shared_ptr<FolderPath> spam_path_;
  std::shared_ptr<FolderPath> trash_path_;
  std::shared_ptr<FolderPath> archive_path_;
  std::shared_ptr<Credentials> imap_credentials_ = Credentials::create(std::nullopt, std::nullopt);
  bool imap_remember_password_ = true;
  std::shared_ptr<Credentials> smtp_credentials_ = Credentials::create(std::nullopt, std::nullopt);
  bool smtp_remember_password_ = true;
  // Typed at a prompt and not yet accepted by the server, so not yet in the store.
  ServiceFlag unsaved_passwords_ = ServiceFlag::NONE;
  bool save_drafts_ = true;
  bool imported_online_account_ = false;

  std::shared_ptr<Endpoint> imap_endpoint_;
  std::shared_ptr<Endpoint> smtp_endpoint_;
  // One store at a time: a write begun earlier never lands over a later one's newer values.
  std::shared_ptr<Nonblocking::Mutex> store_mutex_;
  bool removed_ = false;
  // Endpoints are shared and outlive this object; its relays end with it.
  Halcyra::ScopedConnection imap_untrusted_;
  Halcyra::ScopedConnection smtp_untrusted_;

  UntrustedHostSignal untrusted_host_;
  sigc::signal<void(const std::string&)> notify_;
};

}  // namespace Mirel
