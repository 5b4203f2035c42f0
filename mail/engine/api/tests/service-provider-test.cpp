/*
 * Checks the values and interfaces that describe an account's servers and logins: provider names,
 * service flags, the ready-made endpoints, credentials, and the mediator that stores and asks for
 * passwords. Most tests compare a small table or a few literal values. The last one drives an
 * in-memory mediator through its abstract interface, and uses a second pointer to the same object
 * to prepare the prompt's answer and see what was asked.
 */
#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

#include "common/shared-hash.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials-mediator.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/provider-presets.h"
#include "mail/engine/api/service-provider.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

TEST(ServiceProvider, StoredAndDisplayNames) {
  auto providers = get_providers();
  ASSERT_EQ(providers.size(), 4u);
  // Both tables are indexed by the enum's numeric value, 0 to 3, and the loop checks that
  // get_providers() follows that order. A new or moved provider has to be entered at the same
  // place in both.
  const char* stored[] = {"GMAIL", "YAHOO", "OUTLOOK", "OTHER"};
  const char* shown[] = {"Gmail", "Yahoo! Mail", "Outlook.com", "Other"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(int(providers[i]), i);
    EXPECT_EQ(to_string(providers[i]), stored[i]);
    EXPECT_EQ(get_display_name(providers[i]), shown[i]);
    EXPECT_EQ(service_provider_from_string(to_string(providers[i])), providers[i]);
  }
  // The stored form is "GMAIL", so these two lines show that parsing ignores case.
  EXPECT_EQ(service_provider_from_string("Gmail"), ServiceProvider::GMAIL);
  EXPECT_EQ(service_provider_from_string("outlook"), ServiceProvider::OUTLOOK);
  EXPECT_EQ(service_provider_from_string("Exchange"), std::nullopt);
  // The length is given explicitly, and 0xFF cannot occur in valid UTF-8. Malformed text must give
  // no provider rather than an error or a near match.
  EXPECT_EQ(service_provider_from_string(std::string("GMA\xFF", 4)), std::nullopt);
}

TEST(Service, LabelsAndFlags) {
  EXPECT_EQ(user_label(Service::IMAP), "IMAP");
  EXPECT_EQ(user_label(Service::SMTP), "SMTP");
  EXPECT_EQ(to_string(Service::SMTP), "smtp");
  auto both = ServiceFlag::IMAP | ServiceFlag::SMTP;
  // The two flags are separate bits, 1 and 2 together making 3, so either can be tested without
  // the other.
  EXPECT_EQ(unsigned(both), 3u);
  EXPECT_TRUE(has_imap(both) && has_smtp(both));
  EXPECT_FALSE(has_imap(ServiceFlag::NONE) || has_smtp(ServiceFlag::NONE));
  EXPECT_TRUE(has_smtp(ServiceFlag::SMTP) && !has_imap(ServiceFlag::SMTP));
}

TEST(ProviderPresets, PortsFlagsAndTimeOuts) {
  using namespace ImapEngine;
  // Ports 993 and 465 speak TLS from the first byte, while 587 starts in clear and upgrades, hence
  // the two flag sets.
  constexpr auto tls = EndpointFlags::SSL | EndpointFlags::GRACEFUL_DISCONNECT;
  constexpr auto starttls = EndpointFlags::STARTTLS | EndpointFlags::GRACEFUL_DISCONNECT;
  struct Case {
    std::shared_ptr<Endpoint> endpoint;
    const char* host;
    uint16_t port;
    EndpointFlags flags;
    // In the table, the IMAP endpoints wait 615 seconds and the SMTP ones 20.
    unsigned timeout;
  };
  const Case cases[] = {
      {gmail_account_generate_imap_endpoint(), kGmailImapHost, 993, tls, 615},
      {gmail_account_generate_smtp_endpoint(), kGmailSmtpHost, 465, tls, 20},
      {yahoo_account_generate_imap_endpoint(), kYahooImapHost, 993, tls, 615},
      {yahoo_account_generate_smtp_endpoint(), kYahooSmtpHost, 465, tls, 20},
      {outlook_account_generate_imap_endpoint(), kOutlookImapHost, 993, tls, 615},
      {outlook_account_generate_smtp_endpoint(), kOutlookSmtpHost, 587, starttls, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(c.endpoint->get_remote_address()->get_hostname(), c.host);
    EXPECT_EQ(c.endpoint->get_remote_address()->get_port(), c.port);
    EXPECT_EQ(c.endpoint->get_flags(), c.flags);
    EXPECT_EQ(c.endpoint->get_timeout_sec(), c.timeout);
  }
  // Each call makes its own endpoint; sharing is the account settings' business.
  EXPECT_NE(gmail_account_generate_imap_endpoint(), gmail_account_generate_imap_endpoint());
  // Outlook's SMTP upgrades, and must stop rather than go on in clear when STARTTLS is missing.
  EXPECT_EQ(outlook_account_generate_smtp_endpoint()->attempt_starttls(false), EndpointAttemptStarttls::HALT);
}

TEST(Credentials, CompletenessEqualityAndStringForm) {
  EXPECT_FALSE(Credentials("ada", std::nullopt).is_complete());
  // An empty password counts as present; completeness asks whether both parts exist, not whether
  // they hold text.
  EXPECT_TRUE(Credentials("ada", "").is_complete());
  EXPECT_FALSE(Credentials(std::nullopt, "x").is_complete());

  // A missing and an empty password hash alike but are not equal. That is allowed, since equal
  // hashes do not promise equal values, but it means a hash must not stand in for a comparison.
  Credentials none("ada", std::nullopt), empty("ada", "");
  EXPECT_EQ(none.hash(), empty.hash());
  EXPECT_FALSE(none == empty);

  Credentials secret("ada", "s3cret");
  // The string form is the user name alone, so the password does not show up where credentials are
  // printed. Without a user there is no string at all.
  EXPECT_EQ(secret.to_string(), "ada");
  EXPECT_EQ(Credentials(std::nullopt, "s3cret").to_string(), std::nullopt);

  auto copy = secret.copy();
  EXPECT_TRUE(*copy == secret);
  // Changing the copy must not reach the original, which keeps its old password and now differs.
  copy->set_pass("changed");
  EXPECT_EQ(secret.get_pass(), "s3cret");
  EXPECT_FALSE(*copy == secret);

  // The hash and equality look at the credentials behind the pointers. With the default ones for
  // shared_ptr, the lookup below would compare addresses and miss, as it builds a new object.
  std::unordered_set<std::shared_ptr<Credentials>, Halcyra::ValueHash<Credentials>,
                     Halcyra::ValueEqual<Credentials>>
      set{Credentials::create("ada", "s3cret")};
  EXPECT_EQ(set.count(Credentials::create("ada", "s3cret")), 1u);
  // User names are compared with case.
  EXPECT_EQ(set.count(Credentials::create("ADA", "s3cret")), 0u);
}

// What a client keeps passwords in, in memory: by service and account address.
class MemoryMediator : public CredentialsMediator {
 public:
  std::map<std::pair<Service, std::string>, std::string> stored;
  // Set by the test beforehand; a prompt returns it as it stands.
  PromptResult answer;
  // Starts at NONE, so a test can tell that a prompt took place and for which services.
  ServiceFlag asked = ServiceFlag::NONE;

  Halcyra::Task<std::optional<std::string>> get_password_async(Service s,
                                                               std::shared_ptr<AccountInformation> a,
                                                               Glib::RefPtr<Gio::Cancellable>) override {
    // The account must have an email address before any call that uses the map, since the address
    // is half of the key.
    auto it = stored.find({s, *a->get_email()});
    co_return it == stored.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Halcyra::Task<void> set_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                         Glib::RefPtr<Gio::Cancellable>) override {
    // Anything but IMAP is read from the SMTP credentials. The credentials chosen must not be
    // null, because the password is read through them.
    auto& creds = s == Service::IMAP ? a->get_imap_credentials() : a->get_smtp_credentials();
    // A missing password is stored as an empty string, so a later lookup finds "" and not nullopt,
    // which is kept for services never stored.
    stored[{s, *a->get_email()}] = creds->get_pass().value_or("");
    co_return;
  }
  Halcyra::Task<void> clear_password_async(Service s, std::shared_ptr<AccountInformation> a,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    // Erasing a key that is not there does nothing, so clearing twice is harmless.
    stored.erase({s, *a->get_email()});
    co_return;
  }
  Halcyra::Task<PromptResult> prompt_passwords_async(ServiceFlag services,
                                                     std::shared_ptr<AccountInformation>) override {
    asked = services;
    co_return answer;
  }
};

TEST(CredentialsMediator, InMemoryImplementationThroughTheInterface) {
  auto mediator = std::make_shared<MemoryMediator>();
  // The calls below leave out the cancellable. Default arguments are found by the static type of
  // the pointer, and the overrides declare none, so the calls must go through the base type.
  std::shared_ptr<CredentialsMediator> m = mediator;
  auto account = AccountInformation::create();
  account->set_email("ada@example.org");
  account->set_imap_credentials(Credentials::create("ada", "imap-pass"));
  account->set_smtp_credentials(nullptr);  // no SMTP login

  using Halcyra::Test::run_task;
  // Nothing yet, although the account carries a password: the mediator looks in its own store, not
  // in the account.
  EXPECT_EQ(run_task(m->get_password_async(Service::IMAP, account)), std::nullopt);
  run_task(m->set_password_async(Service::IMAP, account));
  EXPECT_EQ(run_task(m->get_password_async(Service::IMAP, account)), "imap-pass");
  // Same address but another service, so another key; storing the IMAP password must not answer
  // for SMTP.
  EXPECT_EQ(run_task(m->get_password_async(Service::SMTP, account)), std::nullopt);

  mediator->answer = {true, "typed", std::nullopt, true, false};
  auto result = run_task(m->prompt_passwords_async(ServiceFlag::IMAP, account));
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.imap_password, "typed");
  EXPECT_EQ(mediator->asked, ServiceFlag::IMAP);

  // Takes out the one entry, so the lookup is back to nullopt as at the start.
  run_task(m->clear_password_async(Service::IMAP, account));
  EXPECT_EQ(run_task(m->get_password_async(Service::IMAP, account)), std::nullopt);
}

}  // namespace
}  // namespace Mirel
