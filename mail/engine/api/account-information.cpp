/*
 * Holds the settings of one mail account: reads them from a key file in the account's directory,
 * writes them back, makes the IMAP and SMTP endpoints and fetches passwords. read_key_file and
 * to_key_file_data must agree on keys and defaults. store_async takes its turn on a mutex, writes,
 * then hands the account to the engine; remove_async waits on the same mutex before it deletes. A
 * typed password stays marked as unsaved until store_accepted_password_async passes it to the
 * mediator. The ordinal counter, endpoint registry, engine override and root factory are static
 * and shared between accounts.
 */
#include "mail/engine/api/account-information.h"

#include <glib.h>
#include <gmime/gmime.h>

#include <cstring>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/provider-presets.h"
#include "mail/engine/api/shared-endpoints.h"
#include "mail/engine/util/util-files.h"

namespace Mirel {

namespace {

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>;
// The smart pointer owns the reference g_key_file_new returns, so the key file is released on each
// way out, an exception included.
KeyFile new_key_file() { return KeyFile(g_key_file_new(), &g_key_file_unref); }
using GChars = std::unique_ptr<char, decltype(&g_free)>;

// The next number for an account whose file has none, counted across the whole process and raised
// by read_key_file. Like the other function-local statics below, it is built on first use and so
// does not depend on the start-up order of globals.
int32_t& default_ordinal() {
  static int32_t ordinal = 0;
  return ordinal;
}
// One registry for all accounts. init() swaps in an empty one; accounts keep the endpoints they
// already hold.
SharedEndpoints& shared_endpoints() {
  static SharedEndpoints endpoints;
  return endpoints;
}
// Null until set_engine is called; engine() then falls back to Engine::get_instance().
std::shared_ptr<Engine>& engine_override() {
  static std::shared_ptr<Engine> engine;
  return engine;
}

// A bare root with a name and a case rule, made by the default factory below.
class DefaultRoot : public FolderRoot {
 public:
  DefaultRoot(std::string name, bool case_sensitive)
      : FolderRoot(std::move(name), std::nullopt, case_sensitive, case_sensitive) {}
};

// Returned by reference so that set_folder_root_factory can replace it. Paths built earlier keep
// the roots they were made with.
AccountInformation::FolderRootFactory& root_factory() {
  static AccountInformation::FolderRootFactory factory =
      [](const std::string& name) -> std::shared_ptr<FolderRoot> {
    // IMAP treats INBOX as one mailbox however it is written, so "inbox" also gives a root named
    // "INBOX". Other names are kept as they are and marked case-sensitive.
    if (g_ascii_strcasecmp(name.c_str(), "INBOX") == 0) return std::make_shared<DefaultRoot>("INBOX", false);
    return std::make_shared<DefaultRoot>(name, true);
  };
  return factory;
}

// GLib's key-file escapes undone by hand, for values its readers refuse because they are not UTF-8
// (typed in another encoding, or a folder name from a server). With a separator, an unescaped one
// splits the value into a list as GLib's list reader does.
std::vector<std::string> unescape_raw_value(std::string_view raw, std::optional<char> separator) {
  // With ';' as separator, the raw text a\;b;c; gives "a;b" and "c": the escaped ';' stays text,
  // and the last one ends an item instead of starting an empty one. Without a separator there is
  // exactly one piece, even for an empty value, so a caller may take front().
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // A backslash at the very end has nothing to escape; it fails this test and is kept as text.
    if (c == '\\' && i + 1 < raw.size()) {
      char escaped = raw[++i];
      switch (escaped) {
        case 's':
          current += ' ';
          break;
        case 'n':
          current += '\n';
          break;
        case 't':
          current += '\t';
          break;
        case 'r':
          current += '\r';
          break;
        case '\\':
          current += '\\';
          break;
        default:
          // An escaped separator loses its backslash, while an unknown escape such as \q keeps it
          // and yields both characters. Without a separator the test is always true, since an
          // empty optional equals no character.
          if (separator != escaped) current += '\\';
          current += escaped;
      }
    } else if (separator == c) {
      pieces.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next piece is
      // collected.
      current.clear();
    } else {
      current += c;
    }
  }
  // Text after the last separator counts only if there is some; a value that is not a list is
  // returned even when empty.
  if (!separator || !current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// The value as it stands in the file, escapes still in place and not checked for UTF-8; nullopt if
// the key is missing.
std::optional<std::string> raw_value(GKeyFile* kf, const char* key) {
  GChars raw(g_key_file_get_value(kf, AccountInformation::kGroup, key, nullptr), &g_free);
  if (!raw) return std::nullopt;
  return std::string(raw.get());
}

// The readers: a missing key or a value of the wrong type gives the default.
std::string get_string_value(GKeyFile* kf, const char* key, const std::string& def) {
  // The error code picks the fallback: a bad escape gives the raw text unchanged, bad UTF-8 gives
  // the raw text unescaped by hand, and anything else, such as a missing key, gives def. An empty
  // value is still a value and does not turn into def.
  GError* error = nullptr;
  GChars value(g_key_file_get_string(kf, AccountInformation::kGroup, key, &error), &g_free);
  if (value) {
    // GLib reads what it can of a value with an escape it does not know, and says so as well.
    g_clear_error(&error);
    return value.get();
  }
  // Both tests have to run before g_clear_error, which frees the error and resets the pointer to
  // null.
  bool bad_escape = g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE);
  bool not_utf8 = g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_UNKNOWN_ENCODING);
  g_clear_error(&error);
  // Files written before values were escaped hold text as it was typed; one with a backslash that
  // is no escape is read as written.
  if (bad_escape)
    if (auto raw = raw_value(kf, key)) return *raw;
  if (not_utf8)
    if (auto raw = raw_value(kf, key)) return unescape_raw_value(*raw, std::nullopt).front();
  return def;
}

// GLib answers 0 on failure as well as for a stored 0, so only the error tells them apart. A
// stored 0 is returned as 0, not replaced by def.
int get_int_value(GKeyFile* kf, const char* key, int def) {
  GError* error = nullptr;
  int value = g_key_file_get_integer(kf, AccountInformation::kGroup, key, &error);
  if (error) {
    g_error_free(error);
    return def;
  }
  return value;
}

// FALSE alone does not show whether the key was there, which matters for the settings that default
// to true.
bool get_bool_value(GKeyFile* kf, const char* key, bool def) {
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(kf, AccountInformation::kGroup, key, &error);
  if (error) {
    g_error_free(error);
    return def;
  }
  return value;
}

// A missing key gives an empty list. When the value is not UTF-8, the whole list is rebuilt from
// the raw text, so one odd item does not lose the others.
std::vector<std::string> get_string_list_value(GKeyFile* kf, const char* key) {
  std::vector<std::string> out;
  gsize length = 0;
  GError* error = nullptr;
  char** list = g_key_file_get_string_list(kf, AccountInformation::kGroup, key, &length, &error);
  // After an error list is null: the loop is skipped, and g_strfreev accepts null.
  for (gsize i = 0; list && i < length; ++i) out.emplace_back(list[i]);
  g_strfreev(list);
  bool not_utf8 = g_error_matches(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_UNKNOWN_ENCODING);
  g_clear_error(&error);
  if (not_utf8)
    if (auto raw = raw_value(kf, key)) out = unescape_raw_value(*raw, ';');
  return out;
}

// Unset and empty text are written alike, so an unset name comes back from the file as an empty
// one.
void set_string(GKeyFile* kf, const char* key, const std::optional<std::string>& value) {
  // Escaped: a line break or a leading blank in a name must not change what the file says.
  g_key_file_set_string(kf, AccountInformation::kGroup, key, value.value_or("").c_str());
}

void set_string_list(GKeyFile* kf, const char* key, const std::vector<std::string>& values) {
  // These pointers borrow from values and are needed only during the call below, in which GLib
  // makes its own copy.
  std::vector<const char*> ptrs;
  for (const auto& v : values) ptrs.push_back(v.c_str());
  g_key_file_set_string_list(kf, AccountInformation::kGroup, key, ptrs.data(), ptrs.size());
}

// A null path becomes an empty list, which build_folder_path turns back into null, so an unset
// folder is still unset after a store and a reload.
std::vector<std::string> path_names(const std::shared_ptr<FolderPath>& path) {
  return path ? path->as_list() : std::vector<std::string>{};
}

const char* const kNoMediator =
    "Mirel.Engine instance needs to be open with a valid Mirel.CredentialsMediator";

}  // namespace

// --- class state ---

void AccountInformation::init() { shared_endpoints() = SharedEndpoints(); }
// An empty factory is ignored, because build_folder_path calls whatever is installed without
// checking it.
void AccountInformation::set_folder_root_factory(FolderRootFactory factory) {
  if (factory) root_factory() = std::move(factory);
}
void AccountInformation::set_engine(std::shared_ptr<Engine> engine) { engine_override() = std::move(engine); }
int32_t AccountInformation::get_default_ordinal() { return default_ordinal(); }
void AccountInformation::reset_default_ordinal_for_testing() { default_ordinal() = 0; }

// The override wins while it is set; passing null to set_engine brings the default instance back.
std::shared_ptr<Engine> AccountInformation::engine() const {
  return engine_override() ? engine_override() : Engine::get_instance();
}

// The address serves as the name of one directory, so anything that would lead to another level is
// refused: "a/b" and ".." both fail. A NUL is refused because a C string would end there and name
// a different directory.
bool AccountInformation::is_valid_account_dir_name(const std::string& email) {
  return !email.empty() && email != "." && email != ".." && email.find('/') == std::string::npos &&
         email.find('\0') == std::string::npos;
}

Glib::RefPtr<Gio::File> AccountInformation::get_account_dir(const Glib::RefPtr<Gio::File>& user_data_dir,
                                                            const std::string& email) {
  if (!is_valid_account_dir_name(email)) {
    // Escaped so that line breaks and control characters in a refused address appear as plain text
    // in the message.
    GChars escaped(g_strescape(email.c_str(), nullptr), &g_free);
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("Not a usable account address: %s", escaped.get()));
  }
  return user_data_dir->get_child(email);
}

// --- construction and reading ---

std::shared_ptr<AccountInformation> AccountInformation::create_temp_copy(const AccountInformation& other) {
  // copy_from brings over neither the settings directory nor the file, so storing or removing a
  // temporary copy only logs a warning and touches nothing on disk.
  auto copy = create();
  copy->copy_from(other);
  return copy;
}

std::shared_ptr<AccountInformation> AccountInformation::create_from_file(
    const Glib::RefPtr<Gio::File>& account_dir) {
  // Checked before anything is read, because read_key_file takes the directory's name as the
  // account's address.
  std::string name = account_dir->get_basename();
  if (!is_valid_account_dir_name(name))
    raise_engine_error(EngineError::INVALID_ARGUMENT, Halcyra::format("Not a usable account directory: %s",
                                                                      account_dir->get_parse_name().c_str()));
  auto info = create();
  info->read_key_file(account_dir);
  return info;
}

void AccountInformation::read_key_file(const Glib::RefPtr<Gio::File>& account_dir) {
  // The address is not a key in the file; the directory name is its only source, and it is also
  // the default for both user names below. The two locations set here are what store_async and
  // remove_async test for later.
  const std::string email = account_dir->get_basename();
  set_email(email);
  settings_dir_ = account_dir;
  settings_file_ = account_dir->get_child(kSettingsFilename);

  auto key_file = new_key_file();
  GKeyFile* kf = key_file.get();
  // A file that is missing, unreadable or broken leaves every key to its default.
  g_key_file_load_from_file(kf, settings_file_->get_path().c_str(), G_KEY_FILE_NONE, nullptr);

  set_real_name(get_string_value(kf, "real_name", ""));
  set_nickname(get_string_value(kf, "nickname", ""));
  // Emptied first, so that reading does not add to a list left from before.
  replace_alternate_mailboxes(std::nullopt);
  for (const auto& entry : get_string_list_value(kf, "alternate_emails")) {
    // One stored entry may parse into several addresses; each is added separately, and
    // add_alternate_mailbox drops repeats.
    auto addresses = RFC822::MailboxAddresses::create_from_rfc822_string(entry);
    for (const auto& address : *addresses) add_alternate_mailbox(address);
  }

  // The user name is changed in place, so the IMAP credentials must exist by now, while the SMTP
  // ones may be absent. No password is read from this file; get_passwords_async asks the mediator
  // for it.
  imap_credentials_->set_user(get_string_value(kf, "imap_username", email));
  set_imap_remember_password(get_bool_value(kf, "imap_remember_password", true));
  if (smtp_credentials_) smtp_credentials_->set_user(get_string_value(kf, "smtp_username", email));
  set_smtp_remember_password(get_bool_value(kf, "smtp_remember_password", true));

  // A missing key and an unknown provider name both end as GMAIL. This has to come before the
  // server keys, which are read only for OTHER.
  set_service_provider(service_provider_from_string(get_string_value(kf, "service_provider", "GMAIL"))
                           .value_or(ServiceProvider::GMAIL));
  set_prefetch_period_days(get_int_value(kf, "prefetch_period_days", 14));
  set_save_sent_mail(get_bool_value(kf, "save_sent_mail", true));

  // Every account read takes a number, so those without one follow all read before them.
  int32_t fallback = default_ordinal()++;
  set_ordinal(get_int_value(kf, "ordinal", fallback));
  set_use_email_signature(get_bool_value(kf, "use_email_signature", false));
  set_email_signature(get_string_value(kf, "email_signature", ""));
  // Keeps the counter above the number just read. With the counter at 1, a file holding ordinal 7
  // first takes 1 as its fallback and moves the counter to 2; since 7 is not below 2, the counter
  // becomes 8, and the next account without a number gets 8.
  if (ordinal_ >= default_ordinal()) default_ordinal() = ordinal_ + 1;

  // Host, port and security keys count only here. For the named providers make_endpoint uses
  // presets instead, so such keys in their files are ignored.
  if (service_provider_ == ServiceProvider::OTHER) {
    set_default_imap_server_host(get_string_value(kf, "imap_host", ""));
    set_default_imap_server_port(uint16_t(get_int_value(kf, "imap_port", 0)));
    set_default_imap_server_ssl(get_bool_value(kf, "imap_ssl", true));
    set_default_imap_server_starttls(get_bool_value(kf, "imap_starttls", false));
    set_default_smtp_server_host(get_string_value(kf, "smtp_host", ""));
    set_default_smtp_server_port(uint16_t(get_int_value(kf, "smtp_port", 0)));
    set_default_smtp_server_ssl(get_bool_value(kf, "smtp_ssl", true));
    set_default_smtp_server_starttls(get_bool_value(kf, "smtp_starttls", false));
    set_default_smtp_use_imap_credentials(get_bool_value(kf, "smtp_use_imap_credentials", false));
    set_default_smtp_server_noauth(get_bool_value(kf, "smtp_noauth", false));
    // Null credentials are how this class says that SMTP needs no login; the password methods skip
    // SMTP when they see them. This outranks sharing the IMAP login, which copies the user and
    // password as they are at this moment.
    if (smtp_noauth_) {
      set_smtp_credentials(nullptr);
    } else if (smtp_use_imap_credentials_ && smtp_credentials_) {
      smtp_credentials_->set_user(imap_credentials_->get_user());
      smtp_credentials_->set_pass(imap_credentials_->get_pass());
    }
  }

  set_drafts_folder_path(build_folder_path(get_string_list_value(kf, "drafts_folder")));
  set_sent_mail_folder_path(build_folder_path(get_string_list_value(kf, "sent_mail_folder")));
  set_spam_folder_path(build_folder_path(get_string_list_value(kf, "spam_folder")));
  set_trash_folder_path(build_folder_path(get_string_list_value(kf, "trash_folder")));
  set_archive_folder_path(build_folder_path(get_string_list_value(kf, "archive_folder")));

  set_save_drafts(get_bool_value(kf, "save_drafts", true));
  set_imported_online_account(get_bool_value(kf, "imported_online_account", false));
}

std::shared_ptr<FolderPath> AccountInformation::build_folder_path(
    const std::vector<std::string>& names) const {
  // No names means no folder is set. Otherwise the first name makes the root and the others
  // descend from it: "INBOX", "Work" gives the child Work under the root INBOX.
  if (names.empty()) return nullptr;
  std::shared_ptr<FolderPath> path = root_factory()(names.front());
  // The walk ends as soon as a step yields null, so the caller gets null and not a path that stops
  // halfway.
  for (size_t i = 1; path && i < names.size(); ++i) path = path->get_child(names[i], Trillian::UNKNOWN);
  return path;
}

// --- writing ---

std::string AccountInformation::to_key_file_data() const {
  // Starts from an empty key file, so a key that is not set here disappears at the next store even
  // if the old file had it. A new setting therefore needs a line both here and in read_key_file,
  // under the same key. Passwords are left out on purpose of the format: only the user names and
  // the remember flags are written.
  auto key_file = new_key_file();
  GKeyFile* kf = key_file.get();
  const char* g = kGroup;
  set_string(kf, "real_name", real_name_);
  set_string(kf, "nickname", nickname_);
  set_string(kf, "service_provider", Mirel::to_string(service_provider_));
  g_key_file_set_integer(kf, g, "ordinal", ordinal_);
  set_string(kf, "imap_username", imap_credentials_ ? imap_credentials_->get_user() : std::nullopt);
  g_key_file_set_boolean(kf, g, "imap_remember_password", imap_remember_password_);
  if (smtp_credentials_) set_string(kf, "smtp_username", smtp_credentials_->get_user());
  g_key_file_set_boolean(kf, g, "smtp_remember_password", smtp_remember_password_);
  g_key_file_set_integer(kf, g, "prefetch_period_days", prefetch_period_days_);
  g_key_file_set_boolean(kf, g, "save_sent_mail", get_save_sent_mail());
  g_key_file_set_boolean(kf, g, "use_email_signature", use_email_signature_);
  set_string(kf, "email_signature", email_signature_);
  // Left out when there are none, as the reader takes a missing key for an empty list.
  if (alternate_mailboxes_ && !alternate_mailboxes_->empty()) {
    std::vector<std::string> rfc822;
    for (const auto& a : *alternate_mailboxes_) rfc822.push_back(a->to_rfc822_string());
    set_string_list(kf, "alternate_emails", rfc822);
  }
  if (service_provider_ == ServiceProvider::OTHER) {
    set_string(kf, "imap_host", imap_host_);
    g_key_file_set_integer(kf, g, "imap_port", imap_port_);
    g_key_file_set_boolean(kf, g, "imap_ssl", imap_ssl_);
    g_key_file_set_boolean(kf, g, "imap_starttls", imap_starttls_);
    set_string(kf, "smtp_host", smtp_host_);
    g_key_file_set_integer(kf, g, "smtp_port", smtp_port_);
    g_key_file_set_boolean(kf, g, "smtp_ssl", smtp_ssl_);
    g_key_file_set_boolean(kf, g, "smtp_starttls", smtp_starttls_);
    g_key_file_set_boolean(kf, g, "smtp_use_imap_credentials", smtp_use_imap_credentials_);
    g_key_file_set_boolean(kf, g, "smtp_noauth", smtp_noauth_);
  }
  set_string_list(kf, "drafts_folder", path_names(drafts_path_));
  set_string_list(kf, "sent_mail_folder", path_names(sent_path_));
  set_string_list(kf, "spam_folder", path_names(spam_path_));
  set_string_list(kf, "trash_folder", path_names(trash_path_));
  set_string_list(kf, "archive_folder", path_names(archive_path_));
  g_key_file_set_boolean(kf, g, "save_drafts", save_drafts_);
  // Written only when true; the reader's default for a missing key is false.
  if (imported_online_account_) g_key_file_set_boolean(kf, g, "imported_online_account", true);

  gsize length = 0;
  GChars data(g_key_file_to_data(kf, &length, nullptr), &g_free);
  return std::string(data.get(), length);
}

Halcyra::Task<void> AccountInformation::store_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps the account alive while the coroutine is suspended, even if its last other owner lets
  // go. The other coroutines below do the same.
  auto self = shared_from_this();
  if (!settings_file_ || !settings_dir_) {
    HLOG_WARNING("Cannot save account, no file set.\n");
    co_return;
  }
  if (!settings_dir_->query_exists()) {
    try {
      settings_dir_->make_directory_with_parents();
    } catch (const Glib::Error& e) {
      // Without its directory there is nowhere to write; the account stays as it was on disk.
      HLOG_WARNING("Error creating settings directory for email '%s': %s", email_.value_or("").c_str(),
                   e.what().c_str());
      co_return;
    }
  }

  // Made by whichever of store_async and remove_async needs it first. The claim lets one store
  // write at a time, and the local pointer keeps the mutex alive until its release.
  if (!store_mutex_) store_mutex_ = Nonblocking::Mutex::create();
  auto mutex = store_mutex_;
  int token = co_await mutex->claim_async();
  if (removed_) {
    // Removed meanwhile: writing now would bring its folder back.
    mutex->release(token);
    co_return;
  }
  // The values as they are once this store's turn has come.
  const std::string data = to_key_file_data();
  auto file = settings_file_;
  // A Glib error is only noted here, so that success and failure both pass the release below
  // before the outcome is acted on.
  bool written = false;
  try {
    // Written to a temporary file and renamed over the old one, so a crash leaves either file whole.
    auto write = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      file->replace_contents_async(slot, cancellable, data.data(), data.size(), "", false,
                                   Gio::FILE_CREATE_NONE);
    });
    // GIO does not copy the contents it is given, so data must live until the finish call. It
    // does, as a local of the suspended coroutine; the lambda's references rely on the same.
    auto result = co_await write;
    file->replace_contents_finish(result);
    written = true;
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error writing to account info file: %s", e.what().c_str());
  }
  mutex->release(token);
  if (!written) co_return;
  try {
    // Reached only after a successful write. The mutex is already free, so a store started from
    // within this call can take its turn. A Glib error is logged and does not undo the write.
    engine()->add_account(self, true);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error writing to account info file: %s", e.what().c_str());
  }
}

Halcyra::Task<void> AccountInformation::remove_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  if (!settings_file_ || !settings_dir_) {
    HLOG_WARNING("Cannot remove account; nothing to remove\n");
    co_return;
  }
  try {
    // A Glib error while clearing passwords is logged and the removal goes on, so trouble in the
    // password store does not keep the account's directory in place.
    co_await clear_stored_passwords_async(ServiceFlag::IMAP | ServiceFlag::SMTP);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error clearing SMTP password: %s", e.what().c_str());
  }
  // No store may land after the folder is gone: later ones stop, one under way finishes first.
  removed_ = true;
  if (!store_mutex_) store_mutex_ = Nonblocking::Mutex::create();
  auto mutex = store_mutex_;
  // Claimed only to wait. Once the claim is granted, a store that was writing has finished, and
  // one that gets the mutex later finds removed_ set and leaves without writing. That is why the
  // flag is set before the claim.
  int token = co_await mutex->claim_async();
  mutex->release(token);
  // Not caught here, so a failed delete reaches the caller.
  co_await Files::recursive_delete_async(settings_dir_, cancellable);
}

// --- settings ---

void AccountInformation::set_real_name(std::optional<std::string> v) {
  // The simple setters store first and notify second, so a listener that reads the property back
  // finds the new value. They do not compare, so setting the same value again also notifies.
  real_name_ = std::move(v);
  notify("real-name");
}
void AccountInformation::set_nickname(std::optional<std::string> v) {
  nickname_ = std::move(v);
  notify("nickname");
}
void AccountInformation::set_email(std::optional<std::string> email) {
  email_ = std::move(email);
  notify("email");
}
void AccountInformation::add_alternate_mailbox(std::shared_ptr<RFC822::MailboxAddress> address) {
  // Null is ignored, and an address equal to one already listed is dropped without a notification.
  if (!address) return;
  if (!alternate_mailboxes_) alternate_mailboxes_.emplace();
  for (const auto& a : *alternate_mailboxes_)
    if (a->equal_to(*address)) return;
  alternate_mailboxes_->push_back(std::move(address));
  notify("alternate-mailboxes");
}
void AccountInformation::replace_alternate_mailboxes(const std::optional<MailboxList>& addresses) {
  // The old list goes first, so the argument must not be this object's own list. Listeners hear
  // once for the emptying and once more for each address actually added; nullopt just empties.
  alternate_mailboxes_.reset();
  notify("alternate-mailboxes");
  if (addresses)
    for (const auto& a : *addresses) add_alternate_mailbox(a);
}
void AccountInformation::set_service_provider(ServiceProvider v) {
  service_provider_ = v;
  notify("service-provider");
}
void AccountInformation::set_prefetch_period_days(int32_t v) {
  prefetch_period_days_ = v;
  notify("prefetch-period-days");
}
void AccountInformation::set_save_sent_mail(bool v) {
  save_sent_mail_ = v;
  notify("save-sent-mail");
}
void AccountInformation::set_ordinal(int32_t v) {
  ordinal_ = v;
  notify("ordinal");
}
void AccountInformation::set_default_imap_server_host(std::optional<std::string> v) {
  imap_host_ = std::move(v);
  notify("default-imap-server-host");
}
void AccountInformation::set_default_imap_server_ssl(bool v) {
  imap_ssl_ = v;
  notify("default-imap-server-ssl");
}
void AccountInformation::set_default_imap_server_starttls(bool v) {
  imap_starttls_ = v;
  notify("default-imap-server-starttls");
}
void AccountInformation::set_default_smtp_server_host(std::optional<std::string> v) {
  smtp_host_ = std::move(v);
  notify("default-smtp-server-host");
}
void AccountInformation::set_default_smtp_server_ssl(bool v) {
  smtp_ssl_ = v;
  notify("default-smtp-server-ssl");
}
void AccountInformation::set_default_smtp_server_starttls(bool v) {
  smtp_starttls_ = v;
  notify("default-smtp-server-starttls");
}
void AccountInformation::set_default_smtp_use_imap_credentials(bool v) {
  smtp_use_imap_credentials_ = v;
  notify("default-smtp-use-imap-credentials");
}
void AccountInformation::set_default_smtp_server_noauth(bool v) {
  smtp_noauth_ = v;
  notify("default-smtp-server-noauth");
}
void AccountInformation::set_use_email_signature(bool v) {
  use_email_signature_ = v;
  notify("use-email-signature");
}
void AccountInformation::set_email_signature(std::optional<std::string> v) {
  email_signature_ = std::move(v);
  notify("email-signature");
}
void AccountInformation::set_drafts_folder_path(std::shared_ptr<FolderPath> v) {
  drafts_path_ = std::move(v);
  notify("drafts-folder-path");
}
void AccountInformation::set_sent_mail_folder_path(std::shared_ptr<FolderPath> v) {
  sent_path_ = std::move(v);
  notify("sent-mail-folder-path");
}
void AccountInformation::set_spam_folder_path(std::shared_ptr<FolderPath> v) {
  spam_path_ = std::move(v);
  notify("spam-folder-path");
}
void AccountInformation::set_trash_folder_path(std::shared_ptr<FolderPath> v) {
  trash_path_ = std::move(v);
  notify("trash-folder-path");
}
void AccountInformation::set_archive_folder_path(std::shared_ptr<FolderPath> v) {
  archive_path_ = std::move(v);
  notify("archive-folder-path");
}

std::shared_ptr<FolderPath> AccountInformation::get_special_folder_path(SpecialFolderType type) const {
  // Types other than these have no stored path and give null, the same answer as for a folder that
  // is not set.
  switch (type) {
    case SpecialFolderType::DRAFTS:
      return drafts_path_;
    case SpecialFolderType::SENT:
      return sent_path_;
    case SpecialFolderType::SPAM:
      return spam_path_;
    case SpecialFolderType::TRASH:
      return trash_path_;
    case SpecialFolderType::ARCHIVE:
      return archive_path_;
    default:
      return nullptr;
  }
}

void AccountInformation::set_special_folder_path(SpecialFolderType type, std::shared_ptr<FolderPath> path) {
  // Goes through the separate setters so that each path sends its own notification; a type not
  // listed changes nothing.
  switch (type) {
    case SpecialFolderType::DRAFTS:
      set_drafts_folder_path(std::move(path));
      break;
    case SpecialFolderType::SENT:
      set_sent_mail_folder_path(std::move(path));
      break;
    case SpecialFolderType::SPAM:
      set_spam_folder_path(std::move(path));
      break;
    case SpecialFolderType::TRASH:
      set_trash_folder_path(std::move(path));
      break;
    case SpecialFolderType::ARCHIVE:
      set_archive_folder_path(std::move(path));
      break;
    default:
      break;
  }
}

// Swaps the whole object instead of editing it, so code still holding the old credentials keeps
// seeing the old user and password.
void AccountInformation::set_imap_credentials(std::shared_ptr<Credentials> c) {
  imap_credentials_ = std::move(c);
  notify("imap-credentials");
}
void AccountInformation::set_imap_remember_password(bool v) {
  imap_remember_password_ = v;
  notify("imap-remember-password");
}
void AccountInformation::set_smtp_credentials(std::shared_ptr<Credentials> c) {
  smtp_credentials_ = std::move(c);
  notify("smtp-credentials");
}
void AccountInformation::set_smtp_remember_password(bool v) {
  smtp_remember_password_ = v;
  notify("smtp-remember-password");
}
void AccountInformation::set_save_drafts(bool v) {
  save_drafts_ = v;
  notify("save-drafts");
}

// Unlike the setters above, this one sends no notification.
void AccountInformation::set_imported_online_account(bool v) { imported_online_account_ = v; }

std::shared_ptr<RFC822::MailboxAddress> AccountInformation::get_primary_mailbox_address() const {
  return RFC822::MailboxAddress::create(real_name_, email_.value_or(""));
}

std::shared_ptr<RFC822::MailboxAddresses> AccountInformation::get_primary_from() const {
  return RFC822::MailboxAddresses::create_single(get_primary_mailbox_address());
}

AccountInformation::MailboxList AccountInformation::get_all_mailboxes() const {
  // The primary address comes first, so the list has an entry even without alternates.
  MailboxList all{get_primary_mailbox_address()};
  if (alternate_mailboxes_) all.insert(all.end(), alternate_mailboxes_->begin(), alternate_mailboxes_->end());
  return all;
}

int AccountInformation::compare_ascending(const AccountInformation& a, const AccountInformation& b) {
  // Ordinals 2 and 5 give -1. Equal ordinals fall back to the nickname in the current locale's
  // order, an unset nickname counting as empty. Comparing instead of subtracting avoids overflow
  // when the numbers lie far apart.
  if (a.ordinal_ != b.ordinal_) return a.ordinal_ < b.ordinal_ ? -1 : 1;
  return g_utf8_collate(a.nickname_.value_or("").c_str(), b.nickname_.value_or("").c_str());
}

// Uses the setters, so listeners are notified for the copied properties. Both accounts then point
// to the same Credentials objects: a user name edited in place shows in both, while
// set_imap_password and set_smtp_password replace the object on one side only. Settings location,
// cached endpoints and the unsaved and removed marks are not carried over; a new setting must be
// added here by hand.
void AccountInformation::copy_from(const AccountInformation& other) {
  set_real_name(other.real_name_);
  set_nickname(other.nickname_);
  set_email(other.email_);
  replace_alternate_mailboxes(other.alternate_mailboxes_);
  set_service_provider(other.service_provider_);
  set_prefetch_period_days(other.prefetch_period_days_);
  set_save_sent_mail(other.get_save_sent_mail());
  set_ordinal(other.ordinal_);
  set_default_imap_server_host(other.imap_host_);
  set_default_imap_server_port(other.imap_port_);
  set_default_imap_server_ssl(other.imap_ssl_);
  set_default_imap_server_starttls(other.imap_starttls_);
  set_default_smtp_server_host(other.smtp_host_);
  set_default_smtp_server_port(other.smtp_port_);
  set_default_smtp_server_ssl(other.smtp_ssl_);
  set_default_smtp_server_starttls(other.smtp_starttls_);
  set_default_smtp_use_imap_credentials(other.smtp_use_imap_credentials_);
  set_default_smtp_server_noauth(other.smtp_noauth_);
  set_imap_credentials(other.imap_credentials_);
  set_imap_remember_password(other.imap_remember_password_);
  set_smtp_credentials(other.smtp_credentials_);
  set_smtp_remember_password(other.smtp_remember_password_);
  set_drafts_folder_path(other.drafts_path_);
  set_sent_mail_folder_path(other.sent_path_);
  set_spam_folder_path(other.spam_path_);
  set_trash_folder_path(other.trash_path_);
  set_archive_folder_path(other.archive_path_);
  set_save_drafts(other.save_drafts_);
  set_imported_online_account(other.imported_online_account_);
  set_use_email_signature(other.use_email_signature_);
  set_email_signature(other.email_signature_);
}

// --- endpoints ---

std::shared_ptr<Endpoint> AccountInformation::make_endpoint(Service service) const {
  // The named providers return their preset endpoint at once and ignore the stored host, port and
  // security settings. OTHER alone leaves the switch and builds an endpoint from them.
  const bool imap = service == Service::IMAP;
  switch (service_provider_) {
    case ServiceProvider::GMAIL:
      return imap ? ImapEngine::gmail_account_generate_imap_endpoint()
                  : ImapEngine::gmail_account_generate_smtp_endpoint();
    case ServiceProvider::YAHOO:
      return imap ? ImapEngine::yahoo_account_generate_imap_endpoint()
                  : ImapEngine::yahoo_account_generate_smtp_endpoint();
    case ServiceProvider::OUTLOOK:
      return imap ? ImapEngine::outlook_account_generate_imap_endpoint()
                  : ImapEngine::outlook_account_generate_smtp_endpoint();
    case ServiceProvider::OTHER:
      break;
  }
  // The security flags are added independently: with imap_ssl_ true and imap_starttls_ false, an
  // IMAP endpoint gets GRACEFUL_DISCONNECT and SSL.
  EndpointFlags flags = EndpointFlags::GRACEFUL_DISCONNECT;
  if (imap ? imap_ssl_ : smtp_ssl_) flags = flags | EndpointFlags::SSL;
  if (imap ? imap_starttls_ : smtp_starttls_) flags = flags | EndpointFlags::STARTTLS;
  return Endpoint::create((imap ? imap_host_ : smtp_host_).value_or(""), imap ? imap_port_ : smtp_port_,
                          flags, imap ? ImapEngine::kImapTimeoutSec : ImapEngine::kSmtpTimeoutSec);
}

std::string AccountInformation::generate_message_id() {
  std::string host = "localhost";
  // Asking for the endpoint makes and shares it if that has not happened yet. Without an endpoint
  // or a remote address the id is built on "localhost".
  if (auto endpoint = get_smtp_endpoint(); endpoint && endpoint->get_remote_address())
    host = endpoint->get_remote_address()->get_hostname();
  // GMime returns a newly allocated string that the caller must free, hence the copy before
  // g_free.
  char* generated = g_mime_utils_generate_message_id(host.c_str());
  std::string id = generated ? generated : "";
  g_free(generated);
  return id;
}

std::shared_ptr<Endpoint> AccountInformation::share_endpoint(Service service,
                                                             std::shared_ptr<Endpoint> made) {
  // From here on the endpoint the registry returns is the one used and watched, which need not be
  // the one passed in.
  auto endpoint = shared_endpoints().get_shared_endpoint(user_label(service), std::move(made));
  // The handler is held by the endpoint's own signal, so a strong pointer in it would form a cycle
  // and keep the endpoint alive for good. The service is captured too, so that listeners of the
  // account's signal learn which of the two servers it concerns.
  std::weak_ptr<Endpoint> weak = endpoint;
  auto relay = endpoint->signal_untrusted_host().connect(
      [this, weak, service](EndpointSecurityType type, const Glib::RefPtr<Gio::TlsConnection>& connection) {
        if (auto e = weak.lock()) untrusted_host_.emit(e, type, connection, service);
      });
  (service == Service::IMAP ? imap_untrusted_ : smtp_untrusted_) = relay;
  return endpoint;
}

// Made on first use and then kept. The host, security and provider setters above do not touch an
// endpoint that already exists, so settings must be in place before the first call.
std::shared_ptr<Endpoint> AccountInformation::get_imap_endpoint() {
  if (!imap_endpoint_) imap_endpoint_ = share_endpoint(Service::IMAP, make_endpoint(Service::IMAP));
  return imap_endpoint_;
}

std::shared_ptr<Endpoint> AccountInformation::get_smtp_endpoint() {
  if (!smtp_endpoint_) smtp_endpoint_ = share_endpoint(Service::SMTP, make_endpoint(Service::SMTP));
  return smtp_endpoint_;
}

// Anything other than IMAP is answered with the SMTP endpoint.
std::shared_ptr<Endpoint> AccountInformation::get_endpoint_for_service(Service service) {
  return service == Service::IMAP ? get_imap_endpoint() : get_smtp_endpoint();
}

// --- passwords ---

namespace {
// A missing engine and an engine without a mediator raise the same NOT_OPEN error. The shared
// pointer lets the calling coroutine keep the mediator alive across its waits.
std::shared_ptr<CredentialsMediator> mediator_of(const std::shared_ptr<Engine>& engine) {
  auto mediator = engine ? engine->get_authentication_mediator() : nullptr;
  if (!mediator) raise_engine_error(EngineError::NOT_OPEN, kNoMediator);
  return mediator;
}
}  // namespace

void AccountInformation::set_imap_password(std::optional<std::string> password) {
  // A missing password is logged and the present credentials stay. An empty string is a password
  // like any other here and is taken.
  if (!password) {
    HLOG_WARNING("No IMAP password given for %s", email_.value_or("").c_str());
    return;
  }
  set_imap_credentials(Credentials::create(imap_credentials_ ? imap_credentials_->get_user() : std::nullopt,
                                           std::move(password)));
}

void AccountInformation::set_smtp_password(std::optional<std::string> password) {
  if (!password) {
    HLOG_WARNING("No SMTP password given for %s", email_.value_or("").c_str());
    return;
  }
  set_smtp_credentials(Credentials::create(smtp_credentials_ ? smtp_credentials_->get_user() : std::nullopt,
                                           std::move(password)));
}

// Answers with the services for which the mediator had no password, so NONE means that all was
// found. Passwords that were found are already set by then, even if another is missing.
Halcyra::Task<ServiceFlag> AccountInformation::get_passwords_async(ServiceFlag services) {
  auto self = shared_from_this();
  auto mediator = mediator_of(engine());
  ServiceFlag missing = ServiceFlag::NONE;
  if (has_imap(services)) {
    auto password = co_await mediator->get_password_async(Service::IMAP, self);
    if (password)
      set_imap_password(std::move(password));
    else
      missing = missing | ServiceFlag::IMAP;
  }
  // Without SMTP credentials no login is needed, so SMTP is neither looked up nor reported as
  // missing.
  if (has_smtp(services) && smtp_credentials_) {
    auto password = co_await mediator->get_password_async(Service::SMTP, self);
    if (password)
      set_smtp_password(std::move(password));
    else
      missing = missing | ServiceFlag::SMTP;
  }
  co_return missing;
}

Halcyra::Task<bool> AccountInformation::prompt_passwords_async(ServiceFlag services) {
  auto self = shared_from_this();
  // Drops SMTP from the request when it needs no login, so the user is not asked for a password
  // that would go unused.
  if (!smtp_credentials_) services = services & ServiceFlag::IMAP;
  auto mediator = mediator_of(engine());
  auto answer = co_await mediator->prompt_passwords_async(services, self);
  // A declined prompt leaves passwords and remember flags as they were.
  if (!answer.accepted) co_return false;
  if (has_imap(services)) {
    set_imap_password(answer.imap_password);
    set_imap_remember_password(answer.imap_remember);
  }
  if (has_smtp(services)) {
    set_smtp_password(answer.smtp_password);
    set_smtp_remember_password(answer.smtp_remember);
  }
  // Only marked here, not stored: the server has yet to accept what was typed.
  // store_accepted_password_async stores it and clears the mark.
  unsaved_passwords_ = unsaved_passwords_ | services;
  co_return true;
}

Halcyra::Task<void> AccountInformation::store_accepted_password_async(
    Service service, std::shared_ptr<const Credentials> accepted) {
  auto self = shared_from_this();
  const ServiceFlag flag = service == Service::IMAP ? ServiceFlag::IMAP : ServiceFlag::SMTP;
  const auto& current = service == Service::IMAP ? imap_credentials_ : smtp_credentials_;
  // Stores only a password that came from a prompt and is still the current one. If the user typed
  // another while the login with the first was under way, the two differ, and the newer one waits
  // for its own accepted login.
  if ((unsaved_passwords_ & flag) == ServiceFlag::NONE || !accepted || !current ||
      current->get_pass() != accepted->get_pass())
    co_return;
  // Cleared before the wait, so a second accepted login arriving meanwhile does not store the same
  // password again.
  unsaved_passwords_ = ServiceFlag(unsigned(unsaved_passwords_) & ~unsigned(flag));
  try {
    co_await update_stored_passwords_async(flag);
  } catch (const Glib::Error&) {
    // Tried again after the next accepted login.
    unsaved_passwords_ = unsaved_passwords_ | flag;
    throw;
  }
}

Halcyra::Task<void> AccountInformation::update_stored_passwords_async(ServiceFlag services) {
  auto self = shared_from_this();
  auto mediator = mediator_of(engine());
  if (has_imap(services)) {
    // With remembering switched off, the mediator is told to clear the password, so one stored
    // earlier does not linger. An error for IMAP leaves the method before SMTP is handled.
    if (imap_remember_password_)
      co_await mediator->set_password_async(Service::IMAP, self);
    else
      co_await mediator->clear_password_async(Service::IMAP, self);
  }
  if (has_smtp(services) && smtp_credentials_) {
    if (smtp_remember_password_)
      co_await mediator->set_password_async(Service::SMTP, self);
    else
      co_await mediator->clear_password_async(Service::SMTP, self);
  }
}

Halcyra::Task<void> AccountInformation::clear_stored_passwords_async(ServiceFlag services) {
  auto self = shared_from_this();
  auto mediator = mediator_of(engine());
  // Both services are tried even if the first fails, and the error is raised at the end. If both
  // fail, the SMTP error replaces the IMAP one.
  std::exception_ptr last;
  if (has_imap(services)) {
    try {
      co_await mediator->clear_password_async(Service::IMAP, self);
    } catch (const Glib::Error&) {
      last = std::current_exception();
    }
  }
  if (has_smtp(services) && smtp_credentials_) {
    try {
      co_await mediator->clear_password_async(Service::SMTP, self);
    } catch (const Glib::Error&) {
      last = std::current_exception();
    }
  }
  if (last) std::rethrow_exception(last);
}

Halcyra::Task<bool> AccountInformation::fetch_passwords_async(ServiceFlag services, bool force_request) {
  auto self = shared_from_this();
  // The refused password is dropped here only: the store keeps it until the server has accepted the
  // one the user types, and it is not read back, which would only be refused again.
  ServiceFlag refused = ServiceFlag::NONE;
  if (force_request) {
    mediator_of(engine());  // raises without a mediator, before anything changes
    if (has_imap(services)) {
      refused = ServiceFlag::IMAP;
      // The user name is carried over and only the password is dropped.
      if (imap_credentials_)
        set_imap_credentials(Credentials::create(imap_credentials_->get_user(), std::nullopt));
    } else if (has_smtp(services)) {
      refused = ServiceFlag::SMTP;
      if (smtp_credentials_)
        set_smtp_credentials(Credentials::create(smtp_credentials_->get_user(), std::nullopt));
    }
  }
  // Missing IMAP credentials count as incomplete, whereas missing SMTP credentials mean that no
  // login is needed.
  ServiceFlag incomplete = ServiceFlag::NONE;
  if (has_imap(services) && !(imap_credentials_ && imap_credentials_->is_complete()))
    incomplete = incomplete | ServiceFlag::IMAP;
  if (has_smtp(services) && smtp_credentials_ && !smtp_credentials_->is_complete())
    incomplete = incomplete | ServiceFlag::SMTP;
  // With everything at hand, neither the password store nor the user is asked.
  if (incomplete == ServiceFlag::NONE) co_return true;
  // Refused services skip the store and go straight to the prompt. If IMAP was refused and SMTP
  // also lacks its password, incomplete holds both, from_store only SMTP, and missing starts as
  // IMAP; SMTP joins it only if the store has no password for it.
  const ServiceFlag from_store = ServiceFlag(unsigned(incomplete) & ~unsigned(refused));
  ServiceFlag missing = refused & incomplete;
  if (from_store != ServiceFlag::NONE) missing = missing | co_await get_passwords_async(from_store);
  if (missing == ServiceFlag::NONE) co_return true;
  // One prompt covers all that is still missing; false means that the user declined.
  co_return co_await prompt_passwords_async(missing);
}

}  // namespace Mirel
