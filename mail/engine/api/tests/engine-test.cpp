/*
 * Checks how an engine keeps its registry of accounts and passes their certificate questions to
 * its client. TestEngine moves straight between the open and closed state, and the tests listen to
 * the engine's signals to see what a registration announces. In the relay test a report travels
 * from the endpoint through wire() to the account, and from there through the engine to the test's
 * handler, with the account added in front. Real rejections of a Dovecot server's certificate and
 * signals emitted by hand both drive that path.
 */
#include <gtest/gtest.h>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

// The registry on an engine of its own, opened and closed the way the lifecycle operations do.
class TestEngine : public Engine {
 public:
  void open() {
    set_open_state(Gio::File::create_for_path("/tmp/data"), Gio::File::create_for_path("/tmp/res"), {});
  }
  void close() { clear_open_state(); }
  using Engine::drop_relay;
  using Engine::relay_untrusted_host;
};

std::shared_ptr<AccountInformation> account(const std::string& email) {
  auto a = AccountInformation::create();
  a->set_email(email);
  return a;
}

struct Events {
  std::vector<std::string> log;
  Halcyra::Connections connections;
  explicit Events(Engine& e) {
    auto tag = [this](const char* what) {
      return [this, what](const std::shared_ptr<AccountInformation>& a) {
        log.push_back(std::string(what) + " " + a->get_email().value_or(""));
      };
    };
    connections += e.signal_account_added().connect(tag("added"));
    connections += e.signal_account_available().connect(tag("available"));
  }
};

TEST(Engine, SingletonAndTestReset) {
  auto first = Engine::get_instance();
  EXPECT_EQ(Engine::get_instance(), first);
  EXPECT_FALSE(first->get_is_open());
  Engine::reset_instance_for_testing();
  // The variable first still holds the old instance, so its address cannot be reused and the
  // inequality proves that a new object was made.
  EXPECT_NE(Engine::get_instance(), first);
}

TEST(Engine, ClosedEngineRefusesRegistryOperations) {
  auto engine = Engine::get_instance();
  EXPECT_FALSE(engine->get_user_data_dir());
  EXPECT_FALSE(engine->get_authentication_mediator());
  for (auto op :
       std::vector<std::function<void()>>{[&] { engine->check_opened(); }, [&] { engine->get_accounts(); },
                                          [&] { engine->add_account(account("a@example.org"), true); }}) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN));
      EXPECT_EQ(e.what(), Glib::ustring("Mirel.Engine instance not open"));
    }
  }
}

TEST(Engine, RegistrationAnnouncesNewAddressesOnly) {
  TestEngine engine;
  engine.open();
  EXPECT_TRUE(engine.get_user_data_dir());
  Events events(engine);
  auto a = account("ada@example.org");
  // The flag decides whether "added" comes before "available": true gives both for ada, false
  // gives "available" alone for bob.
  engine.add_account(a, true);
  engine.add_account(account("bob@example.org"), false);
  EXPECT_EQ(events.log, (std::vector<std::string>{"added ada@example.org", "available ada@example.org",
                                                  "available bob@example.org"}));
  // A second object for a registered address replaces the first without a word.
  auto again = account("ada@example.org");
  engine.add_account(again, true);
  EXPECT_EQ(events.log.size(), 3u);
  EXPECT_EQ(engine.get_accounts().at("ada@example.org"), again);
  // Keys are exact strings.
  engine.add_account(account("Ada@example.org"), false);
  // The keys are ada, bob and Ada: the replacement reused its key, and the capital letter made a
  // new one.
  EXPECT_EQ(engine.get_accounts().size(), 3u);

  engine.close();
  EXPECT_FALSE(engine.get_user_data_dir());
  EXPECT_THROW(engine.get_accounts(), Glib::Error);
}

struct Relayed {
  std::shared_ptr<AccountInformation> account;
  std::shared_ptr<Endpoint> endpoint;
  EndpointSecurityType type;
  Glib::RefPtr<Gio::TlsConnection> connection;
  Service service;
};

// What the account settings do with their endpoints: pass an untrusted certificate on, naming the
// endpoint and the service.
Halcyra::ScopedConnection wire(const std::shared_ptr<Endpoint>& endpoint, AccountInformation& account,
                               Service service) {
  // The handler is stored in the endpoint's own signal, so a shared pointer here would make the
  // endpoint keep itself alive. The account is held by plain reference and must outlive the
  // returned connection, which ends the wiring when it goes.
  std::weak_ptr<Endpoint> weak = endpoint;
  return sigc::connection(endpoint->signal_untrusted_host().connect(
      [&account, weak, service](EndpointSecurityType t, const Glib::RefPtr<Gio::TlsConnection>& c) {
        account.signal_untrusted_host().emit(weak.lock(), t, c, service);
      }));
}

Halcyra::Task<void> connect_once(std::shared_ptr<Endpoint> e) { co_await e->connect_async(); }

TEST(Engine, RelaysUntrustedCertificatesWithTheAccountInFront) {
  Halcyra::Test::DovecotFixture server;
  TestEngine engine;
  engine.open();
  std::vector<Relayed> relayed;
  engine.signal_untrusted_host().connect([&](const std::shared_ptr<AccountInformation>& a,
                                             const std::shared_ptr<Endpoint>& e, EndpointSecurityType t,
                                             const Glib::RefPtr<Gio::TlsConnection>& c, Service s) {
    relayed.push_back({a, e, t, c, s});
  });

  auto ada = account("ada@example.org");
  auto endpoint = Endpoint::create(server.host(), server.imaps_port(), EndpointFlags::SSL, 30);
  auto wiring = wire(endpoint, *ada, Service::IMAP);
  engine.add_account(ada, false);

  // Trust is undecided and the server's certificate is self-signed, so the attempt fails, and its
  // report has reached the handler by the time the task ends.
  EXPECT_THROW(Halcyra::Test::run_task(connect_once(endpoint)), Glib::Error);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].account, ada);
  EXPECT_EQ(relayed[0].endpoint, endpoint);
  EXPECT_EQ(relayed[0].type, EndpointSecurityType::SSL);
  EXPECT_TRUE(relayed[0].connection);
  EXPECT_EQ(relayed[0].service, Service::IMAP);

  // The client's answer, stored in the endpoint, decides the next connection.
  relayed[0].endpoint->set_trust_untrusted_host(Trillian::TRUE_);
  Halcyra::Test::run_task(connect_once(endpoint));
  EXPECT_EQ(relayed.size(), 1u);

  // A replacing object takes the relay over: the registered account's certificates still reach the
  // client, and the replaced one's no longer do.
  auto replacement = account("ada@example.org");
  // A new endpoint for the same server starts with trust undecided. The yes stored in the first
  // one does not carry over, which is what makes this connection fail and report again.
  auto other_endpoint = Endpoint::create(server.host(), server.imaps_port(), EndpointFlags::SSL, 30);
  auto wiring2 = wire(other_endpoint, *replacement, Service::SMTP);
  engine.add_account(replacement, false);
  EXPECT_THROW(Halcyra::Test::run_task(connect_once(other_endpoint)), Glib::Error);
  ASSERT_EQ(relayed.size(), 2u);
  EXPECT_EQ(relayed[1].account, replacement);
  EXPECT_EQ(relayed[1].service, Service::SMTP);
  // Emitted by hand on the replaced account, with no connection object, to show that its relay is
  // gone: the count stays at 2.
  ada->signal_untrusted_host().emit(endpoint, EndpointSecurityType::SSL, {}, Service::IMAP);
  EXPECT_EQ(relayed.size(), 2u);

  // An account under validation is relayed only while its connection is held.
  auto candidate = account("carol@example.org");
  {
    // Two identical emissions follow, one inside this scope and one after it; the count going from
    // 2 to 3 shows that only one of them was relayed.
    Halcyra::ScopedConnection during = engine.relay_untrusted_host(candidate);
    candidate->signal_untrusted_host().emit(endpoint, EndpointSecurityType::STARTTLS, {}, Service::IMAP);
  }
  candidate->signal_untrusted_host().emit(endpoint, EndpointSecurityType::STARTTLS, {}, Service::IMAP);
  ASSERT_EQ(relayed.size(), 3u);
  EXPECT_EQ(relayed[2].account, candidate);

  // The relay is found by address and so belongs to the replacement now; after this its signal no
  // longer reaches the client, and the count stays at 3.
  engine.drop_relay("ada@example.org");
  replacement->signal_untrusted_host().emit(endpoint, EndpointSecurityType::SSL, {}, Service::IMAP);
  EXPECT_EQ(relayed.size(), 3u);
}

}  // namespace
}  // namespace Mirel
