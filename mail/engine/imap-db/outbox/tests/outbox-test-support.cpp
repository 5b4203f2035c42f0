/*
 * Builds the world in which outbox cases send mail: an account whose SMTP settings name a loopback
 * gateway, which relays connections to the fixture server or drops them. World's constructor ties
 * the parts together, installing the engine, the mediator and the trust database as process-wide
 * state before it makes the account and opens the store; its destructor takes that state back.
 * Cases script failures and answers through public fields of the mediator and the Sent folder,
 * then read their counters, the saved texts, the database rows and the captured log lines. The
 * asynchronous overrides work in memory and ignore their cancellables, except where the Sent
 * folder passes one to its base.
 */
#include "mail/engine/imap-db/outbox/tests/outbox-test-support.h"

#include "common/time-scale.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace Mirel::Smtp::OutboxTest {

using namespace ImapDB::StoreTest;

void TestEngine::open(std::shared_ptr<CredentialsMediator> mediator) {
  set_open_state(Gio::File::create_for_path(Halcyra::Test::temp_dir()),
                 Gio::File::create_for_path(Halcyra::Test::temp_dir()), std::move(mediator));
}

// Looks up by service alone, so accounts sharing a mediator share passwords. A missing entry gives
// nullopt, which differs from an entry that holds an empty password.
Halcyra::Task<std::optional<std::string>> Mediator::get_password_async(Service s,
                                                                       std::shared_ptr<AccountInformation>,
                                                                       Glib::RefPtr<Gio::Cancellable>) {
  auto it = stored.find(s);
  co_return it == stored.end() ? std::nullopt : std::optional<std::string>(it->second);
}

Halcyra::Task<void> Mediator::set_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                                 Glib::RefPtr<Gio::Cancellable>) {
  // Any service other than IMAP reads the SMTP credentials.
  auto& creds = s == Service::IMAP ? a->get_imap_credentials() : a->get_smtp_credentials();
  // An entry is written even when there are no credentials or no password, so a later get finds
  // one; only clear_password_async removes it.
  stored[s] = creds && creds->get_pass() ? *creds->get_pass() : "";
  co_return;
}

Halcyra::Task<void> Mediator::clear_password_async(Service s, std::shared_ptr<AccountInformation>,
                                                   Glib::RefPtr<Gio::Cancellable>) {
  stored.erase(s);
  co_return;
}

Halcyra::Task<CredentialsMediator::PromptResult> Mediator::prompt_passwords_async(
    ServiceFlag, std::shared_ptr<AccountInformation>) {
  // The answer stays in place, so each further prompt gets the same one until the case changes it.
  ++prompts;
  co_return answer;
}

SentFolder::SentFolder() : Fixture::LocalFolder(nullptr, Fixture::path({"Sent"}), SpecialFolderType::SENT) {}

Halcyra::Task<bool> SentFolder::open_async(FolderOpenFlags flags,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Counted before the base folder is awaited, so an open that throws is counted too; closes work
  // the same way.
  ++opens;
  co_return co_await Fixture::LocalFolder::open_async(flags, cancellable);
}

Halcyra::Task<bool> SentFolder::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  ++closes;
  co_return co_await Fixture::LocalFolder::close_async(cancellable);
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> SentFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags>, std::optional<Glib::DateTime>,
    std::shared_ptr<EmailIdentifier>, Glib::RefPtr<Gio::Cancellable>) {
  // Yields to the main loop first, so success and failure both arrive after a suspension, and
  // create_error is read only then.
  co_await Halcyra::idle();
  // The error is not cleared: every create fails, and saves nothing, until the case resets it.
  if (create_error) throw *create_error;
  saved.push_back(rfc822->get_network_buffer(false)->to_string());
  // No identifier is returned even though the message was saved; callers must cope with null.
  co_return nullptr;
}

TestAccount::TestAccount(std::shared_ptr<AccountInformation> information)
    : Fixture::Account("Other:ada@example.org", std::move(information), false) {}

Halcyra::Task<std::shared_ptr<Folder>> TestAccount::get_required_special_folder_async(
    SpecialFolderType type, Glib::RefPtr<Gio::Cancellable>) {
  co_await Halcyra::idle();
  // Only the Sent folder exists here; asking for any other type fails after the same suspension as
  // a success.
  if (type != SpecialFolderType::SENT) raise_engine_error(EngineError::NOT_FOUND, "no such folder");
  co_return sent;
}

std::shared_ptr<AccountInformation> make_information(const std::string& host, uint16_t port,
                                                     const std::string& user, const std::string& password) {
  auto information = AccountInformation::create();
  information->set_email(std::string("ada@example.org"));
  information->set_real_name(std::string("Ada"));
  information->set_service_provider(ServiceProvider::OTHER);
  information->set_default_smtp_server_host(host);
  information->set_default_smtp_server_port(port);
  information->set_default_smtp_server_starttls(true);
  information->set_smtp_credentials(Credentials::create(user, password));
  return information;
}

std::shared_ptr<RFC822::Message> make_message(const std::string& subject, const std::string& body) {
  std::string text = "From: Ada <ada@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: " + subject +
                     "\r\nMessage-ID: <" + subject +
                     "@example.org>\r\nDate: Sat, 26 Dec 2026 10:00:00 +0000\r\n"
                     "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                     body;
  return RFC822::Message::create_from_buffer(Memory::StringBuffer::create(text));
}

Gateway::Gateway(uint16_t target_port) : target_port_(target_port) {
  service_ = g_socket_service_new();
  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free port; the effective address filled in below is the only
  // place to learn which.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* effective = nullptr;
  bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                             G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!added) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("gateway: " + message);
  }
  port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_);
}

// The handler holds a bare pointer to this object, so it is disconnected before the reference is
// dropped, in case something else keeps the service alive. Connections already spliced are not
// closed here.
Gateway::~Gateway() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_signal_handlers_disconnect_by_data(service_, this);
  g_object_unref(service_);
}

gboolean Gateway::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto self = static_cast<Gateway*>(data);
  // Counts dropped connections as well as relayed ones. The gate is checked only on arrival, so
  // closing it leaves established connections running.
  ++self->accepted_;
  if (!self->open_) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  GSocketClient* client = g_socket_client_new();
  // This connect blocks the main loop until it returns; a refusal closes the caller's side, just
  // as a shut gate does.
  GSocketConnection* upstream =
      g_socket_client_connect_to_host(client, "127.0.0.1", self->target_port_, nullptr, nullptr);
  g_object_unref(client);
  if (!upstream) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  // Each side's end closes the other; the splice holds both streams until then.
  g_io_stream_splice_async(
      G_IO_STREAM(connection), G_IO_STREAM(upstream),
      GIOStreamSpliceFlags(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2),
      G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  // Drops only this function's reference; the splice keeps its own. The incoming connection
  // belongs to the signal's emitter and is not released here.
  g_object_unref(upstream);
  return TRUE;
}

// Runs its setup once per process, so a second World finds it done. The time scale is left to
// World, since it is restored before each case.
void init_process() {
  static bool done = false;
  if (done) return;
  done = true;
  RFC822::init();
  Halcyra::Test::LogCapture::install(true);
}

World::World(Halcyra::Test::SmtpFixture::Options options, bool trust_server) : server(std::move(options)) {
  init_process();
  // Naps of 4 to 64 s become 4 to 64 ms; the test main restores the scale before each case.
  Halcyra::set_time_scale(0.001);
  AccountInformation::init();
  AccountInformation::set_engine(engine);
  engine->open(mediator);
  // Without trust an empty database reference is set, in place of the one holding the fixture's
  // certificate.
  Endpoint::set_trust_database_for_testing(trust_server ? server.certificate().database()
                                                        : Glib::RefPtr<Gio::TlsDatabase>());
  // Host and login are the server's but the port is the gateway's, so closing the gateway makes
  // the server unreachable for this account.
  information = make_information(server.host(), gateway.port(), server.user(), server.password());
  account = std::make_shared<TestAccount>(information);

  dir = Halcyra::Test::make_temp_subdir("outbox");
  db = make_database(dir, monitors);
  open_database(db);
}

// Runs before the members are destroyed, so the store is closed while its monitors still exist.
// The trust database and engine are static settings that would otherwise carry over into the next
// case.
World::~World() {
  if (db) db->close();
  Endpoint::set_trust_database_for_testing({});
  AccountInformation::set_engine(nullptr);
}

std::shared_ptr<OutboxFolder> World::make_outbox() { return OutboxFolder::create(db, account, sending); }

std::shared_ptr<RFC822::Message> World::message(const std::string& subject, const std::string& body) {
  return make_message(subject, body);
}

// Opens its own handle on the database file for each call instead of going through db.
std::vector<std::string> World::rows(const std::string& sql) {
  auto raw = raw_open(dir + "/mirel.db");
  return raw_rows(raw.get(), sql);
}

int World::count(const std::string& sql) {
  auto raw = raw_open(dir + "/mirel.db");
  return raw_int(raw.get(), sql);
}

// Matches the prefix anywhere in a message and returns the text from its first occurrence: "smtp:
// Sent 1" searched for "Sent" gives "Sent 1".
std::vector<std::string> World::lines_starting(const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : Halcyra::Test::LogCapture::lines()) {
    auto at = line.message.find(prefix);
    if (at != std::string::npos) found.push_back(line.message.substr(at));
  }
  return found;
}

}  // namespace Mirel::Smtp::OutboxTest
