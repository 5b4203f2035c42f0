// Arbitrary bytes as an account's key file: reading never fails, and what a save writes reads back as
// the same settings.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/awaiters.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/rfc822/rfc822.h"

namespace {

// A missing path yields an empty list, so no path and a path without names compare equal.
std::vector<std::string> names(const std::shared_ptr<Mirel::FolderPath>& path) {
  return path ? path->as_list() : std::vector<std::string>{};
}

// Aborts when any compared setting differs, which the fuzzer records as a crash. For SMTP only the
// presence of credentials is compared, not their user. The IMAP credentials are dereferenced
// untested, so both accounts must have them.
void check_same(const Mirel::AccountInformation& a, const Mirel::AccountInformation& b) {
  bool same = a.get_real_name() == b.get_real_name() && a.get_nickname() == b.get_nickname() &&
              a.get_service_provider() == b.get_service_provider() && a.get_ordinal() == b.get_ordinal() &&
              a.get_prefetch_period_days() == b.get_prefetch_period_days() &&
              a.get_save_sent_mail() == b.get_save_sent_mail() &&
              a.get_email_signature() == b.get_email_signature() &&
              a.get_use_email_signature() == b.get_use_email_signature() &&
              a.get_default_imap_server_host() == b.get_default_imap_server_host() &&
              a.get_default_imap_server_port() == b.get_default_imap_server_port() &&
              a.get_default_smtp_server_host() == b.get_default_smtp_server_host() &&
              a.get_default_smtp_server_noauth() == b.get_default_smtp_server_noauth() &&
              a.get_imap_credentials()->get_user() == b.get_imap_credentials()->get_user() &&
              bool(a.get_smtp_credentials()) == bool(b.get_smtp_credentials()) &&
              names(a.get_drafts_folder_path()) == names(b.get_drafts_folder_path()) &&
              names(a.get_trash_folder_path()) == names(b.get_trash_folder_path()) &&
              a.get_save_drafts() == b.get_save_drafts();
  if (!same) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set up once per process, on the first input; later inputs reuse the folder and overwrite its
  // file.
  static const std::string dir = [] {
    // GLib takes a log writer only once per process, so the call belongs in this one-time set-up.
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
        nullptr);
    Mirel::RFC822::init();
    // The folder goes with the process. Its handler reads a copy of the path that is never freed: one
    // registered while a static is being made runs after that static is destroyed.
    static const char* base = g_dir_make_tmp("account-fuzz-XXXXXX", nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(base, ignored);
    });
    std::string d = std::string(base) + "/fuzz@example.org";
    g_mkdir_with_parents(d.c_str(), 0700);
    return d;
  }();
  // The length is passed because the input may hold NUL bytes and has no terminator; size 0 leaves
  // an empty file.
  g_file_set_contents((dir + "/mirel.ini").c_str(), reinterpret_cast<const char*>(data), gssize(size),
                      nullptr);

  auto account_dir = Gio::File::create_for_path(dir);
  auto first = Mirel::AccountInformation::create_from_file(account_dir);
  // The write must be complete before the second read, or that read would still see the raw input.
  Halcyra::run_until_complete(first->store_async());
  // The ordinal is among the compared settings, so the second read must not start from a default
  // that the first one moved.
  Mirel::AccountInformation::reset_default_ordinal_for_testing();
  auto second = Mirel::AccountInformation::create_from_file(account_dir);
  check_same(*first, *second);
  // The results are dropped: these calls only have to get through whatever settings the input
  // produced.
  first->get_all_mailboxes();
  first->get_imap_endpoint();
  return 0;
}
