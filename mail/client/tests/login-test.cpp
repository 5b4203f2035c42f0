// The first run of the controller in this process: an empty data folder, the login dialog filled and
// answered through the dialog seam as a user would, against the Dovecot and SMTP fixtures.
#include <giomm/socketservice.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>

#include <functional>
#include <string>
#include <vector>

#include "mail/client/tests/application-end.h"
#include "mail/client/accounts/certificate-trust.h"
#include "mail/client/accounts/login-dialog.h"
#include "mail/client/accounts/trust-store.h"
#include "mail/client/application/application.h"
#include "mail/client/application/command-line.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/components/main-window.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;
constexpr const char* kEmail = "tester@example.com";

// How the user fills the form for the "Other" provider.
struct Fill {
  std::string imap_user, imap_password;
  uint16_t imap_port = 0;
  int imap_encryption = 2;  // None, SSL/TLS, STARTTLS
  uint16_t smtp_port = 0;
  int smtp_encryption = 2;
  std::string smtp_user, smtp_password;
};

void fill(AddEditPage& page, const Fill& f) {
  page.get_service_combo().set_active(int(Mirel::ServiceProvider::OTHER));
  page.set_real_name("Tess Tester");
  page.set_email_address(kEmail);
  page.set_imap_host(" 127.0.0.1 ");
  page.set_imap_username(f.imap_user);
  page.set_imap_password(f.imap_password);
  page.get_imap_encryption_combo().set_active(f.imap_encryption);
  page.get_imap_port_entry().set_text(std::to_string(f.imap_port));
  page.set_smtp_host(" 127.0.0.1");
  page.get_smtp_encryption_combo().set_active(f.smtp_encryption);
  page.get_smtp_port_entry().set_text(std::to_string(f.smtp_port));
  page.set_smtp_username(f.smtp_user);
  page.set_smtp_password(f.smtp_password);
}

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    Mirel::TrustStore::set_default_for_testing(store);
  }
  void TearDown() override {
    Dialogs::set_answerer_for_testing(nullptr);
    Mirel::Endpoint::set_trust_database_for_testing({});
    MailClientTest::end_application(app);
    Mirel::TrustStore::set_default_for_testing(nullptr);
    Args::reset_for_testing();
  }
  // Each dialog the program raises goes to `answer`, after its text or title is noted.
  void answer_with(std::function<int(Gtk::Dialog&)> answer) {
    Dialogs::set_answerer_for_testing([this, answer](Gtk::Dialog& dialog) {
      if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog))
        asked.push_back(message->property_text().get_value() + "\n" + message->property_secondary_text().get_value());
      else if (auto* login = dynamic_cast<LoginDialog*>(&dialog))
        asked.push_back("login" + std::string(login->get_page().get_error_visible() ? ": " + login->get_page().get_error_markup() : ""));
      else
        asked.push_back(dialog.get_title());
      const int response = answer(dialog);
      if (response != GTK_RESPONSE_NONE) dialog.response(response);
    });
  }
  void start() {
    app = Mirel::Application::create();
    ASSERT_TRUE(app->register_application());
    app->activate();
  }
  std::shared_ptr<Mirel::Account> account() { return Mirel::Engine::get_instance()->find_account_instance(kEmail); }
  bool inbox_synced() {
    auto a = account();
    auto inbox = a && a->is_open() ? a->get_special_folder(Mirel::SpecialFolderType::INBOX) : nullptr;
    return inbox && inbox->get_properties()->get_email_total() >= 1;
  }
  std::string account_dir() const {
    return Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail", kEmail);
  }
  Fill good() const {
    return {server.user(), server.password(), server.imap_port(), 2, smtp.plain_port(), 2, smtp.user(), smtp.password()};
  }

  std::shared_ptr<Mirel::MemoryTrustStore> store = std::make_shared<Mirel::MemoryTrustStore>();
  static Halcyra::Test::DovecotFixture::Options server_options() {
    Halcyra::Test::DovecotFixture::Options o;
    // A password is taken exactly as typed, spaces and all.
    o.password = " spaced secret ";
    return o;
  }
  Halcyra::Test::DovecotFixture server{server_options()};
  Halcyra::Test::SmtpFixture smtp;
  MailClientTest::SecretService secrets;
  Glib::RefPtr<Mirel::Application> app;
  std::vector<std::string> asked;
};

TEST_F(FirstRun, TheFilledLoginDialogCreatesTheAccountAndItsInboxSyncs) {
  Mirel::Endpoint::set_trust_database_for_testing(server.certificate().database());
  server.deliver("INBOX", "From: ada@example.org\r\nSubject: Welcome\r\nMessage-ID: <w@example.org>\r\n\r\nhi\r\n");
  answer_with([&](Gtk::Dialog& dialog) {
    auto* login = dynamic_cast<LoginDialog*>(&dialog);
    if (!login) return int(GTK_RESPONSE_CANCEL);
    fill(login->get_page(), good());
    EXPECT_TRUE(login->get_ok_button()->get_sensitive());
    return int(GTK_RESPONSE_OK);
  });
  start();
  ASSERT_TRUE(run_until([&] { return inbox_synced(); }, 60000)) << (asked.empty() ? "" : asked.back());
  EXPECT_EQ(asked, std::vector<std::string>{"login"});
  auto info = account()->get_information();
  EXPECT_EQ(info->get_nickname(), std::optional<std::string>(kEmail));
  EXPECT_EQ(info->get_default_imap_server_host(), std::optional<std::string>("127.0.0.1"));
  EXPECT_EQ(info->get_default_smtp_server_host(), std::optional<std::string>("127.0.0.1"));
  EXPECT_TRUE(Glib::file_test(Glib::build_filename(account_dir(), "mirel.ini"), Glib::FILE_TEST_IS_REGULAR));
  EXPECT_TRUE(run_until([&] {
    return MailClientTest::SecretService::lookup(SecretMediator::current_key(Mirel::Service::IMAP, kEmail)) ==
           server.password();
  }, 30000)) << "the password was not stored as typed";
  // The dialog is done with, kept for later requests.
  ASSERT_TRUE(app->get_controller()->get_login_dialog());
  EXPECT_FALSE(app->get_controller()->get_login_dialog()->get_visible());
}

TEST_F(FirstRun, AWrongPasswordShowsTheDialogAgainWithTheProblem) {
  Mirel::Endpoint::set_trust_database_for_testing(server.certificate().database());
  int logins = 0;
  answer_with([&](Gtk::Dialog& dialog) {
    auto* login = dynamic_cast<LoginDialog*>(&dialog);
    if (!login) return int(GTK_RESPONSE_CANCEL);
    Fill f = good();
    if (++logins == 1) f.imap_password = "wrong";
    fill(login->get_page(), f);
    return int(GTK_RESPONSE_OK);
  });
  start();
  ASSERT_TRUE(run_until([&] { return account() && account()->is_open(); }, 60000)) << asked.size();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "login");
  EXPECT_NE(asked[1].find("Unable to validate:\n"), std::string::npos) << asked[1];
  EXPECT_NE(asked[1].find("&#8226; IMAP username or password incorrect.\n"), std::string::npos) << asked[1];
  EXPECT_EQ(asked[1].find("SMTP"), std::string::npos) << asked[1];
}

// A loopback port that counts the connections made to it and answers none.
class CountingListener {
 public:
  CountingListener() {
    service_ = Gio::SocketService::create();
    port_ = service_->add_any_inet_port();
    service_->signal_incoming().connect([this](const Glib::RefPtr<Gio::SocketConnection>& c, const Glib::RefPtr<Glib::Object>&) {
      ++connections;
      held_.push_back(c);
      return true;
    });
    service_->start();
  }
  ~CountingListener() { service_->stop(); }
  uint16_t port() const { return port_; }
  int connections = 0;

 private:
  Glib::RefPtr<Gio::SocketService> service_;
  std::vector<Glib::RefPtr<Gio::SocketConnection>> held_;
  uint16_t port_ = 0;
};

// Settings without TLS are questioned before anything goes out; declining goes back to the filled
// form, and cancelling that ends the program with 1.
TEST_F(FirstRun, SettingsWithoutTlsAreQuestionedBeforeAnythingIsSent) {
  CountingListener imap, smtp_port;
  int connections_when_asked = -1;
  std::string host_when_back;
  int logins = 0;
  answer_with([&](Gtk::Dialog& dialog) {
    auto* login = dynamic_cast<LoginDialog*>(&dialog);
    if (!login) {
      connections_when_asked = imap.connections + smtp_port.connections;
      return int(GTK_RESPONSE_CANCEL);
    }
    if (++logins == 2) {
      host_when_back = login->get_page().get_imap_host();
      return int(GTK_RESPONSE_CANCEL);
    }
    Fill f = good();
    f.imap_port = imap.port();
    f.imap_encryption = 2;
    f.smtp_port = smtp_port.port();
    f.smtp_encryption = 0;
    fill(login->get_page(), f);
    return int(GTK_RESPONSE_OK);
  });
  start();
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 60000)) << "still running";
  EXPECT_EQ(app->get_exit_status(-1), 1);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].rfind("Your settings are insecure\nYour IMAP and/or SMTP settings do not specify SSL or TLS.", 0),
            0u)
      << asked[1];
  EXPECT_EQ(connections_when_asked, 0);
  EXPECT_EQ(imap.connections + smtp_port.connections, 0);
  EXPECT_EQ(host_when_back, " 127.0.0.1 ");
}

TEST_F(FirstRun, ConfirmedSettingsWithoutTlsAreValidated) {
  Halcyra::Test::SmtpFixture::Options o;
  o.auth_without_tls = true;
  o.starttls = false;
  Halcyra::Test::SmtpFixture plain(o);
  answer_with([&](Gtk::Dialog& dialog) {
    auto* login = dynamic_cast<LoginDialog*>(&dialog);
    if (!login) return int(GTK_RESPONSE_OK);
    Fill f{server.user(), server.password(), server.imap_port(), 0, plain.plain_port(), 0, plain.user(), plain.password()};
    fill(login->get_page(), f);
    return int(GTK_RESPONSE_OK);
  });
  start();
  ASSERT_TRUE(run_until([&] { return account() && account()->is_open(); }, 60000)) << asked.size();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("Your settings are insecure"), std::string::npos);
}

// The servers' certificate is unknown: the validation asks about each; trusting both lets the retry
// pass, and only the one trusted always is pinned.
TEST_F(FirstRun, UntrustedCertificatesAreAskedAboutDuringValidation) {
  std::vector<std::string> warnings;
  answer_with([&](Gtk::Dialog& dialog) {
    if (auto* login = dynamic_cast<LoginDialog*>(&dialog)) {
      fill(login->get_page(), good());
      return int(GTK_RESPONSE_OK);
    }
    auto labels = dialog.get_content_area()->get_children();
    warnings.push_back(dialog.get_title());
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) warnings.back() += "|" + label->get_text();
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) collect(*child);
    };
    collect(*dialog.get_content_area());
    return warnings.size() == 1 ? 2 : 1;
  });
  start();
  ASSERT_TRUE(run_until([&] { return account() && account()->is_open(); }, 60000)) << asked.size();
  ASSERT_EQ(warnings.size(), 2u);
  for (const auto& w : warnings) {
    EXPECT_EQ(w.rfind("Untrusted Connection|", 0), 0u) << w;
    EXPECT_NE(w.find("The server's certificate is not signed by a known authority"), std::string::npos) << w;
    EXPECT_NE(w.find("Mail will not add or update this email account."), std::string::npos) << w;
  }
  EXPECT_NE(warnings[0].find("The identity of the IMAP mail server at 127.0.0.1:" + std::to_string(server.imap_port())),
            std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("SMTP mail server"), std::string::npos) << warnings[1];
  EXPECT_EQ(store->size(), 1u);
  EXPECT_TRUE(Halcyra::Test::run_task(store->is_certificate_pinned_async(
      server.certificate().certificate(), Mirel::TrustStore::kPurposeServerAuth,
      "127.0.0.1:" + std::to_string(server.imap_port()))));
  EXPECT_TRUE(run_until([&] { return inbox_synced() || account()->is_open(); }, 60000));
}

}  // namespace
