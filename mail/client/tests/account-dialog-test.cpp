// The account dialog over the running controller in this process, with one account prepared in
// advance on the Dovecot fixture: adding a second, editing, reordering and removing, clicked as a
// user clicks, with what reaches the key files read back.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/client/tests/application-end.h"
#include "mail/client/accounts/account-dialog.h"
#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "tests/support/main-loop.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;
using MailClientTest::kAccountEmail;
// The address doubles as the account's directory name under the user data directory and as its key
// in the engine's account map, so one constant serves the form, the list, the files and the
// registry.
constexpr const char* kSecondEmail = "second@example.com";

// The controller, except that it reports the composers the test opens.
class WithComposers : public Mirel::AccountController {
 public:
  // Keeps only a reference, so the running controller has to outlive every call made through this
  // object.
  explicit WithComposers(Mirel::Controller& c) : c_(c) {}
  Gtk::Window* get_dialog_parent() override { return c_.get_dialog_parent(); }
  Halcyra::Task<Mirel::Engine::ValidationResult> validate_async(std::shared_ptr<Mirel::AccountInformation> info,
                                                                Mirel::Engine::ValidationOption options,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable) override {
    // Recorded before the call is passed on, so a validation that fails or is still under way is
    // counted too.
    validated_with.push_back(options);
    co_return co_await c_.validate_async(info, options, cancellable);
  }
  Halcyra::Task<std::pair<Mirel::Engine::ValidationResult, bool>> validation_check_for_tls_warnings_async(
      std::shared_ptr<Mirel::AccountInformation> info, Mirel::Engine::ValidationResult result) override {
    co_return co_await c_.validation_check_for_tls_warnings_async(info, result);
  }
  Halcyra::Task<void> remove_account_async(std::shared_ptr<Mirel::AccountInformation> info,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) override {
    co_await c_.remove_account_async(info, cancellable);
  }
  std::shared_ptr<Mirel::AccountInformation> get_real_account_information(
      const std::shared_ptr<Mirel::AccountInformation>& info) override {
    return c_.get_real_account_information(info);
  }
  int get_num_accounts() const override { return c_.get_num_accounts(); }
  // Does nothing, so a request to close an account made through this wrapper never reaches the
  // running controller.
  void close_account(const std::shared_ptr<Mirel::Account>&) override {}
  std::optional<std::vector<ComposerWidget*>> get_composer_widgets_for_account(
      const std::shared_ptr<Mirel::AccountInformation>&) override {
    // The account asked about is ignored: the test decides which composers count as belonging to
    // it. With none set, the answer is an empty list, not an absent one.
    return composers;
  }
  LoginDialog* get_login_dialog() override { return nullptr; }

  // Borrowed pointers: the widgets belong to the container the test puts them in.
  std::vector<ComposerWidget*> composers;
  // One entry for each validation, in call order. It grows over the whole test, so clear it before
  // the step that is to be measured.
  std::vector<Mirel::Engine::ValidationOption> validated_with;

 private:
  Mirel::Controller& c_;
};

// Brings up servers, secret service, application and dialog for each case. The dialog talks to the
// wrapper, and the wrapper to the application's controller, so a click here runs the real
// validation, storing and removal.
class AccountDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest runs TearDown after a skip as well, which then finds the dialog and the
    // application still empty.
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    // The environment has to be set before the application exists, so that whatever WebKit starts
    // later inherits it.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // tests run as root
    // Account files and password are in place before the application is created, because the
    // account must open from them without anyone typing a password.
    MailClientTest::prepare_account(server);
    MailClientTest::SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail),
                                         server.password());
    app = Mirel::Application::create();
    ASSERT_TRUE(app->register_application());
    app->activate();
    // The lookup finds nothing until the engine has registered the account, so it is tested before
    // is_open() is called on it.
    ASSERT_TRUE(run_until([&] { return account(kAccountEmail) && account(kAccountEmail)->is_open(); }, 60000));
    // Only possible after activation, when there is a controller to wrap. The wrapper comes before
    // the dialog, which is built on it.
    controller = std::make_unique<WithComposers>(*app->get_controller());
    dialog = std::make_unique<AccountDialog>(app->get_controller()->get_main_window(), *controller);
    dialog->show();
  }
  void TearDown() override {
    // The dialog was built on the main window and the controller, so it goes before the
    // application that owns them is ended.
    dialog.reset();
    MailClientTest::end_application(app);
  }
  // Looks the account up afresh at each call, so a wait can poll it while the account is being
  // added and opened. Test the result before using it.
  std::shared_ptr<Mirel::Account> account(const std::string& email) {
    return Mirel::Engine::get_instance()->find_account_instance(email);
  }
  AccountDialogAccountListPane& list() { return dialog->get_account_list_pane(); }
  // Reads the addresses from top to bottom. The order is part of the result: the tests compare it
  // to tell which account comes first.
  std::vector<std::string> rows() {
    std::vector<std::string> addresses;
    for (const auto& row : list().get_model()->children()) {
      Glib::ustring address;
      row.get_value(AccountDialogAccountListPane::ACCOUNT_ADDRESS, address);
      addresses.push_back(address);
    }
    return addresses;
  }
  // A tool button pressed as the user presses it.
  static void click(Gtk::ToolButton& button) {
    // A tool button is only a container around an ordinary button. Clicking that inner child makes
    // the tool button emit its own clicked signal, which the dialog can listen to.
    gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(button.gobj()))));
  }
  // The row counts from 0 and becomes a top-level tree path, so 1 is the second account in the
  // list.
  void select(int row) { list().get_view().get_selection()->select(Gtk::TreeModel::Path(std::to_string(row))); }
  // Reads the file from disk rather than asking the engine, so a match proves that the change was
  // written.
  std::string keyfile(const std::string& email) {
    try {
      return Glib::file_get_contents(
          Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail", email, "mirel.ini"));
    } catch (const Glib::Error&) {
      // A file that cannot be read counts as empty. Searches in it then find nothing, and a wait
      // for its content simply goes on.
      return {};
    }
  }
  // Takes the dialog from the list through the form and the spinner back to the list. A failed
  // ASSERT in here leaves only this helper, not the test that called it.
  void add_second_account() {
    click(list().get_add_button());
    ASSERT_EQ(dialog->get_visible_pane(), &dialog->get_add_edit_pane());
    auto& page = dialog->get_add_edit_pane().get_add_edit_page();
    // The combo's rows are in the order of the enum, so the enum value serves as the index. OTHER
    // is the choice for which the form wants server hosts.
    page.get_service_combo().set_active(int(Mirel::ServiceProvider::OTHER));
    page.set_nickname("Second");
    page.set_email_address(kSecondEmail);
    page.set_imap_host("127.0.0.1");
    page.set_imap_username("second");
    page.set_imap_password("second-secret");
    // Encryption comes before the port, because choosing it can fill an untouched port field with
    // the usual number, 143 for entry 0. The fixture's own port must be the last one written.
    page.get_imap_encryption_combo().set_active(0);
    page.get_imap_port_entry().set_text(std::to_string(server.imap_port()));
    page.set_smtp_host("127.0.0.1");
    // The SMTP fixture offers no login mechanism, so the form must not ask for a name and
    // password.
    page.set_smtp_noauth(true);
    page.get_smtp_encryption_combo().set_active(0);
    page.get_smtp_port_entry().set_text(std::to_string(smtp.plain_port()));
    // clicked() emits its signal even on an insensitive button, so whether a user could press it
    // has to be checked separately.
    ASSERT_TRUE(dialog->get_add_edit_pane().get_ok_button().get_sensitive());
    dialog->get_add_edit_pane().get_ok_button().clicked();
    // Validation runs in the main loop, which has not turned since the click, so the spinner pane
    // must be up already.
    EXPECT_EQ(dialog->get_visible_pane(), &dialog->get_spinner_pane());
    ASSERT_TRUE(run_until([&] { return dialog->get_visible_pane() == &list(); }, 60000));
    // The row comes with the engine's news of the stored account.
    ASSERT_TRUE(run_until([&] { return rows().size() == 2; }, 30000));
    // A new account goes below the existing ones.
    ASSERT_EQ(rows(), (std::vector<std::string>{kAccountEmail, kSecondEmail}));
  }

  // The extra mailbox user has the name and password that add_second_account() types in.
  static Halcyra::Test::DovecotFixture::Options two_users() {
    Halcyra::Test::DovecotFixture::Options o;
    o.extra_users = {{"second", "second-secret"}};
    return o;
  }
  // Without login and without STARTTLS, the relay matches the form filled in with no
  // authentication and the plain port.
  static Halcyra::Test::SmtpFixture::Options open_relay() {
    Halcyra::Test::SmtpFixture::Options o;
    o.auth_mechanisms = {};
    o.starttls = false;
    return o;
  }
  // Members are destroyed in reverse order, so both servers and the secret service outlast the
  // application and the dialog that use them.
  Halcyra::Test::DovecotFixture server{two_users()};
  Halcyra::Test::SmtpFixture smtp{open_relay()};
  MailClientTest::SecretService secrets;
  Glib::RefPtr<Mirel::Application> app;
  std::unique_ptr<WithComposers> controller;
  std::unique_ptr<AccountDialog> dialog;
};

// One long case, because each step starts from the state the last one left: the reordering decides
// which row the later steps select.
TEST_F(AccountDialogTest, AddsEditsReordersAndRemovesAccounts) {
  ASSERT_EQ(rows(), std::vector<std::string>{kAccountEmail});
  select(0);
  EXPECT_TRUE(list().get_edit_button().get_sensitive());
  EXPECT_FALSE(list().get_delete_button().get_sensitive()) << "the last account cannot be removed";

  add_second_account();
  EXPECT_NE(keyfile(kSecondEmail).find("nickname=Second"), std::string::npos) << keyfile(kSecondEmail);
  select(1);
  EXPECT_TRUE(list().get_delete_button().get_sensitive());

  // A drag puts the second account first: a new row at the top, the old one deleted.
  auto model = list().get_model();
  auto moved = model->prepend();
  // The row is inserted empty and filled afterwards, as GTK does in a real drag, so the dialog has
  // to cope with a row that has no address yet.
  moved->set_value(0, Glib::ustring("Second"));
  moved->set_value(1, Glib::ustring(kSecondEmail));
  // After the prepend the rows are second, first, second, and the old copy sits at index 2.
  // Erasing it leaves second, first.
  model->erase(model->get_iter("2"));
  // Both files must change: the ordinal is the row's position counted from 0. On failure the
  // ordinals held in memory are printed, which tells a missed reordering from a missed write.
  EXPECT_TRUE(run_until([&] {
    return keyfile(kSecondEmail).find("ordinal=0") != std::string::npos &&
           keyfile(kAccountEmail).find("ordinal=1") != std::string::npos;
  }, 30000)) << Mirel::Engine::get_instance()->get_accounts().at(kSecondEmail)->get_ordinal() << " "
               << Mirel::Engine::get_instance()->get_accounts().at(kAccountEmail)->get_ordinal();

  // Only the nickname changes: the servers are not asked again.
  select(0);
  // Row 0 is the second account since the reordering.
  click(list().get_edit_button());
  ASSERT_TRUE(run_until([&] { return dialog->get_visible_pane() == &dialog->get_add_edit_pane(); }, 30000));
  // Adding and editing share one pane; the label shows that it is in editing mode.
  EXPECT_EQ(dialog->get_add_edit_pane().get_ok_button().get_label(), "_Save");
  auto& page = dialog->get_add_edit_pane().get_add_edit_page();
  page.set_nickname("Work");
  // Drops what adding the account recorded, so that only the validation caused by Save is left to
  // compare.
  controller->validated_with.clear();
  dialog->get_add_edit_pane().get_ok_button().clicked();
  ASSERT_TRUE(run_until([&] { return dialog->get_visible_pane() == &list(); }, 30000)) << page.get_error_markup();
  // The controller is still called, exactly once, and with UPDATING_EXISTING as the only option.
  EXPECT_EQ(controller->validated_with, std::vector<Mirel::Engine::ValidationOption>{
                                            Mirel::Engine::ValidationOption::UPDATING_EXISTING});
  EXPECT_TRUE(run_until([&] { return keyfile(kSecondEmail).find("nickname=Work") != std::string::npos; }, 30000))
      << keyfile(kSecondEmail);

  // Removing the second account once it has opened: confirmed, gone from the list, the registry and
  // the disk.
  ASSERT_TRUE(run_until([&] { return account(kSecondEmail) && account(kSecondEmail)->is_open(); }, 60000));
  select(0);
  click(list().get_delete_button());
  // The first click only leads to the question; removal starts with the button on this pane.
  ASSERT_EQ(dialog->get_visible_pane(), &dialog->get_remove_confirm_pane());
  dialog->get_remove_confirm_pane().get_remove_button().clicked();
  ASSERT_TRUE(run_until([&] { return rows().size() == 1 && dialog->get_visible_pane() == &list(); }, 30000));
  EXPECT_EQ(rows(), std::vector<std::string>{kAccountEmail});
  // The check is for the whole directory, not just the key file. It may go later than the row, so
  // it is waited for.
  EXPECT_TRUE(run_until([&] {
    return !Glib::file_test(Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail", kSecondEmail),
                            Glib::FILE_TEST_EXISTS);
  }, 30000));
}

// A reply written from an account holds it; a new message does not.
TEST_F(AccountDialogTest, RemovalIsRefusedWhileAReplyOfTheAccountIsOpen) {
  add_second_account();
  auto settings = Gio::Settings::create("org.halcyra.mail");
  // A managed widget belongs to the container it is added to. The window and the box below are
  // locals, so they take the composers with them before TearDown ends the application.
  auto* fresh = Gtk::make_managed<ComposerWidget>(account(kSecondEmail), ComposerWidget::ComposeType::NEW_MESSAGE, settings);
  Gtk::Window window;
  window.add(*fresh);
  controller->composers = {fresh};
  select(1);
  click(list().get_delete_button());
  // The new message is reported as a composer of this account, yet the removal gets as far as the
  // question.
  EXPECT_EQ(dialog->get_visible_pane(), &dialog->get_remove_confirm_pane());
  dialog->get_remove_confirm_pane().cancel_button.clicked();
  EXPECT_EQ(dialog->get_visible_pane(), &list());

  auto* reply = Gtk::make_managed<ComposerWidget>(account(kSecondEmail), ComposerWidget::ComposeType::REPLY, settings);
  Gtk::Box box;
  box.pack_start(*reply);
  // One reply among the composers is enough to refuse, whatever else is open.
  controller->composers = {fresh, reply};
  // The row is not selected again: cancelling removed nothing and left the selection as it was.
  click(list().get_delete_button());
  EXPECT_EQ(dialog->get_visible_pane(), &dialog->get_remove_fail_pane());
  dialog->get_remove_fail_pane().get_ok_button().clicked();
  EXPECT_EQ(dialog->get_visible_pane(), &list());
  EXPECT_EQ(rows().size(), 2u);
}

// The additional addresses: what may be added, what Update stores and what Cancel leaves.
TEST_F(AccountDialogTest, AdditionalAddressesAreCheckedListedAndStoredByUpdate) {
  auto& pane = dialog->get_edit_alternate_emails_pane();
  // Reaches the pane as a user does, through Edit and the form's button. It can be used again once
  // the dialog is back at the list.
  auto open_pane = [&] {
    select(0);
    click(list().get_edit_button());
    ASSERT_TRUE(run_until([&] { return dialog->get_visible_pane() == &dialog->get_add_edit_pane(); }, 30000));
    auto& button = dialog->get_add_edit_pane().get_add_edit_page().get_edit_alternate_email_button();
    ASSERT_TRUE(button.get_visible()) << "the button is shown when editing";
    button.clicked();
    ASSERT_EQ(dialog->get_visible_pane(), &pane);
  };
  auto listed = [&] {
    std::vector<std::string> addresses;
    for (const auto& m : pane.get_mailboxes()) addresses.push_back(m->get_full_address());
    return addresses;
  };
  // The entry must be empty afterwards, ready for the next address.
  auto add = [&](const std::string& text) {
    pane.get_email_entry().set_text(text);
    ASSERT_TRUE(pane.get_add_button().get_sensitive()) << text;
    pane.get_add_button().clicked();
    EXPECT_EQ(pane.get_email_entry().get_text(), "");
  };

  open_pane();
  EXPECT_EQ(pane.get_title_label().get_text(), std::string("Additional addresses for ") + kAccountEmail);
  EXPECT_TRUE(listed().empty()) << "the primary address is not listed";
  EXPECT_FALSE(pane.get_update_button().get_sensitive());
  EXPECT_FALSE(pane.get_delete_button().get_sensitive());

  add("Work <work@example.org>");
  EXPECT_TRUE(pane.get_update_button().get_sensitive());
  std::string upper_primary = kAccountEmail;
  // The ASCII conversion does not depend on the locale, and gives the primary address in a
  // spelling that differs only in case.
  for (char& c : upper_primary) c = static_cast<char>(g_ascii_toupper(c));
  // Exactly one new address makes a text addable, with or without a name. Two addresses at once,
  // or one that is the primary or already listed, do not.
  const struct {
    std::string text;
    bool addable;
  } cases[] = {
      {"", false},
      {upper_primary, false},
      {"a@example.org, b@example.org", false},
      {"no address here", false},
      {"WORK@example.org", false},  // already listed, in another case
      {"Home <home@example.org>", true},
  };
  // Only the button's state is checked and nothing is added, so the Home address from the last
  // case is still free for the next step.
  for (const auto& c : cases) {
    pane.get_email_entry().set_text(c.text);
    EXPECT_EQ(pane.get_add_button().get_sensitive(), c.addable) << "'" << c.text << "'";
  }
  add("home@example.org");
  EXPECT_EQ(listed(), (std::vector<std::string>{"Work <work@example.org>", "home@example.org"}));

  // Deleting the first row leaves the second.
  pane.get_address_listbox().select_row(*pane.get_address_listbox().get_row_at_index(0));
  ASSERT_TRUE(pane.get_delete_button().get_sensitive());
  click(pane.get_delete_button());
  EXPECT_EQ(listed(), std::vector<std::string>{"home@example.org"});
  // The visible rows must shrink along with the list of mailboxes behind them.
  EXPECT_EQ(pane.get_address_listbox().get_children().size(), 1u);

  // Update stores at once, without the form being saved, and goes back to the form.
  pane.get_update_button().clicked();
  EXPECT_EQ(dialog->get_visible_pane(), &dialog->get_add_edit_pane());
  EXPECT_TRUE(run_until([&] { return keyfile(kAccountEmail).find("alternate_emails=home@example.org") !=
                                     std::string::npos; }, 30000))
      << keyfile(kAccountEmail);
  // Cancelling the form does not take back what Update has stored, as the next opening shows.
  dialog->get_add_edit_pane().get_cancel_button().clicked();

  // Cancel keeps what was there: the next opening lists the stored address alone.
  open_pane();
  EXPECT_EQ(listed(), std::vector<std::string>{"home@example.org"});
  // Nothing differs from the stored addresses yet, so there is nothing to update.
  EXPECT_FALSE(pane.get_update_button().get_sensitive());
  add("other@example.org");
  pane.get_cancel_button().clicked();
  EXPECT_EQ(dialog->get_visible_pane(), &dialog->get_add_edit_pane());
  // Read from the engine's own account, to show that the cancelled address did not reach it in
  // memory either.
  const auto& alternates =
      Mirel::Engine::get_instance()->get_accounts().at(kAccountEmail)->get_alternate_mailboxes();
  ASSERT_TRUE(alternates);
  ASSERT_EQ(alternates->size(), 1u);
  EXPECT_EQ((*alternates)[0]->get_address(), "home@example.org");
}

}  // namespace
