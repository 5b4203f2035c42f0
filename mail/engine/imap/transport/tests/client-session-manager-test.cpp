/*
 * Drives a ClientSessionManager against a running Dovecot or a scripted server on loopback. A test
 * builds a Pool, which makes an account and a manager from a port and credentials and counts the
 * manager's created and login-failed signals. Opening, claiming and releasing run as tasks on the
 * main loop, and run_until turns that loop until background work shows up in the counts. The
 * server is declared before the Pool, so the pool is closed while the server object still exists.
 * Tests that shorten time do so before they open the pool, so that the first retry is already on
 * the short scale.
 */
#include "mail/engine/imap/transport/client-session-manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/time-scale.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/imap/transport/tests/imap-test-support.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"
#include "tests/support/main-loop.h"

namespace Mirel::Imap {
namespace {

using Halcyra::Test::DovecotFixture;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;
using ImapTest::Security;

// The signal handlers hold `this`, so a Pool has to stay at one address while its manager can
// emit. A copy would share the manager, but its own counts would stand still.
struct Pool {
  // An account on another provider whose server is `port` on loopback. The endpoint is the account's
  // own; `trusting` accepts the fixture's self-signed certificate for who it names.
  Pool(uint16_t port, Security security, std::shared_ptr<Credentials> credentials, bool trusting = true)
      : account(AccountInformation::create()) {
    account->set_service_provider(ServiceProvider::OTHER);
    account->set_default_imap_server_host(std::string("127.0.0.1"));
    account->set_default_imap_server_port(port);
    account->set_default_imap_server_ssl(security == Security::TLS);
    account->set_default_imap_server_starttls(security == Security::STARTTLS);
    account->set_imap_credentials(std::move(credentials));
    // Clears one bit of the mask: 0x7f without the unknown-CA bit 0x01 leaves 0x7e. A certificate
    // for another name or one that has expired is still refused.
    if (trusting)
      account->get_imap_endpoint()->set_tls_validation_flags(
          GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
    manager = ClientSessionManager::create(account);
    // Connected before any test can call open_async, so the first session made is counted too.
    manager->signal_session_created().connect([this](const auto&) { ++created; });
    manager->signal_login_failed().connect([this] { ++login_failures; });
  }
  // The manager is closed, then let go, then the loop is drained. Callbacks that still run in the
  // drain can write to the counts, because members are destroyed only after this body.
  // OpenClaimAndRelease has closed its manager by the time it gets here, so a second close has to
  // be harmless.
  ~Pool() {
    run_task(manager->close_async());
    manager.reset();
    Halcyra::Test::drain_main_loop();
  }
  // Gives the text of the error that a claim ends with, or "" when it succeeds. A session it gets
  // is released at once, so a successful call leaves nothing reserved. An error from the release
  // is reported in the same way.
  std::string claim_error() {
    try {
      auto session = run_task(manager->claim_authorized_session_async());
      run_task(manager->release_session_async(session));
    } catch (const Glib::Error& err) {
      return err.what();
    }
    return "";
  }
  std::shared_ptr<AccountInformation> account;
  std::shared_ptr<ClientSessionManager> manager;
  int created = 0;
  int login_failures = 0;
};

TEST(ClientSessionManager, OpenClaimAndRelease) {
  DovecotFixture server;
  // Flagged \Deleted on delivery, so that an expunge on release would show: the last uid count
  // would be 0, not 1.
  server.deliver("INBOX", "Subject: keep me\r\n\r\nbody\r\n", {"\\Deleted"});
  {
    Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), server.password()));
    EXPECT_EQ(pool.claim_error(), "ClientSessionManager is not open");
    run_task(pool.manager->open_async());
    try {
      run_task(pool.manager->open_async());
      ADD_FAILURE() << "opened twice";
    } catch (const Glib::Error& err) {
      EXPECT_EQ(err.what(), "ClientSessionManager already open");
    }
    // The first session is made in the background, so its arrival is waited for and not assumed
    // when open_async returns.
    ASSERT_TRUE(run_until([&] { return pool.created == 1; }));
    EXPECT_EQ(pool.manager->get_session_count(), 1u);

    // The idle session is handed out; a second claim while it is reserved makes another.
    auto first = run_task(pool.manager->claim_authorized_session_async());
    EXPECT_EQ(pool.created, 1);
    auto second = run_task(pool.manager->claim_authorized_session_async());
    EXPECT_EQ(pool.created, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.manager->get_reserved_count(), 2u);

    // Released with a mailbox selected: the mailbox is left without expunging and the session kept.
    auto selected = run_task(first->select_async(MailboxSpecifier::get_inbox()));
    EXPECT_EQ(selected->get_status(), Status::OK);
    run_task(pool.manager->release_session_async(first));
    // AUTHORIZED and not SELECTED: the release itself took the session out of the mailbox before
    // it went back to the pool.
    EXPECT_EQ(first->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
    run_task(pool.manager->release_session_async(second));
    EXPECT_EQ(pool.manager->get_session_count(), 2u);
    EXPECT_EQ(pool.manager->get_reserved_count(), 0u);
    EXPECT_EQ(server.uids("INBOX").size(), 1u);

    run_task(pool.manager->close_async());
    EXPECT_EQ(pool.manager->get_session_count(), 0u);
    EXPECT_EQ(pool.claim_error(), "ClientSessionManager is not open");
  }
  // Connections close after the pool is gone, on the main loop. The sessions are counted last
  // because a task that is still running could hold one.
  ASSERT_TRUE(
      run_until([] { return ClientConnection::live_count() == 0 && Halcyra::spawned_task_count() == 0; }));
  EXPECT_EQ(ClientSession::live_count(), 0);
}

TEST(ClientSessionManager, WrongPasswordClosesThePoolUntilTheCredentialsChange) {
  DovecotFixture server;
  Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), "wrong"));
  run_task(pool.manager->open_async());
  ASSERT_TRUE(run_until([&] { return pool.login_failures == 1 && pool.manager->get_session_count() == 0; }));
  // The refused password makes a claim fail at once. Had the claim tried another login, the count
  // checked next would be 2.
  EXPECT_EQ(pool.claim_error(), "Invalid ClientSessionManager credentials");
  EXPECT_EQ(pool.login_failures, 1);
  EXPECT_EQ(pool.created, 0);
  // Setting the credentials is the only trigger here: nobody reopens the pool or claims a session,
  // yet it has to start creating again.
  pool.account->set_imap_credentials(Credentials::create(server.user(), server.password()));
  ASSERT_TRUE(run_until([&] { return pool.created == 1; }));
}

// One stored password, and a prompt that answers with `typed`.
struct OnePasswordMediator : CredentialsMediator {
  // Once a test has filled in `stored`, only the set and clear calls below change it, so reading
  // it shows whether the account has saved a password.
  std::string stored, typed;
  Halcyra::Task<std::optional<std::string>> get_password_async(Service, std::shared_ptr<AccountInformation>,
                                                               Glib::RefPtr<Gio::Cancellable>) override {
    co_return stored;
  }
  Halcyra::Task<void> set_password_async(Service, std::shared_ptr<AccountInformation> account,
                                         Glib::RefPtr<Gio::Cancellable>) override {
    // Stores what the account's credentials hold at the time of the call. Credentials without a
    // password are stored as an empty string.
    stored = account->get_imap_credentials()->get_pass().value_or("");
    co_return;
  }
  Halcyra::Task<void> clear_password_async(Service, std::shared_ptr<AccountInformation>,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    stored.clear();
    co_return;
  }
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag,
                                                     std::shared_ptr<AccountInformation>) override {
    co_return PromptResult{true, typed, std::nullopt, true, true};
  }
};

// An engine that is open with a mediator and nothing else: the other two parts of the open state
// are default-constructed. The destructor takes back what the constructor set.
struct MediatorEngine : Engine {
  explicit MediatorEngine(std::shared_ptr<CredentialsMediator> mediator) {
    set_open_state({}, {}, std::move(mediator));
  }
  ~MediatorEngine() override { clear_open_state(); }
};

// After a refusal the stored password stays until the one the user typed has been taken by the server.
TEST(ClientSessionManager, ATypedPasswordIsStoredOnceTheServerTakesIt) {
  DovecotFixture server;
  auto mediator = std::make_shared<OnePasswordMediator>();
  mediator->stored = "stale";
  mediator->typed = server.password();
  auto engine = std::make_shared<MediatorEngine>(mediator);
  AccountInformation::set_engine(engine);
  {
    Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), "stale"));
    run_task(pool.manager->open_async());
    ASSERT_TRUE(
        run_until([&] { return pool.login_failures == 1 && pool.manager->get_session_count() == 0; }));
    ASSERT_TRUE(run_task(pool.account->fetch_passwords_async(ServiceFlag::IMAP, true)));
    // The prompt has been answered, but the server has not yet accepted the new password, so the
    // old one must still be there.
    EXPECT_EQ(mediator->stored, "stale");
    // Making the session and storing the password are separate steps. Waiting for the session
    // alone could read `stored` too early.
    ASSERT_TRUE(run_until([&] { return pool.created == 1 && mediator->stored == server.password(); }))
        << mediator->stored;
  }
  // The engine is set on the class and not on one account, so it would reach later tests. It is
  // removed only after the pool has closed.
  AccountInformation::set_engine(nullptr);
}

TEST(ClientSessionManager, UntrustedHostWaitsForTrust) {
  Halcyra::set_time_scale(0.01);
  DovecotFixture server;
  Pool pool(server.imaps_port(), Security::TLS, Credentials::create(server.user(), server.password()), false);
  auto endpoint = pool.account->get_imap_endpoint();
  int untrusted = 0;
  endpoint->signal_untrusted_host().connect([&](auto, const auto&) { ++untrusted; });
  run_task(pool.manager->open_async());
  // The failed creation schedules a retry, which finds the gate shut.
  ASSERT_TRUE(run_until([&] { return pool.manager->get_scheduled_retry_delays().size() == 1; }));
  // The scheduled retry used the delay of 1 second, so the next one stands at 2. The session count
  // falls to zero once the failed session has been dropped.
  ASSERT_TRUE(run_until(
      [&] { return pool.manager->get_retry_delay_sec() == 2 && !pool.manager->get_session_count(); }));
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(pool.claim_error().rfind("Untrusted host ", 0), 0u);
  // Still one: neither the retry nor the claim raised the signal again.
  EXPECT_EQ(untrusted, 1);
  EXPECT_EQ(pool.created, 0);
  endpoint->set_trust_untrusted_host(Trillian::TRUE_);
  ASSERT_TRUE(run_until([&] { return pool.created == 1; }));
  EXPECT_EQ(untrusted, 1);
}

TEST(ClientSessionManager, RetriesWithBackOffAndRefillsWhenTheServerIsBack) {
  Halcyra::set_time_scale(0.01);
  DovecotFixture server;
  Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), server.password()));
  // The account keeps the port it was built with, so the refill below depends on the server coming
  // back on that same port.
  server.stop();
  run_task(pool.manager->open_async());
  // More than six retries may be scheduled before the loop stops, so the list is cut to its first
  // six entries before it is compared.
  ASSERT_TRUE(run_until([&] { return pool.manager->get_scheduled_retry_delays().size() >= 6; }));
  auto delays = pool.manager->get_scheduled_retry_delays();
  delays.resize(6);
  // The delay doubles up to a ceiling of 10: 1, 2, 4, 8, then 16 is held to 10 and stays there.
  EXPECT_EQ(delays, (std::vector<unsigned>{1, 2, 4, 8, 10, 10}));
  EXPECT_EQ(pool.created, 0);
  server.start();
  ASSERT_TRUE(run_until([&] { return pool.created == 1; }));
  // A session that succeeds puts the delay back to its first step, so the next outage starts from
  // 1 again.
  EXPECT_EQ(pool.manager->get_retry_delay_sec(), 1u);
}

// A pool session that the server ends (BYE) is dropped and replaced.
TEST(ClientSessionManager, SessionEndedByTheServerIsReplaced) {
  DovecotFixture server;
  Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), server.password()));
  run_task(pool.manager->open_async());
  ASSERT_TRUE(run_until([&] { return pool.created == 1; }));
  // Holding this reference keeps the old session alive after the pool drops it. Its state can
  // still be read, and its address cannot be reused by the replacement, which would upset the
  // comparison below.
  auto first = pool.manager->get_sessions().at(0);
  server.kick();
  ASSERT_TRUE(run_until([&] { return pool.created == 2 && pool.manager->get_session_count() == 1; }));
  EXPECT_NE(pool.manager->get_sessions().at(0), first);
  EXPECT_EQ(first->get_state(), ClientSession::State::BROKEN);
}

// [UNAVAILABLE] to LOGIN is retried; it is no reason to stop creating sessions.
TEST(ClientSessionManager, TransientLoginRefusalIsRetried) {
  Halcyra::set_time_scale(0.01);
  auto server = ImapTest::ScriptedServer::start(
      {"S: * OK [CAPABILITY IMAP4rev1] ready", "C: *", "S: a001 NO [UNAVAILABLE] Try again later", "CLOSE"});
  {
    Pool pool(server->port(), Security::PLAIN, Credentials::create("user", "secret"));
    run_task(pool.manager->open_async());
    // A third connection means that two refused logins were each followed by a new attempt. A pool
    // that took the refusal for a wrong password would stop at one.
    ASSERT_TRUE(run_until([&] { return server->connections() >= 3; }));
    EXPECT_EQ(pool.login_failures, 0);
    EXPECT_GE(pool.manager->get_scheduled_retry_delays().size(), 2u);
  }
  server->stop();
}

// The network monitor's first creation can take seconds (it asks the system bus): the pool serves
// sessions meanwhile, and takes the monitor up once it answers.
TEST(ClientSessionManager, ServesSessionsWhileTheNetworkMonitorComesUp) {
  // Static because the source below captures nothing and may still be running when the test's
  // frame is left. The source blocks, so it must run on another thread than the main loop for the
  // claim to get through; the mutex guards both flags between the two.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool waited_out = false;
  };
  static Gate gate;
  ClientSessionManager::set_network_monitor_source([]() -> GNetworkMonitor* {
    // wait_for returns the predicate's last value, so `waited_out` is set only if 20 seconds pass
    // with the gate still shut. A stray wake-up just goes back to waiting.
    std::unique_lock hold(gate.lock);
    // Long enough to outlast the claim below on a busy machine; a pool that waits for the monitor
    // gets it only after this.
    if (!gate.changed.wait_for(hold, std::chrono::seconds(20), [] { return gate.open; })) gate.waited_out = true;
    return g_network_monitor_get_default();
  });
  DovecotFixture server;
  {
    Pool pool(server.imap_port(), Security::PLAIN, Credentials::create(server.user(), server.password()));
    run_task(pool.manager->open_async());
    auto session = run_task(pool.manager->claim_authorized_session_async());
    EXPECT_EQ(session->get_protocol_state(), ClientSession::ProtocolState::AUTHORIZED);
    EXPECT_FALSE(pool.manager->get_network_monitor());
    {
      // `open` is set under the lock, so the waiting thread either sees it before it sleeps or is
      // woken by the notify that follows. A notify without it would send the thread back to
      // waiting.
      std::lock_guard hold(gate.lock);
      EXPECT_FALSE(gate.waited_out) << "the session came only after the network monitor";
      gate.open = true;
    }
    gate.changed.notify_all();
    run_task(pool.manager->release_session_async(session));
    ASSERT_TRUE(run_until([&] { return bool(pool.manager->get_network_monitor()); }));
    EXPECT_TRUE(pool.manager->get_is_endpoint_reachable());
  }
  // The source is kept on the class, so it is taken out again before another test makes a pool.
  ClientSessionManager::set_network_monitor_source(nullptr);
  ASSERT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
}

}  // namespace
}  // namespace Mirel::Imap
