#pragma once
// The controller in this process over one account prepared in advance against the Dovecot fixture,
// with its password in a real keyring; dialogs are answered through the dialog seam as a user would.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/messagedialog.h>

#include <chrono>
#include <string>
#include <vector>

#include "mail/client/tests/application-end.h"
#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/composer/composer-window.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/password-dialog.h"
#include "mail/client/dialogs/upgrade-dialog.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"


namespace MailClientTest {

using Halcyra::Test::run_until;

class ControllerWithAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    account_dir = MailClientTest::prepare_account(server);
    server.deliver("INBOX", "From: ada@example.org\r\nSubject: Welcome\r\nMessage-ID: <w@example.org>\r\n\r\nhi\r\n");
  }
  void TearDown() override {
    Dialogs::set_answerer_for_testing(nullptr);
    end_application(app);
  }

  // Answers every dialog with the response `answer` gives it, after noting what it said.
  void answer_with(std::function<int(Gtk::Dialog&)> answer) {
    Dialogs::set_answerer_for_testing([this, answer](Gtk::Dialog& dialog) {
      if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog))
        asked.push_back(message->property_text().get_value() + "\n" + message->property_secondary_text().get_value());
      else
        asked.push_back(dialog.get_title());
      dialog.response(answer(dialog));
    });
  }
  void start() {
    app = Mirel::Application::create();
    ASSERT_TRUE(app->register_application());
    app->activate();
  }
  bool window_mapped() {
    auto* w = app->get_controller()->get_main_window();
    return w && w->get_mapped();
  }
  std::shared_ptr<Mirel::Account> account() {
    return Mirel::Engine::get_instance()->find_account_instance(kAccountEmail);
  }
  // Whether the inbox has learnt of the server's message.
  bool inbox_synced() {
    auto a = account();
    auto inbox = a && a->is_open() ? a->get_special_folder(Mirel::SpecialFolderType::INBOX) : nullptr;
    return inbox && inbox->get_properties()->get_email_total() >= 1;
  }
  void damage_database() {
    Glib::file_set_contents(Glib::build_filename(account_dir, "mirel.db"),
                            std::string(4096, 'x') + "this is no database");
  }

  // A local store as the first version of the program left it.
  void write_version_one_store() {
    GBytes* sql = g_resources_lookup_data("/io/orvane/halcyra-mail/sql/version-001.sql", G_RESOURCE_LOOKUP_FLAGS_NONE,
                                          nullptr);
    ASSERT_TRUE(sql);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(sql, &size));
    const std::string script = std::string(data, size) + "\nPRAGMA user_version = 1;\n";
    g_bytes_unref(sql);
    const std::string path = Glib::build_filename(account_dir, "mirel.db");
    g_unlink(path.c_str());
    Halcyra::Test::run_checked({"sqlite3", path}, script);
  }

  Halcyra::Test::DovecotFixture server;
  SecretService secrets;
  std::string account_dir;
  Glib::RefPtr<Mirel::Application> app;
  std::vector<std::string> asked;
};

inline Halcyra::Test::SmtpFixture::Options plain_smtp() {
  Halcyra::Test::SmtpFixture::Options o;
  o.auth_without_tls = true;
  o.starttls = false;
  return o;
}

class ControllerSending : public ControllerWithAccount {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    account_dir = MailClientTest::prepare_account(server, &smtp);
  }
  bool status_shows(StatusBar::Message message) {
    auto* w = app->get_controller()->get_main_window();
    return w && w->get_status_bar().is_message_active(message);
  }
  Halcyra::Test::SmtpFixture smtp{plain_smtp()};
};

// Writing in the program: a new message in a composer window of its own, sent through the SMTP
// fixture with a copy in Sent, and drafts kept in the server's Drafts folder.
class ControllerComposing : public ControllerSending {
 protected:
  void SetUp() override {
    ControllerSending::SetUp();
    if (IsSkipped()) return;
    account_dir = MailClientTest::prepare_account(server, &smtp, true);
  }
  // Starts the program and opens a new message as the New Message button does; none on failure.
  ComposerWidget* new_message() {
    SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
    SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
    answer_with([this](Gtk::Dialog&) { return answer; });
    start();
    if (!run_until([&] { return window_mapped() && app->get_controller()->get_current_conversations(); }, 60000))
      return nullptr;
    gtk_action_activate(app->get_action("MirelNewMessage"));
    const auto& composers = app->get_controller()->get_composers();
    if (!run_until([&] { return composers.size() == 1 && composers.front()->is_editor_ready(); }, 30000)) return nullptr;
    return composers.front();
  }
  // Types `text` into the composer's editor, in its own window.
  void type(ComposerWidget& composer, const std::string& text) {
    auto* window = dynamic_cast<Gtk::Window*>(composer.get_toplevel());
    ASSERT_TRUE(window);
    window->present();
    gtk_widget_grab_focus(composer.get_editor());
    ASSERT_TRUE(run_until([&] {
      return Halcyra::Test::run_task(composer.get_document().call(
                                         "return document.hasFocus() && document.activeElement.id === 'message-body';"))
          .to_bool();
    }));
    Halcyra::Test::type_text(*window, text);
    // The keys reach the web process in turn; the body has them all once it shows the last one.
    ASSERT_TRUE(run_until([&] {
      return Halcyra::Test::run_task(composer.get_document().call(
                                         "return document.getElementById('message-body').innerText;"))
                 .to_string()
                 .find(text) != std::string::npos;
    }));
  }
  std::vector<uint32_t> drafts() { return server.uids("Drafts"); }
  // Whether `mailbox` holds `count` messages, asked of the server at most twice a second: each
  // question runs a program, and asking at every turn of the loop would starve the program's own
  // low-priority work.
  bool holds(const std::string& mailbox, size_t count) { return may_ask() && server.uids(mailbox).size() == count; }
  bool may_ask() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_question_) return false;
    next_question_ = now + std::chrono::milliseconds(500);
    return true;
  }
  std::chrono::steady_clock::time_point next_question_;
  int answer = GTK_RESPONSE_OK;
};

}  // namespace MailClientTest
