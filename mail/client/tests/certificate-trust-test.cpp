// The controller's certificate decisions over real TLS connections to the Dovecot fixture's
// self-signed certificate, with the pins in the desktop's trust store (the keyring's PKCS#11 module)
// and the question answered through the dialog seam.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "mail/client/accounts/account-controller.h"
#include "mail/client/accounts/certificate-trust.h"
#include "mail/client/accounts/certificate-warning-dialog.h"
#include "mail/client/accounts/trust-store.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service-provider.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-certificate.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;
using Result = CertificateWarningDialog::Result;

// Fills in the account controller interface with neutral answers, so that a certificate decision
// depends only on the store, the flag and the dialog's answer. There is no parent window, no login
// dialog and no open account.
class NoController : public Mirel::AccountController {
 public:
  Gtk::Window* get_dialog_parent() override { return nullptr; }
  Halcyra::Task<Mirel::Engine::ValidationResult> validate_async(std::shared_ptr<Mirel::AccountInformation>,
                                                                Mirel::Engine::ValidationOption,
                                                                Glib::RefPtr<Gio::Cancellable>) override {
    co_return Mirel::Engine::ValidationResult::OK;
  }
  Halcyra::Task<std::pair<Mirel::Engine::ValidationResult, bool>> validation_check_for_tls_warnings_async(
      std::shared_ptr<Mirel::AccountInformation>, Mirel::Engine::ValidationResult result) override {
    // Passes the result through unchanged, paired with false.
    co_return std::pair{result, false};
  }
  Halcyra::Task<void> remove_account_async(std::shared_ptr<Mirel::AccountInformation>,
                                           Glib::RefPtr<Gio::Cancellable>) override {
    co_return;
  }
  std::shared_ptr<Mirel::AccountInformation> get_real_account_information(
      const std::shared_ptr<Mirel::AccountInformation>&) override {
    return nullptr;
  }
  int get_num_accounts() const override { return 0; }
  void close_account(const std::shared_ptr<Mirel::Account>&) override {}
  std::optional<std::vector<ComposerWidget*>> get_composer_widgets_for_account(
      const std::shared_ptr<Mirel::AccountInformation>&) override {
    return std::nullopt;
  }
  LoginDialog* get_login_dialog() override { return nullptr; }
};

// The labels' texts of a dialog, joined.
std::string texts(Gtk::Widget& widget) {
  // Walks the widget tree depth first. The "|" after each label keeps a search from matching
  // across two neighbouring labels.
  std::string all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) all += label->get_text() + "|";
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (auto* child : container->get_children()) all += texts(*child);
  return all;
}

// A refused connection makes the endpoint signal the untrusted host. The handler passes that to
// CertificateTrust, which consults the store, may ask through the dialog and leaves its verdict on
// the endpoint, where the next connection meets it. Cases therefore connect once to raise the
// matter, wait for decided(), and connect again to see the effect.
class CertificateDecisions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "the certificate library keeps its modules for the process; ctest runs each case alone";
    Halcyra::Test::init_gtk();
    info = Mirel::AccountInformation::create();
    info->set_email(std::string("tester@example.com"));
    info->set_service_provider(Mirel::ServiceProvider::OTHER);
    // Host, port and SSL are set before the endpoint is fetched, so that it leads to the fixture's
    // server.
    info->set_default_imap_server_host(std::string("127.0.0.1"));
    info->set_default_imap_server_port(server.imaps_port());
    info->set_default_imap_server_ssl(true);
    endpoint = info->get_imap_endpoint();
    endpoint->signal_untrusted_host().connect(
        [this](Mirel::EndpointSecurityType type, const Glib::RefPtr<Gio::TlsConnection>& connection) {
          trust().on_untrusted_host(info, endpoint, type, connection, Mirel::Service::IMAP);
        });
  }
  // The answerers refer to the fixture or to locals of a case, so none may stay behind. This also
  // runs after a skipped SetUp.
  void TearDown() override { Dialogs::set_answerer_for_testing(nullptr); }

  Mirel::CertificateTrust& trust() {
    // Built when the first untrusted certificate turns up, which leaves a case time to set
    // `revoke` before it connects.
    if (!trust_) trust_ = std::make_unique<Mirel::CertificateTrust>(controller, store, revoke);
    return *trust_;
  }
  // Each question is noted with its texts and answered `answer`.
  void answer_with(Result answer) {
    Dialogs::set_answerer_for_testing([this, answer](Gtk::Dialog& dialog) {
      // The texts are noted before the response, which may close the dialog.
      asked.push_back(texts(*dialog.get_content_area()));
      dialog.response(int(answer));
    });
  }
  // One TLS connection through the endpoint; false when its certificate was refused.
  bool connect() {
    try {
      // Any Glib::Error counts as a refusal here; its cause is not told apart.
      Halcyra::Test::run_task(endpoint->connect_async());
      return true;
    } catch (const Glib::Error&) {
      return false;
    }
  }
  std::string peer() const { return "127.0.0.1:" + std::to_string(server.imaps_port()); }
  bool pinned(const Glib::RefPtr<Gio::TlsCertificate>& certificate) {
    return Halcyra::Test::run_task(
        store.is_certificate_pinned_async(certificate, Mirel::TrustStore::kPurposeServerAuth, peer()));
  }
  bool pinned(const Halcyra::Test::TestCertificate& certificate) { return pinned(certificate.certificate()); }
  // The endpoint's verdict has three states; a refusal counts as decided just as an acceptance
  // does.
  bool decided() { return endpoint->get_trust_untrusted_host() != Mirel::Trillian::UNKNOWN; }

  static Halcyra::Test::DovecotFixture::Options with_own_certificate() {
    Halcyra::Test::DovecotFixture::Options o;
    // Each case gets a new certificate in a folder of its own, so a pin from elsewhere cannot
    // match it and a case may overwrite its files.
    o.certificate = Halcyra::Test::TestCertificate::create(Halcyra::Test::make_temp_subdir("cert-a"));
    return o;
  }

  // The order of the members matters: they are destroyed from the last to the first, so the
  // endpoint reference and `trust_` go before the controller and the store that `trust_` was
  // given.
  Halcyra::Test::DovecotFixture server{with_own_certificate()};
  MailClientTest::SecretService secrets{true};
  Mirel::GcrTrustStore store;
  NoController controller;
  bool revoke = false;
  std::unique_ptr<Mirel::CertificateTrust> trust_;
  std::shared_ptr<Mirel::AccountInformation> info;
  std::shared_ptr<Mirel::Endpoint> endpoint;
  std::vector<std::string> asked;
};

TEST_F(CertificateDecisions, AlwaysTrustPinsTheCertificateAndTheNextConnectionIsAccepted) {
  answer_with(Result::ALWAYS_TRUST);
  EXPECT_FALSE(connect());
  // Both conditions are waited for, since the verdict on the endpoint and the pin in the store
  // need not arrive together.
  ASSERT_TRUE(run_until([&] { return decided() && pinned(server.certificate()); }, 30000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("The server's certificate is not signed by a known authority"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("Mail will exit if you have no other open email accounts."), std::string::npos) << asked[0];
  EXPECT_TRUE(connect());
}

// A later run: the pin is found, and nobody is asked.
TEST_F(CertificateDecisions, APinnedCertificateIsAcceptedWithoutAQuestion) {
  Halcyra::Test::run_task(store.add_pinned_certificate_async(server.certificate().certificate(),
                                                             Mirel::TrustStore::kPurposeServerAuth, peer()));
  // Any question that came up would be answered with a refusal, so the verdict TRUE_ below can
  // come only from the pin.
  answer_with(Result::DONT_TRUST);
  // Refused even though a pin exists: the pin is looked up only after the TLS layer has reported
  // the certificate, and it helps from the next connection on.
  EXPECT_FALSE(connect());
  ASSERT_TRUE(run_until([&] { return decided(); }, 30000));
  EXPECT_EQ(endpoint->get_trust_untrusted_host(), Mirel::Trillian::TRUE_);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(connect());
}

TEST_F(CertificateDecisions, RevokeCertsRemovesThePinAndAsksAgain) {
  Halcyra::Test::run_task(store.add_pinned_certificate_async(server.certificate().certificate(),
                                                             Mirel::TrustStore::kPurposeServerAuth, peer()));
  // Set before the first connection, because the flag is handed over when CertificateTrust is
  // built.
  revoke = true;
  answer_with(Result::DONT_TRUST);
  EXPECT_FALSE(connect());
  ASSERT_TRUE(run_until([&] { return decided(); }, 30000));
  EXPECT_EQ(endpoint->get_trust_untrusted_host(), Mirel::Trillian::FALSE_);
  EXPECT_EQ(asked.size(), 1u);
  // The old pin must be gone and the refusal must not have written a new one.
  EXPECT_FALSE(pinned(server.certificate()));
  EXPECT_FALSE(connect());
}

// The server changes its certificate while the user is asked about the first one: the answer is
// about what the user saw, so the new certificate is neither trusted nor pinned, and is asked about
// in its turn.
TEST_F(CertificateDecisions, AnAnswerHoldsForTheCertificateShownNotForOneThatCameMeanwhile) {
  const auto first = server.options().certificate;
  // Taken before the files are overwritten, so it goes on naming the certificate the user was
  // shown first.
  const auto shown = first->certificate();
  const auto second = Halcyra::Test::TestCertificate::create(Halcyra::Test::make_temp_subdir("cert-b"));
  bool swapped = false;
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& dialog) {
    asked.push_back(texts(*dialog.get_content_area()));
    // The second question is about the new certificate. Refusing it gives a verdict that cannot be
    // confused with the trust given to the first.
    if (asked.size() > 1) {
      dialog.response(int(Result::DONT_TRUST));
      return;
    }
    // The same host and port now presents another certificate, and a connection meets it.
    Glib::file_set_contents(first->cert_path(), Glib::file_get_contents(second->cert_path()));
    Glib::file_set_contents(first->key_path(), Glib::file_get_contents(second->key_path()));
    server.restart();
    // The first dialog stays open until the second connection has met the new certificate; only
    // then is it answered. The values are passed as parameters and not captured, because a
    // coroutine copies its parameters into its frame, while captures would vanish with the
    // temporary lambda.
    Halcyra::spawn(
        [](std::shared_ptr<Mirel::Endpoint> e, Gtk::Dialog* d, bool* done) -> Halcyra::Task<void> {
          try {
            // This connection is expected to fail; what counts is that the endpoint has seen the
            // other certificate before the answer is given.
            co_await e->connect_async();
          } catch (const Glib::Error&) {
          }
          *done = true;
          d->response(int(Result::ALWAYS_TRUST));
        }(endpoint, &dialog, &swapped),
        "second connection");
  });
  EXPECT_FALSE(connect());
  // Waiting for the verdict alone could stop too early, so the second question must have been put
  // as well.
  ASSERT_TRUE(run_until([&] { return asked.size() == 2 && decided(); }, 30000)) << asked.size();
  EXPECT_TRUE(swapped);
  // The second certificate was put to the user, who refused it.
  EXPECT_EQ(endpoint->get_trust_untrusted_host(), Mirel::Trillian::FALSE_);
  // The pin went to the certificate on show, although the server no longer presents it at this
  // peer.
  EXPECT_TRUE(pinned(shown));
  EXPECT_FALSE(pinned(*second));
  EXPECT_FALSE(connect());
}

}  // namespace
