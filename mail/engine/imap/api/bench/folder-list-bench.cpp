// Whole-process time of opening INBOX through the IMAP account and folder and listing every email of a
// 10,000-message mailbox shaped like real mail (see bench-corpus.h) with the envelope, flags, date and
// size groups, beside a minimal Python imaplib client that SELECTs INBOX and sends the equivalent FETCH
// (the same items in one command) to the same Dovecot.
//
//   imap-folder-list-bench [--messages 10000] [--pairs 5] [--python /usr/bin/python3]
//
// Rows: plain and TLS. Ours opens the account's session pool, lists the top level (LIST and STATUS on
// the account session), SELECTs on a session of its own and turns every answer into an email record;
// the peer only splits the answer into lines and literals. Both print how many messages they got, which
// must be the mailbox's count. The first run of each is a warm-up (Dovecot builds its index and cache).
#include <giomm/init.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

// The FETCH items our listing of ENVELOPE, FLAGS and PROPERTIES asks for, in one command.
const char* const LIST_ITEMS =
    "(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE BODY.PEEK[HEADER.FIELDS (REFERENCES)])";

int run_client(const std::string& host, int port, const std::string& user, const std::string& password,
               const std::string& mode) {
  Gio::init();
  Imap::init();
  auto info = AccountInformation::create();
  info->set_service_provider(ServiceProvider::OTHER);
  info->set_default_imap_server_host(host);
  info->set_default_imap_server_port(uint16_t(port));
  info->set_default_imap_server_ssl(mode == "tls");
  info->set_default_imap_server_starttls(false);
  info->set_imap_credentials(Credentials::create(user, password));
  // The fixture's self-signed certificate, accepted for who it names.
  info->get_imap_endpoint()->set_tls_validation_flags(
      GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  auto account = Imap::Account::create(info);
  auto work = [](std::shared_ptr<Imap::Account> account) -> Halcyra::Task<size_t> {
    co_await account->open_async();
    auto inbox = Imap::MailboxSpecifier::get_inbox()->to_folder_path(std::nullopt,
                                                                     Imap::MailboxSpecifier::get_inbox());
    auto fetched = co_await account->fetch_folder_async(inbox);
    co_await fetched.folder->open_async();
    auto all = Imap::MessageSet::create_uid_custom("1:*");
    auto emails = co_await fetched.folder->list_email_async(
        all, EmailField::ENVELOPE | EmailField::FLAGS | EmailField::PROPERTIES);
    co_await fetched.folder->close_async();
    co_await account->close_async();
    co_return emails.size();
  };
  return Halcyra::Bench::run_guarded("client failed", [&] {
    auto count = Halcyra::run_until_complete(work(account));
    std::cout << count << "\n";
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::string(argv[1]) == "--client")
    return run_client(argv[2], std::stoi(argv[3]), argv[4], argv[5], argv[6]);

  int messages = 10000, pairs = 5;
  std::string python = "/usr/bin/python3";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--pairs" || opt == "--runs")
      pairs = std::stoi(argv[i + 1]);
    else if (opt == "--python")
      python = argv[i + 1];
  }
  Gio::init();
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string script = Halcyra::Test::temp_dir() + "/imaplib-list.py";
  std::ofstream(script) << Imap::Bench::IMAPLIB_PEER;
  const std::string ours_out = Halcyra::Test::temp_dir() + "/ours.out";
  const std::string peer_out = Halcyra::Test::temp_dir() + "/peer.out";
  return Halcyra::Bench::run_guarded("imap-folder-list-bench", [&] {
    Halcyra::Test::DovecotFixture server;
    Imap::Bench::fill_inbox(server, messages);
    for (bool tls : {false, true}) {
      const std::string port = std::to_string(tls ? server.imaps_port() : server.imap_port());
      const std::string mode = tls ? "tls" : "plain";
      std::vector<std::string> ours = {self,          "--client",        server.host(), port,
                                       server.user(), server.password(), mode};
      std::vector<std::string> peer = {
          python, script, server.host(),          port,     server.user(), server.password(),
          mode,   "none", server.cert_pem_path(), "select", LIST_ITEMS};
      Imap::Bench::timed_checked(ours, ours_out, messages, "ours");
      Imap::Bench::timed_checked(peer, peer_out, messages, "imaplib");
      Halcyra::Bench::Row row;
      row.work = "open INBOX, list " + std::to_string(messages) + " emails (envelope, flags, date, size)";
      row.input = std::string("bench corpus, ") + (tls ? "TLS" : "plain");
      row.scope = "whole-process";
      auto pair = Halcyra::Bench::interleave(
          pairs, [&] { return Imap::Bench::timed_checked(ours, ours_out, messages, "ours"); },
          [&] { return Imap::Bench::timed_checked(peer, peer_out, messages, "imaplib"); });
      row.ours = pair.ours;
      row.peer = "python3 imaplib";
      row.peer_stats = pair.peer;
      row.note =
          "ours builds an email record per message; the peer splits the answer into lines and literals";
      Halcyra::Bench::report(row);
    }
  });
}
