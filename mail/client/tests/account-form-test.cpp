// The account settings form and the certificate question on their own: what the user types and
// chooses, and what they show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mail/client/accounts/add-edit-page.h"
#include "mail/client/accounts/certificate-warning-dialog.h"
#include "mail/client/accounts/login-dialog.h"
#include "tests/support/gtk-input.h"

namespace {

using Result = Mirel::Engine::ValidationResult;

// Holds a bare form, outside any dialog and without an account or a server, so every result comes
// from the form's own logic.
class AccountForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK must be initialised before the first widget is constructed.
    Halcyra::Test::init_gtk();
    form = std::make_unique<AddEditPage>();
  }
  // Typing into an entry, as the keyboard would insert the text.
  static void type(Gtk::Entry& entry, const std::string& text) {
    // Appends at the end of the present text. The position is a variable because insert_text also
    // writes the new position back; -1 means the whole string.
    int position = entry.get_text().size();
    entry.insert_text(text, -1, position);
  }
  std::unique_ptr<AddEditPage> form;
};

TEST_F(AccountForm, UntouchedPortsFollowTheSecurityAndTypedOnesStay) {
  // Each row is an encryption entry with the IMAP and SMTP ports it brings: entry 1 gives 993 and
  // 465, entry 2 gives 143 and 587.
  const std::pair<int, std::pair<const char*, const char*>> cases[] = {
      {0, {"143", "25"}}, {1, {"993", "465"}}, {2, {"143", "587"}}};
  for (const auto& [index, ports] : cases) {
    form->get_imap_encryption_combo().set_active(index);
    form->get_smtp_encryption_combo().set_active(index);
    EXPECT_EQ(form->get_imap_port_entry().get_text(), ports.first) << index;
    EXPECT_EQ(form->get_smtp_port_entry().get_text(), ports.second) << index;
  }
  // The loop ends on entry 2 with 587 in the field. Once 2525 has been typed over it, entry 1 must
  // no longer put 465 there.
  form->get_smtp_port_entry().set_text("");
  type(form->get_smtp_port_entry(), "2525");
  form->get_smtp_encryption_combo().set_active(1);
  EXPECT_EQ(form->get_smtp_port(), 2525);
}

TEST_F(AccountForm, APortTakesDigitsUpTo65535Only) {
  auto& entry = form->get_imap_port_entry();
  entry.set_text("6553");
  type(entry, "x");
  EXPECT_EQ(entry.get_text(), "6553");
  // This would make 65536, one above the highest port, so the digit is refused and the text stays
  // as it was. With a 5 it is 65535, which just fits.
  type(entry, "6");
  EXPECT_EQ(entry.get_text(), "6553");
  type(entry, "5");
  EXPECT_EQ(entry.get_text(), "65535");
  EXPECT_EQ(form->get_imap_port(), 65535);
}

TEST_F(AccountForm, TheSmtpLoginSwitchesExcludeEachOtherAndKeepTheTypedLogin) {
  form->get_service_combo().set_active(int(Mirel::ServiceProvider::OTHER));
  form->set_smtp_username("smtp-user");
  // The trailing space is deliberate: it is part of the password and must come back untrimmed.
  form->set_smtp_password("smtp pass ");
  form->get_use_imap_credentials_check().set_active(true);
  EXPECT_EQ(form->get_smtp_username(), "");
  EXPECT_FALSE(form->get_smtp_username_entry().get_sensitive());
  // Choosing no authentication clears the other switch, and update_ui() then greys it out.
  form->get_smtp_noauth_check().set_active(true);
  EXPECT_FALSE(form->get_use_imap_credentials_check().get_active());
  form->update_ui();
  EXPECT_FALSE(form->get_use_imap_credentials_check().get_sensitive());
  form->get_smtp_noauth_check().set_active(false);
  // The typed login survived both switches: it was set aside when the field was blanked, not lost.
  EXPECT_EQ(form->get_smtp_username(), "smtp-user");
  EXPECT_EQ(form->get_smtp_password(), "smtp pass ");
  EXPECT_TRUE(form->get_smtp_password_entry().get_sensitive());
}

// Starts with the provider the form selects by itself, for which address and password are enough.
// OTHER also needs both hosts and an SMTP login, unless authentication is switched off.
TEST_F(AccountForm, CompletenessDependsOnTheProvider) {
  form->set_email_address("ada@example.org");
  EXPECT_FALSE(form->is_complete());
  form->set_password("secret");
  EXPECT_TRUE(form->is_complete()) << "welcome mode takes the address as nickname";
  form->get_service_combo().set_active(int(Mirel::ServiceProvider::OTHER));
  EXPECT_FALSE(form->is_complete());
  form->set_imap_host("imap.example.org");
  form->set_smtp_host("smtp.example.org");
  // The general address and password carry over as the IMAP login, so only the hosts had to be
  // added.
  EXPECT_TRUE(form->get_imap_password() == "secret" && form->get_imap_username() == "ada@example.org");
  EXPECT_TRUE(form->is_complete());
  form->set_smtp_password("");
  EXPECT_FALSE(form->is_complete());
  form->get_smtp_noauth_check().set_active(true);
  EXPECT_TRUE(form->is_complete());
}

// Results are flags and can be combined. OTHER names each protocol on its own line, while for
// GMAIL a failed IMAP and a failed SMTP connection shrink to one "Connection error."
TEST_F(AccountForm, ValidationProblemsAreListedByProvider) {
  struct Case {
    Mirel::ServiceProvider provider;
    Result result;
    std::string lines;
  };
  const std::string b = "        &#8226; ";
  const Case cases[] = {
      {Mirel::ServiceProvider::OTHER, Result::IMAP_CREDENTIALS_INVALID, b + "IMAP username or password incorrect.\n"},
      {Mirel::ServiceProvider::OTHER, Result::IMAP_CONNECTION_FAILED | Result::SMTP_CONNECTION_FAILED,
       b + "IMAP connection error.\n" + b + "SMTP connection error.\n"},
      {Mirel::ServiceProvider::GMAIL, Result::IMAP_CONNECTION_FAILED | Result::SMTP_CONNECTION_FAILED,
       b + "Connection error.\n"},
      {Mirel::ServiceProvider::YAHOO, Result::EMAIL_EXISTS | Result::SMTP_CREDENTIALS_INVALID,
       b + "Email address already added to Mail.\n" + b + "Username or password incorrect.\n"},
  };
  for (const auto& c : cases) {
    form->set_service_provider(c.provider);
    form->set_validation_result(c.result);
    form->update_ui();
    EXPECT_TRUE(form->get_error_visible());
    EXPECT_EQ(form->get_error_markup(), "<span color=\"red\">Unable to validate:\n" + c.lines + "</span>");
  }
  // The same form is used throughout, so OK must also hide the error left by the last case.
  form->set_validation_result(Result::OK);
  form->update_ui();
  EXPECT_FALSE(form->get_error_visible());
}

// The button depends on two things, a complete page and no spinner. It returns after the spinner
// because the page is still complete.
TEST_F(AccountForm, TheLoginDialogAddsOnlyWhenCompleteAndNotWhileBusy) {
  LoginDialog dialog;
  EXPECT_FALSE(dialog.get_ok_button()->get_sensitive());
  dialog.get_page().set_email_address("ada@example.org");
  dialog.get_page().set_password("secret");
  EXPECT_TRUE(dialog.get_ok_button()->get_sensitive());
  dialog.show_spinner(true);
  EXPECT_FALSE(dialog.get_ok_button()->get_sensitive());
  EXPECT_FALSE(dialog.get_cancel_button()->get_sensitive());
  dialog.show_spinner(false);
  EXPECT_TRUE(dialog.get_ok_button()->get_sensitive());
}

// The flags are GLib's bits: 9 is 1 (unknown authority) plus 8 (expired), and 12 is 4 (not
// activated) plus 8. In the second case expired comes first although its bit is higher, so the
// order is not that of the bits. No flags give an empty text.
TEST(CertificateWarnings, OneLineAProblemInTheFixedOrder) {
  Halcyra::Test::init_gtk();
  EXPECT_EQ(CertificateWarningDialog::warnings_markup(GTlsCertificateFlags(9)),
            "&#8226; The server&apos;s certificate is not signed by a known authority\n"
            "&#8226; The server&apos;s certificate has expired\n");
  EXPECT_EQ(CertificateWarningDialog::warnings_markup(GTlsCertificateFlags(12)),
            "&#8226; The server&apos;s certificate has expired\n"
            "&#8226; The server&apos;s certificate has not been activated\n");
  EXPECT_EQ(CertificateWarningDialog::warnings_markup(GTlsCertificateFlags(0)), "");
}

}  // namespace
