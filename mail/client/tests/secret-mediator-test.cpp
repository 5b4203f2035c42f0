// The password store against a real keyring daemon on the case's bus.
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <string>
#include <vector>

#include "mail/client/application/secret-mediator.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/password-dialog.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_task;
using Mirel::Service;
using Mirel::ServiceFlag;
using MailClientTest::SecretService;

constexpr const char* kEmail = "ada@example.org";

// The two secrets differ so that a check can tell which service's password came back. The address
// is always kEmail while the logins can be chosen, which lets a case tell keys built from the
// address apart from keys built from a login.
std::shared_ptr<Mirel::AccountInformation> account(const std::string& imap_user = "ada",
                                                   const std::string& smtp_user = "ada") {
  auto info = Mirel::AccountInformation::create();
  info->set_email(kEmail);
  info->set_imap_credentials(std::make_shared<Mirel::Credentials>(imap_user, "imap-secret"));
  info->set_smtp_credentials(std::make_shared<Mirel::Credentials>(smtp_user, "smtp-secret"));
  return info;
}

// Each case gets a fresh fixture, and so a keyring daemon of its own. The mediator is declared
// after the service, so it is built once the daemon has been started and destroyed before the
// daemon goes away.
class SecretMediatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The prompt cases build real dialogs, which need GTK initialised first. As no Gtk::Main
    // object is made here, the gtkmm wrapper tables are set up by the separate call below.
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
  void SetUp() override { Halcyra::Test::LogCapture::install(true); }
  // The answerer points at an Answers object local to the case, so it is removed before the next
  // case starts.
  void TearDown() override { Dialogs::set_answerer_for_testing(nullptr); }

  SecretService service;
  SecretMediator mediator;
};

// An item under either older key form moves to the address-keyed form at the first read.
TEST_F(SecretMediatorTest, OlderKeysMoveToTheAddressKeyAtTheFirstRead) {
  struct Case {
    Service service;
    std::string old_key;
  };
  // Each service is tried with its own older form and with the "username" form both share. The
  // login differs from the address, so an older key can never equal the current one.
  const Case cases[] = {
      {Service::IMAP, "org.halcyra.mail imap_username:ada-login"},
      {Service::SMTP, "org.halcyra.mail smtp_username:ada-login"},
      {Service::IMAP, "org.halcyra.mail username:ada-login"},
      {Service::SMTP, "org.halcyra.mail username:ada-login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_key);
    const std::string key = SecretMediator::current_key(c.service, kEmail);
    SecretService::store(c.old_key, "old-secret");
    auto info = account("ada-login", "ada-login");
    EXPECT_EQ(run_task(mediator.get_password_async(c.service, info)), "old-secret");
    EXPECT_EQ(SecretService::lookup(key), "old-secret");
    EXPECT_EQ(SecretService::lookup(c.old_key), "");
    EXPECT_EQ(run_task(mediator.get_password_async(c.service, info)), "old-secret");
    // All rounds share one keyring, and the first and third both end at the IMAP address key.
    // Without this clear, the third round's read would find the first round's item there, and its
    // older key would not be moved.
    run_task(mediator.clear_password_async(c.service, info));
    EXPECT_EQ(SecretService::lookup(key), "");
  }
}

TEST_F(SecretMediatorTest, AMissingPasswordIsNoneWithOneDebugLine) {
  // Drops lines captured earlier, so that the count below covers this read alone.
  Halcyra::Test::LogCapture::clear();
  EXPECT_EQ(run_task(mediator.get_password_async(Service::IMAP, account())), std::nullopt);
  int lines = 0;
  for (const auto& line : Halcyra::Test::LogCapture::lines())
    lines += line.message.find("Unable to fetch password in libsecret keyring for ada@example.org") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// The current key wins over an older one; clearing one service removes its three forms only.
TEST_F(SecretMediatorTest, StoresUnderTheAddressAndClearsEveryFormOfOneService) {
  auto info = account("ada-imap", "ada-smtp");
  run_task(mediator.set_password_async(Service::IMAP, info));
  run_task(mediator.set_password_async(Service::SMTP, info));
  // The keys are spelled out here instead of taken from current_key, so a change to the key format
  // fails this case: passwords already saved under these strings would no longer be found.
  EXPECT_EQ(SecretService::lookup("org.halcyra.mail imap_username:ada@example.org"), "imap-secret");
  EXPECT_EQ(SecretService::lookup("org.halcyra.mail smtp_username:ada@example.org"), "smtp-secret");
  SecretService::store("org.halcyra.mail smtp_username:ada-smtp", "stale");
  SecretService::store("org.halcyra.mail username:ada-smtp", "stale");
  SecretService::store("org.halcyra.mail imap_username:ada-imap", "stale-imap");
  // Three SMTP items exist now, two of them holding "stale"; only the address key can give
  // "smtp-secret".
  EXPECT_EQ(run_task(mediator.get_password_async(Service::SMTP, info)), "smtp-secret");

  run_task(mediator.clear_password_async(Service::SMTP, info));
  for (const char* gone : {"org.halcyra.mail smtp_username:ada@example.org", "org.halcyra.mail smtp_username:ada-smtp",
                           "org.halcyra.mail username:ada-smtp"})
    EXPECT_EQ(SecretService::lookup(gone), "") << gone;
  EXPECT_EQ(SecretService::lookup("org.halcyra.mail imap_username:ada@example.org"), "imap-secret");
  EXPECT_EQ(SecretService::lookup("org.halcyra.mail imap_username:ada-imap"), "stale-imap");
  // Had an older form survived the clear, this read would have found it and brought the removed
  // password back.
  EXPECT_EQ(run_task(mediator.get_password_async(Service::SMTP, info)), std::nullopt);
}

// A look-up started ahead answers the first read only: a password stored through the mediator meanwhile,
// or changed in the keyring after that read, is what the next read finds.
TEST_F(SecretMediatorTest, APasswordLookedUpAheadAnswersTheFirstReadOnly) {
  const std::string key = SecretMediator::current_key(Service::IMAP, kEmail);
  auto info = account();
  SecretService::store(key, "ahead");
  mediator.prefetch_password(Service::IMAP, info);
  EXPECT_EQ(run_task(mediator.get_password_async(Service::IMAP, info)), "ahead");
  // Written by the command-line client, so the mediator is not told of the change and has to ask
  // the keyring again.
  SecretService::store(key, "changed");
  EXPECT_EQ(run_task(mediator.get_password_async(Service::IMAP, info)), "changed");

  // Another address's read, asked after the look-up ahead on the same connection, is answered after
  // it: the look-up ahead has its (then stale) answer before the store or clear.
  auto other = Mirel::AccountInformation::create();
  other->set_email("bob@example.org");
  other->set_imap_credentials(std::make_shared<Mirel::Credentials>("bob", std::nullopt));
  mediator.prefetch_password(Service::IMAP, info);
  run_task(mediator.get_password_async(Service::IMAP, other));
  info->set_imap_credentials(std::make_shared<Mirel::Credentials>("ada", "typed"));
  run_task(mediator.set_password_async(Service::IMAP, info));
  // The look-up ahead found "changed"; getting "typed" shows that storing discards that waiting
  // answer.
  EXPECT_EQ(run_task(mediator.get_password_async(Service::IMAP, info)), "typed");

  mediator.prefetch_password(Service::IMAP, info);
  run_task(mediator.get_password_async(Service::IMAP, other));
  run_task(mediator.clear_password_async(Service::IMAP, info));
  // Here the waiting answer is "typed", which a clear has to discard as well, or the removed
  // password would be returned once more.
  EXPECT_EQ(run_task(mediator.get_password_async(Service::IMAP, info)), std::nullopt);
}

// Each prompt the answerer sees: which service it asked for, and how it was answered.
struct Answer {
  bool confirm;
  std::string password;
  bool remember;
};

// Stands in for the person at the password dialog, giving the scripted answers in order. The
// installed callback captures this object's address, so the object must stay in place and alive
// until the prompts are done.
class Answers {
 public:
  explicit Answers(std::vector<Answer> answers) : answers_(std::move(answers)) {
    Dialogs::set_answerer_for_testing([this](Gtk::Dialog& dialog) {
      // A cast to a reference throws std::bad_cast if some other kind of dialog is run.
      auto& prompt = dynamic_cast<PasswordDialog&>(dialog);
      asked_.push_back(prompt.get_title());
      // A prompt beyond the script fails the case and leaves the callback before the list is read
      // past its end.
      ASSERT_LT(next_, answers_.size());
      const Answer& a = answers_[next_++];
      prompt.get_password_entry().set_text(a.password);
      prompt.get_remember_button().set_active(a.remember);
      // Sent last, because the response ends the prompt and the entry and button must already hold
      // their values.
      prompt.response(a.confirm ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    });
  }
  // Counts the prompts answered from the script; one beyond its end is not included.
  size_t count() const { return next_; }

 private:
  std::vector<Answer> answers_;
  std::vector<std::string> asked_;
  size_t next_ = 0;
};

TEST_F(SecretMediatorTest, APromptGivesTheTypedPasswordOfItsServiceOnly) {
  {
    Answers answers({{true, "typed", false}});
    auto r = run_task(mediator.prompt_passwords_async(ServiceFlag::IMAP, account()));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.imap_password, "typed");
    EXPECT_FALSE(r.imap_remember);
    EXPECT_EQ(r.smtp_password, std::nullopt);
  }
  {
    Answers answers({{true, "sent", true}});
    auto r = run_task(mediator.prompt_passwords_async(ServiceFlag::SMTP, account()));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.smtp_password, "sent");
    EXPECT_TRUE(r.smtp_remember);
    EXPECT_EQ(r.imap_password, std::nullopt);
  }
  {
    // Text and a ticked button are supplied along with the cancel, so the checks below show that
    // both are dropped, not merely that they were empty.
    Answers answers({{false, "ignored", true}});
    auto r = run_task(mediator.prompt_passwords_async(ServiceFlag::IMAP, account()));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.imap_password, std::nullopt);
    EXPECT_FALSE(r.imap_remember);
  }
}

// Both services at once are asked for in turn; a cancel of the second gives nothing at all.
TEST_F(SecretMediatorTest, BothServicesAreAskedForInTurn) {
  {
    // The answers are matched by position: "in" must reach IMAP and "out" SMTP, which fixes the
    // order of asking. The opposite remember values would reveal a mix-up between the two.
    Answers answers({{true, "in", true}, {true, "out", false}});
    auto r = run_task(mediator.prompt_passwords_async(ServiceFlag::IMAP | ServiceFlag::SMTP, account()));
    EXPECT_EQ(answers.count(), 2u);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.imap_password, "in");
    EXPECT_TRUE(r.imap_remember);
    EXPECT_EQ(r.smtp_password, "out");
    EXPECT_FALSE(r.smtp_remember);
  }
  {
    // The first prompt is confirmed with "in" before the second is cancelled, so an empty IMAP
    // password shows that an answer already collected is thrown away.
    Answers answers({{true, "in", true}, {false, "", false}});
    auto r = run_task(mediator.prompt_passwords_async(ServiceFlag::IMAP | ServiceFlag::SMTP, account()));
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.imap_password, std::nullopt);
  }
}

}  // namespace
