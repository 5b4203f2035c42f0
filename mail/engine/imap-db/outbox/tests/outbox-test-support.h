#pragma once
// An account for the outbox tests: real settings pointing at the SMTP fixture, an in-memory
// credentials mediator with a scripted prompt, a Sent folder that keeps what it is given (or fails),
// and a real store database in the case's folder.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <map>
#include <string>
#include <vector>

#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/imap-db/outbox/outbox-folder.h"
#include "mail/engine/imap-db/tests/store-db-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/smtp-fixture.h"

namespace Mirel::Smtp::OutboxTest {

class TestEngine : public Engine {
 public:
  void open(std::shared_ptr<CredentialsMediator> mediator);
};

// Passwords by service; the prompt answers with `answer` and counts its calls.
class Mediator : public CredentialsMediator {
 public:
  std::map<Service, std::string> stored;
  PromptResult answer;
  int prompts = 0;

  Halcyra::Task<std::optional<std::string>> get_password_async(Service s, std::shared_ptr<AccountInformation>,
                                                               Glib::RefPtr<Gio::Cancellable>) override;
  Halcyra::Task<void> set_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                         Glib::RefPtr<Gio::Cancellable>) override;
  Halcyra::Task<void> clear_password_async(Service s, std::shared_ptr<AccountInformation>,
                                           Glib::RefPtr<Gio::Cancellable>) override;
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag,
                                                     std::shared_ptr<AccountInformation>) override;
};

// A Sent folder that can take messages.
class SentFolder : public Fixture::LocalFolder, public FolderSupportCreate {
 public:
  SentFolder();
  std::vector<std::string> saved;  // the network text of each message created
  std::optional<Glib::Error> create_error;
  int opens = 0, closes = 0;

  Halcyra::Task<bool> open_async(FolderOpenFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<bool> close_async(Glib::RefPtr<Gio::Cancellable> cancellable) override;
  Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(std::shared_ptr<RFC822::Message> rfc822,
                                                                     std::shared_ptr<EmailFlags>,
                                                                     std::optional<Glib::DateTime>,
                                                                     std::shared_ptr<EmailIdentifier>,
                                                                     Glib::RefPtr<Gio::Cancellable>) override;
};

class TestAccount : public Fixture::Account {
 public:
  explicit TestAccount(std::shared_ptr<AccountInformation> information);
  std::shared_ptr<SentFolder> sent = std::make_shared<SentFolder>();
  Halcyra::Task<std::shared_ptr<Folder>> get_required_special_folder_async(
      SpecialFolderType type, Glib::RefPtr<Gio::Cancellable>) override;
};

// A loopback port in front of the server that can be closed: while closed, every connection it
// takes is dropped at once (the server is unreachable); while open, it is joined to the server.
// Unlike stopping the server, nothing else can take the server's port in the meantime.
class Gateway {
 public:
  explicit Gateway(uint16_t target_port);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;
  uint16_t port() const { return port_; }
  void set_open(bool open) { open_ = open; }
  int accepted() const { return accepted_; }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  uint16_t target_port_;
  uint16_t port_ = 0;
  bool open_ = true;
  int accepted_ = 0;
  GSocketService* service_ = nullptr;
};

// One case's world: the server, the account's settings on it, the database.
struct World {
  explicit World(Halcyra::Test::SmtpFixture::Options options = {}, bool trust_server = true);
  ~World();

  std::shared_ptr<OutboxFolder> make_outbox();
  // The account's mail in the form the outbox stores it.
  std::shared_ptr<RFC822::Message> message(const std::string& subject,
                                           const std::string& body = "Hello there.\n");
  std::vector<std::string> rows(const std::string& sql);
  int count(const std::string& sql);
  // The debug lines seen so far that start with `prefix`.
  static std::vector<std::string> lines_starting(const std::string& prefix);

  Halcyra::Test::SmtpFixture server;
  Gateway gateway{server.plain_port()};
  std::shared_ptr<Mediator> mediator = std::make_shared<Mediator>();
  std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
  std::shared_ptr<AccountInformation> information;
  std::shared_ptr<TestAccount> account;
  std::shared_ptr<SimpleProgressMonitor> sending = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  std::string dir;
  ImapDB::StoreTest::Monitors monitors;
  std::shared_ptr<ImapDB::Database> db;
};

// Settings of the account ada@example.org sending through host:port with STARTTLS and that login.
std::shared_ptr<AccountInformation> make_information(const std::string& host, uint16_t port,
                                                     const std::string& user, const std::string& password);
// A small plain-text message from Ada to Bob; the subject also names its Message-ID.
std::shared_ptr<RFC822::Message> make_message(const std::string& subject,
                                              const std::string& body = "Hello there.\n");

// Sets up the process for a case: the RFC 822 layer, captured logs, the time seam short.
void init_process();

}  // namespace Mirel::Smtp::OutboxTest
