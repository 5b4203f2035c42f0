/*
 * Runs the mail client from start to shutdown: it builds the window and its helpers, opens the
 * engine, opens and closes accounts, and reports their problems. open_async connects the engine's
 * signals before opening it, so an account announced goes through open_account to
 * connect_account_async, which opens it, offers a rebuild if its database is damaged, and then
 * tries to show the window. The maps keyed by account carry the state between these steps, and an
 * entry in account_email_stores_ marks an account that has been opened. close_account takes one
 * account down; close_async waits for the opening and for a folder switch under way, then closes
 * monitor, inboxes, accounts and engine in that order.
 */
#include "mail/client/application/controller.h"

#include <glib/gi18n-lib.h>
#include <glibmm/markup.h>
#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/settings.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/client/accounts/account-dialog.h"
#include "mail/client/accounts/account-setup.h"
#include "mail/client/accounts/certificate-trust.h"
#include "mail/client/accounts/login-dialog.h"
#include "mail/client/accounts/trust-store.h"
#include "mail/client/application/application.h"
#include "mail/client/application/autostart-manager.h"
#include "mail/client/application/command-line.h"
#include "mail/client/application/configuration.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/application/server-status.h"
#include "mail/client/application/version.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/composer/composer-window.h"
#include "mail/client/conversation-list/conversation-list-store.h"
#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/preferences-dialog.h"
#include "mail/client/dialogs/upgrade-dialog.h"
#include "mail/client/notification/libnotify.h"
#include "mail/client/notification/new-messages-indicator.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/client/notification/unity-launcher.h"
#include "mail/client/util/util-error.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/app/email-store/email-store.h"
#include "platform/obsidra/widgets/about-dialog.h"

namespace Mirel {

namespace {
constexpr const char* kUiDirectory = "/io/orvane/halcyra-mail/ui";
// A new conversation monitor's first window of conversations.
constexpr int kMinWindowCount = 50;

std::string email_of(const Account& account) { return account.get_information()->get_email().value_or(""); }

std::string settings_dir_of(const Account& account) {
  const auto& dir = account.get_information()->get_settings_dir();
  return dir ? dir->get_path() : "";
}
}  // namespace

Controller::Controller() = default;
Controller::~Controller() = default;

// Called once by open_async, before the window exists. The handler for the exiting signal is kept,
// because close_async has to disconnect it.
void Controller::setup_actions() {
  auto* app = Application::get_instance();
  add_actions();
  exiting_handler_ = app->signal_exiting().connect([this](bool) { on_application_exiting(); });
  for (const auto& adapter : app->get_action_adapters()) {
    // Of all the actions only these three are added to the application itself, which is what gives
    // them the "app." prefix that the accelerators below refer to.
    const std::string name = adapter->get_action()->get_name();
    if (name == "MirelAccounts" || name == "MirelPreferences" || name == "MirelQuit")
      app->add_action(adapter->get_action());
  }
  app->set_accel_for_action("app.MirelAccounts", "<Primary>M");
  app->set_accel_for_action("app.MirelPreferences", "<Primary>E");
  app->set_accel_for_action("app.MirelQuit", "<Primary>Q");
  auto builder = Gtk::Builder::create_from_resource(std::string(kUiDirectory) + "/app_menu.interface");
  app_menu_ = Glib::RefPtr<Gio::MenuModel>::cast_dynamic(builder->get_object("app-menu"));
  // The menu is handed to the application only where the desktop shell says that it shows
  // application menus; elsewhere app_menu_ just keeps it.
  if (Gtk::Settings::get_default() && Gtk::Settings::get_default()->property_gtk_shell_shows_app_menu().get_value())
    app->set_app_menu(app_menu_);
}

// Builds the parts in the order in which they depend on each other, then opens the engine last,
// when all of its handlers are connected. A failure to open it ends the program with status 1.
Halcyra::Task<void> Controller::open_async() {
  auto* app = Application::get_instance();
  const auto opening = opening_ = Nonblocking::Semaphore::create();
  // Wakes close_async, which waits on this semaphore, on each way out: after success, after the
  // early return for a failed open, and after an exception. It stores a reference, which is good
  // because the semaphore is declared first and so destroyed later.
  struct Opened {
    const std::shared_ptr<Nonblocking::Semaphore>& opening;
    ~Opened() { opening->blind_notify(); }
  } opened{opening};
  setup_actions();

  upgrade_dialog_ = std::make_unique<UpgradeDialog>();
  // display_main_window_if_ready gives up while the upgrade dialog is visible, so the dialog's
  // disappearance has to trigger another try.
  upgrade_dialog_->signal_visible_changed().connect(sigc::mem_fun(*this, &Controller::display_main_window_if_ready));
  main_window_ = std::make_unique<MainWindow>(*app);
  server_status_ = std::make_unique<ServerStatus>(main_window_->get_status_bar());
  enable_message_buttons(false);

  // Must exist before the next connection, which binds this very object to the engine's signal for
  // untrusted hosts.
  certificate_trust_ = std::make_unique<CertificateTrust>(*this, TrustStore::get_default(), Args::revoke_certs);
  account_setup_ = std::make_unique<AccountSetup>(*this);
  const auto& engine = Engine::get_instance();
  engine_handlers_.push_back(engine->signal_untrusted_host().connect(
      sigc::mem_fun(*certificate_trust_, &CertificateTrust::on_untrusted_host)));
  engine_handlers_.push_back(
      engine->signal_account_available().connect(sigc::mem_fun(*this, &Controller::on_account_available)));
  engine_handlers_.push_back(
      engine->signal_account_unavailable().connect(sigc::mem_fun(*this, &Controller::on_account_unavailable)));
  engine_handlers_.push_back(engine->signal_opened().connect(sigc::mem_fun(*this, &Controller::on_engine_opened)));
  // These three connections are not collected for close_async to cut. They still serve during the
  // shutdown, when the null monitor is announced while the window exists.
  folder_selected_.connect(sigc::mem_fun(*main_window_, &MainWindow::on_folder_selected));
  current_conversations_changed_.connect(sigc::mem_fun(*main_window_, &MainWindow::on_current_conversations_changed));
  account_selected_.connect(sigc::mem_fun(main_window_->get_main_toolbar(), &MainToolbar::on_account_selected));
  main_window_->get_conversation_list_view().grab_focus();
  autostart_manager_ = std::make_unique<AutostartManager>(app->get_config()->get_settings(),
                                                          AutostartManager::get_autostart_desktop_file());

  auto& folder_list = main_window_->get_folder_list();
  connect_viewer();
  // The folder list, the indicator, the launcher entry and the notifications all get this monitor,
  // so it is made before them, and close_async lets it go after them. The callback makes it depend
  // on what the user is looking at whether new mail is announced.
  new_messages_monitor_ = NewMessagesMonitor::create(
      [this](const std::shared_ptr<Folder>& folder) { return should_notify_new_messages(folder); });
  folder_list.set_new_messages_monitor(new_messages_monitor_);
  new_messages_indicator_ = NewMessagesIndicator::create(new_messages_monitor_);
  widget_handlers_.push_back(new_messages_indicator_->signal_application_activated().connect(
      [this](uint32_t timestamp) { main_window_->present(timestamp); }));
  // Selecting the row is enough: the folder list's own signal then leads to on_folder_selected,
  // with its throttling.
  widget_handlers_.push_back(new_messages_indicator_->signal_inbox_activated().connect(
      [this](const std::shared_ptr<Folder>& folder, uint32_t timestamp) {
        main_window_->present(timestamp);
        main_window_->get_folder_list().select_folder(folder);
      }));
  unity_launcher_ = std::make_unique<UnityLauncher>(new_messages_monitor_, app->get_dbus_connection());
  libnotify_ = std::make_unique<Libnotify>(new_messages_monitor_, *app);
  widget_handlers_.push_back(libnotify_->signal_invoked().connect(sigc::mem_fun(*this, &Controller::on_libnotify_invoked)));

  // Needed before the engine opens, since the engine receives it there and on_account_available
  // uses it to look passwords up early.
  secret_mediator_ = std::make_shared<SecretMediator>();
  try {
    auto data_directory = app->get_user_data_directory();
    auto resource_directory = app->get_resource_directory();
    std::shared_ptr<CredentialsMediator> mediator = secret_mediator_;
    co_await engine->open_async(std::move(data_directory), std::move(resource_directory), std::move(mediator));
    // Tells close_async that there is an engine to close. It stays false when the open throws.
    engine_open_ = true;
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("Error opening Mirel.Engine instance: %s", e.what().c_str());
    app->exit(1);
    co_return;
  }
  // With no account the first-run login is all there is: the window comes once the account it adds
  // has been opened.
  if (engine->get_accounts().empty())
    Halcyra::spawn(account_setup_->create_account_async(), "create account");
}

// Picks the account whose inbox is shown first, the lowest in the order of compare_ascending. If
// its instance cannot be had, first_account_ stays null and get_initial_selection_folder accepts
// the inbox of whichever account asks.
void Controller::on_engine_opened() {
  std::vector<std::shared_ptr<AccountInformation>> accounts;
  for (const auto& [email, info] : Engine::get_instance()->get_accounts()) accounts.push_back(info);
  if (accounts.empty()) {
    HLOG_DEBUG("No accounts found.");
    return;
  }
  std::sort(accounts.begin(), accounts.end(),
            [](const auto& a, const auto& b) { return AccountInformation::compare_ascending(*a, *b) < 0; });
  try {
    first_account_ = Engine::get_instance()->get_account_instance(accounts.front());
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error selecting first inbox: %s", e.what().c_str());
  }
}

// Shows the window once all conditions hold, and otherwise returns without waiting. It is
// therefore called again whenever one of them may have changed: after an account has opened, when
// the upgrade dialog changes, and when the window has been measured.
void Controller::display_main_window_if_ready() {
  if (!main_window_) return;
  // Without an account there is nothing to show yet: the first-run login asks for one.
  if (Engine::get_instance()->get_accounts().empty()) return;
  // An account counts from the moment its open is tried, not from when it is open. With two
  // accounts, the first to finish can bring up the window while the second is still opening; if
  // the second has not been tried yet, the window waits.
  for (const auto& [email, info] : Engine::get_instance()->get_accounts()) {
    auto account = Engine::get_instance()->find_account_instance(email);
    if (!account || !attempted_accounts_.count(account)) return;
  }
  if (upgrade_dialog_ && upgrade_dialog_->get_visible()) return;
  // A start in the hidden state stops here as well, whatever the accounts have done.
  if (account_open_cancellable_->is_cancelled() || Args::hidden) return;
  // Once its parts are measured ahead, which make the show's turn of the main loop short; what was
  // checked above is checked again then.
  if (!main_window_->measured()) {
    main_window_->call_when_measured([this] { display_main_window_if_ready(); });
    return;
  }
  main_window_->show_all();
}

// Callers use the result without a null test. That relies on HLOG_FATAL not returning, since no
// value is returned after it.
std::shared_ptr<Account> Controller::get_account_instance(const std::shared_ptr<AccountInformation>& info) {
  try {
    return Engine::get_instance()->get_account_instance(info);
  } catch (const Glib::Error& e) {
    HLOG_FATAL("Error creating account instance: %s", e.what().c_str());
  }
}

void Controller::on_account_available(const std::shared_ptr<AccountInformation>& info) {
  auto account = get_account_instance(info);
  // The open asks for the password once the store is open; the look-up goes on meanwhile.
  const auto& credentials = info->get_imap_credentials();
  // Looks the password up early only where the account's information lacks complete credentials.
  if (secret_mediator_ && (!credentials || !credentials->is_complete()))
    secret_mediator_->prefetch_password(Service::IMAP, info);
  // The dialog is given the account before open_account starts the work, so it already has it when
  // the open begins.
  upgrade_dialog_->add_account(account, account_open_cancellable_);
  open_account(account);
}

void Controller::on_account_unavailable(const std::shared_ptr<AccountInformation>& info) {
  close_account(get_account_instance(info));
}

// Connects what must be heard from the very start, then leaves the opening to a task. The two
// handlers set here are cut by close_account, the remaining ones by disconnect_account_async.
void Controller::open_account(const std::shared_ptr<Account>& account) {
  auto& handlers = account_handlers_[account];
  // The handler is stored in the account's own signal. A shared pointer captured there would make
  // the account keep itself alive, so it holds a weak one and does nothing once the account is
  // gone.
  std::weak_ptr<Account> weak = account;
  handlers.report_problem = account->signal_report_problem().connect(
      [this, weak](AccountProblem problem, const std::optional<Glib::Error>& error) {
        if (auto a = weak.lock()) on_report_problem(a, problem, error);
      });
  handlers.email_removed = account->signal_email_removed().connect(
      [this](const std::shared_ptr<Folder>& folder, const Account::IdList&) { on_account_email_removed(folder); });
  Halcyra::spawn(connect_account_async(account, account_open_cancellable_), "connect account");
}

// Opens one account and, when that works, registers it for the rest of the controller. It ends in
// one of four ways: opened and registered, given up because the program is closing, closed again
// because shutdown began meanwhile, or stopped by an error that leads to the program's exit.
Halcyra::Task<void> Controller::connect_account_async(std::shared_ptr<Account> account,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable) {
  // This reference is used again after the awaits, so the account's entry must not be erased from
  // the map while the task runs.
  auto& handlers = account_handlers_[account];
  std::weak_ptr<Account> weak = account;
  // Connected before the open, because folders can be announced while it is still going on.
  handlers.folders = account->signal_folders_available_unavailable().connect(
      [this, weak](const std::optional<Account::FolderList>& available,
                   const std::optional<Account::FolderList>& unavailable) {
        if (auto a = weak.lock()) on_folders_available_unavailable(a, available, unavailable);
      });
  // The sending monitor may be null, in which case the account has no part in the status bar's
  // sending message.
  if (const auto& sending = account->get_sending_monitor()) {
    handlers.sending_start = sending->signal_start().connect([this] {
      if (main_window_) main_window_->get_status_bar().activate_message(StatusBar::Message::OUTBOX_SENDING);
    });
    handlers.sending_finish = sending->signal_finish().connect([this] {
      if (main_window_) main_window_->get_status_bar().deactivate_message(StatusBar::Message::OUTBOX_SENDING);
    });
  }
  // A second round happens only after a successful rebuild; each other outcome leaves the loop by
  // break or co_return.
  for (;;) {
    attempted_accounts_.insert(account);
    // The error is copied out of the handler because co_await is not allowed inside a catch block,
    // and what follows has to wait for dialogs.
    std::optional<Glib::Error> failure;
    try {
      co_await account->open_async(cancellable);
    } catch (const Glib::Error& e) {
      failure = e;
    }
    if (!failure) break;
    HLOG_DEBUG("Unable to open account %s: %s", account->to_string().c_str(), failure->what().c_str());
    // An open that fails during shutdown, by being cancelled for instance, must not raise a dialog
    // that nobody will answer.
    if (closing_) co_return;
    const auto& domain = engine_error_domain();
    if (domain.matches(*failure, int(EngineError::DATABASE_DAMAGED))) {
      // True means that the database was rebuilt and the open is worth another try. On false the
      // exit has already been requested there.
      if (co_await account_database_error_async(account)) continue;
      co_return;
    }
    // The message depends on the error code: the two database cases name their cause, and whatever
    // is left is put down to the connection.
    std::string text;
    if (domain.matches(*failure, int(EngineError::DATABASE_NOT_ACCESSIBLE)))
      text = Halcyra::format(_("There was an error opening the local mail database for this account. This is "
                               "possibly due to a file permissions problem.\n\nPlease check that you have "
                               "read/write permissions for all files in this directory:\n\n%s"),
                             settings_dir_of(*account).c_str());
    else if (domain.matches(*failure, int(EngineError::DATABASE_TOO_NEW)))
      text = _("The version number of the local mail database is formatted for a newer version of Mail. "
               "Unfortunately, the database cannot be \"rolled back\" to work with this version of "
               "Mail.\n\nPlease install the latest version of Mail and try again.");
    else
      text = _("There was an error opening the local account. This is probably due to connectivity "
               "issues.\n\nPlease check your network connection and restart Mail.");
    co_await account_database_exit_async(account, std::move(text));
    co_return;
  }
  if (closing_) {
    // The close has already passed the accounts it closes, and its window and status are gone.
    try {
      co_await account->close_async();
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing account %s opened during shutdown: %s", account->to_string().c_str(), e.what().c_str());
    }
    co_return;
  }
  // From here on close_async closes this account, because it walks the accounts in this map.
  // Nothing suspends between the closing_ test above and this line, so an account cannot fall
  // between the two.
  account_email_stores_[account] = App::EmailStore::create(*account);
  // Drafts the previous run meant gone (replaced, discarded, sent) and did not live to remove.
  Halcyra::spawn(App::DraftManager::remove_orphans_async(account), "remove orphaned drafts");
  // cancel_inbox looks for this entry and replaces it after use; folder switches that leave an
  // inbox also run under it.
  inbox_cancellables_[account] = Gio::Cancellable::create();
  handlers.email_sent = account->signal_email_sent().connect(
      [](const std::shared_ptr<RFC822::Message>&) { Libnotify::play_sound("message-sent-email"); });
  server_status_->watch(account);
  display_main_window_if_ready();
}

// The exit comes after the user has dismissed the dialog, so the explanation can be read first.
Halcyra::Task<void> Controller::account_database_exit_async(std::shared_ptr<Account> account, std::string text) {
  auto dialog = error_dialog_new(
      main_window_.get(), Halcyra::format(_("Unable to open local mailbox for %s"), email_of(*account).c_str()), text);
  co_await dialog->run_async();
  Application::get_instance()->exit(1);
}

// Returns true only if the user chose the rebuild and it succeeded. Refusing it, closing the
// question or a failed rebuild all request exit with status 1 and return false.
Halcyra::Task<bool> Controller::account_database_error_async(std::shared_ptr<Account> account) {
  auto question = QuestionDialog::create(
      main_window_.get(), Halcyra::format(_("Unable to open the database for %s"), email_of(*account).c_str()),
      Halcyra::format(_("There was an error opening the local mail database for this account. This is possibly due "
                        "to corruption of the database file in this directory:\n\n%s\n\nMail can rebuild the "
                        "database and re-synchronize with the server or exit.\n\nRebuilding the database will "
                        "destroy all local email and its attachments. <b>The mail on the your server will not be "
                        "affected.</b>"),
                      Glib::Markup::escape_text(settings_dir_of(*account)).c_str()),
      std::string(_("_Rebuild")), std::string(_("E_xit")));
  // The text contains markup, so it has to be switched on here. That is also why the directory is
  // escaped above: an ampersand in its path would otherwise make the markup invalid.
  question->use_secondary_markup(true);
  bool retry = false;
  if (co_await question->run_async() == GTK_RESPONSE_OK) {
    // Carried out of the catch block for the same reason as in connect_account_async: the dialog
    // that shows it has to be awaited.
    std::optional<Glib::Error> failure;
    try {
      co_await account->rebuild_async();
      retry = true;
    } catch (const Glib::Error& e) {
      failure = e;
    }
    if (failure) {
      auto error = error_dialog_new(
          main_window_.get(),
          Halcyra::format(_("Unable to rebuild database for \"%s\""), email_of(*account).c_str()),
          Halcyra::format(_("Error during rebuild:\n\n%s"), describe_error(*failure).c_str()));
      co_await error->run_async();
    }
  }
  if (!retry) Application::get_instance()->exit(1);
  co_return retry;
}

// Sorts problems by what the user needs to notice: a failed login closes the account, a failed
// delivery or a failed save of sent mail shows up in the status bar and as a notification.
void Controller::on_report_problem(const std::shared_ptr<Account>& account, AccountProblem problem,
                                   const std::optional<Glib::Error>& error) {
  HLOG_DEBUG("Reported problem: %s Error: %s", to_string(problem).c_str(),
             error ? error->what().c_str() : "(N/A)");
  switch (problem) {
    case AccountProblem::RECV_EMAIL_LOGIN_FAILED:
    case AccountProblem::SEND_EMAIL_LOGIN_FAILED:
      close_account(account);
      break;
    case AccountProblem::EMAIL_DELIVERY_FAILURE:
      handle_outbox_failure(StatusBar::Message::OUTBOX_SEND_FAILURE);
      break;
    case AccountProblem::SAVE_SENT_MAIL_FAILED:
      handle_outbox_failure(StatusBar::Message::OUTBOX_SAVE_SENT_MAIL_FAILED);
      break;
    // These have been logged above and need nothing else. They are listed one by one with no
    // default, so a compiler that checks switches can point out a value added to the enumeration
    // later.
    case AccountProblem::HOST_UNREACHABLE:
    case AccountProblem::NETWORK_UNAVAILABLE:
    case AccountProblem::DATABASE_FAILURE:
      break;
  }
}

// Reports the failure only while a message is still waiting in the outbox of some open account. An
// outbox already emptied, because the user deleted the message in the meantime, gives no warning.
void Controller::handle_outbox_failure(StatusBar::Message message) {
  bool waiting = false;
  try {
    for (const auto& [account, store] : account_email_stores_) {
      if (!account->is_open()) continue;
      auto outbox = account->get_special_folder(SpecialFolderType::OUTBOX);
      if (outbox && outbox->get_properties()->get_email_total() > 0) {
        waiting = true;
        break;
      }
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error determining whether any outbox has messages: %s", e.what().c_str());
    // If the outboxes cannot be read, the failure is shown anyway; a needless warning costs less
    // than mail that silently stays behind.
    waiting = true;
  }
  if (!waiting || !main_window_) return;
  auto& status = main_window_->get_status_bar();
  // The same failure can be reported repeatedly. The status message is activated once, while the
  // notification below is set each time.
  if (!status.is_message_active(message)) status.activate_message(message);
  if (!libnotify_) return;
  if (message == StatusBar::Message::OUTBOX_SEND_FAILURE)
    libnotify_->set_error_notification(_("Error sending email"),
                                       _("Mail encountered an error sending an email.  If the problem persists, "
                                         "please manually delete the email from your Outbox folder."));
  else
    libnotify_->set_error_notification(_("Error saving sent mail"),
                                       _("Mail encountered an error saving a sent message to Sent Mail.  The "
                                         "message will stay in your Outbox folder until you delete it."));
}

// A message leaving the outbox, sent or deleted, takes down both failure messages and the
// notification. Should another one fail, handle_outbox_failure puts them up again.
void Controller::on_account_email_removed(const std::shared_ptr<Folder>& folder) {
  if (!folder || folder->get_special_folder_type() != SpecialFolderType::OUTBOX || !main_window_) return;
  main_window_->get_status_bar().deactivate_message(StatusBar::Message::OUTBOX_SEND_FAILURE);
  main_window_->get_status_bar().deactivate_message(StatusBar::Message::OUTBOX_SAVE_SENT_MAIL_FAILED);
  if (libnotify_) libnotify_->clear_error_notification();
}

// The field is set before the signal goes out, because listeners such as
// select_notified_conversation read the field and not the signal's argument. Null is announced too
// and means that no folder is being monitored.
void Controller::set_current_conversations(std::shared_ptr<App::ConversationMonitor> monitor) {
  current_conversations_ = std::move(monitor);
  current_conversations_changed_.emit(current_conversations_);
}

// The problem handler is cut before the closing starts, so a login failure reported meanwhile
// cannot begin a second close of the same account.
void Controller::close_account(const std::shared_ptr<Account>& account) {
  auto& handlers = account_handlers_[account];
  handlers.report_problem.disconnect();
  handlers.email_removed.disconnect();
  Halcyra::spawn(disconnect_account_async(account, {}), "disconnect account");
}

void Controller::cancel_inbox(const std::shared_ptr<Account>& account) {
  auto found = inbox_cancellables_.find(account);
  if (found == inbox_cancellables_.end()) {
    HLOG_DEBUG("Unable to cancel inbox operation for %s", account->to_string().c_str());
    return;
  }
  // A fresh cancellable takes the old one's place before the cancel, so work that looks one up
  // afterwards does not start out cancelled.
  std::exchange(found->second, Gio::Cancellable::create())->cancel();
}

// Takes an account out of the interface first and closes it after that, so the user no longer sees
// it while the closing waits. Errors in closing are logged and do not stop the remaining steps.
Halcyra::Task<void> Controller::disconnect_account_async(std::shared_ptr<Account> account,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  cancel_inbox(account);
  if (server_status_) server_status_->unwatch(account);
  if (main_window_) main_window_->get_main_toolbar().set_search_text("");
  // Stops the folder being loaded for this account. With current_account_ empty, the next folder
  // chosen counts as a change of account, even if it belongs to the same one.
  if (account == current_account_) {
    std::exchange(folder_cancellable_, Gio::Cancellable::create())->cancel();
    current_account_.reset();
  }
  auto& handlers = account_handlers_[account];
  // Must come before the account leaves the folder list. Folder changes announced while the
  // account closes would otherwise put rows back or touch its menus.
  handlers.folders.disconnect();
  handlers.sending_start.disconnect();
  handlers.sending_finish.disconnect();
  if (main_window_) main_window_->get_folder_list().remove_account(account);
  if (auto found = account_inboxes_.find(account); found != account_inboxes_.end()) {
    // The copy keeps the folder alive once the map entry is gone. Erasing before the await means
    // that other code running meanwhile no longer finds an inbox that is about to close.
    auto inbox = found->second;
    account_inboxes_.erase(found);
    if (new_messages_monitor_) new_messages_monitor_->remove_folder(inbox);
    try {
      co_await inbox->close_async(cancellable);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to close monitored inbox: %s", e.what().c_str());
    }
  }
  try {
    co_await account->close_async(cancellable);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to close account %s: %s", account->to_string().c_str(), e.what().c_str());
  }
  inbox_cancellables_.erase(account);
  account_email_stores_.erase(account);
  // Closing the last open account ends the program: of two accounts, the first close leaves a
  // count of 1 and nothing happens, the second gives 0 and exits. An unknown count does not exit.
  if (auto open = get_num_open_accounts(); open && *open == 0) Application::get_instance()->exit(0);
}

// Returns no value when the accounts cannot be listed, and not 0, since disconnect_account_async
// takes 0 as the sign to exit. An account without an instance counts as not open.
std::optional<int> Controller::get_num_open_accounts() const {
  int open = 0;
  try {
    for (const auto& [email, info] : Engine::get_instance()->get_accounts()) {
      auto account = Engine::get_instance()->find_account_instance(email);
      if (account && account->is_open()) ++open;
    }
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Error enumerating accounts: %s", e.what().c_str());
    return std::nullopt;
  }
  return open;
}

// The account is closed before the engine removes it. If the close throws, the removal is skipped
// and the account stays; the caller learns of neither, as the error ends in the log.
Halcyra::Task<void> Controller::remove_account_async(std::shared_ptr<AccountInformation> info,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) {
  try {
    auto account = Engine::get_instance()->get_account_instance(info);
    co_await account->close_async(cancellable);
    co_await Engine::get_instance()->remove_account_async(info, cancellable);
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Error removing account: %s", e.what().c_str());
  }
}

// Checks the settings with the engine and, if they are good, stores them. A rejected result is
// handed back as it is, for the caller to deal with; an exception is shown to the user here.
Halcyra::Task<Engine::ValidationResult> Controller::validate_async(std::shared_ptr<AccountInformation> info,
                                                                   Engine::ValidationOption options,
                                                                   Glib::RefPtr<Gio::Cancellable> cancellable) {
  Engine::ValidationResult result = Engine::ValidationResult::OK;
  std::optional<Glib::Error> failure;
  // Certificate questions for these servers are the validation's own meanwhile.
  certificate_trust_->add_validating(info);
  try {
    result = co_await Engine::get_instance()->validate_account_information_async(info, options, cancellable);
  } catch (const Glib::Error& e) {
    failure = e;
  }
  // Reached after success and after an error alike, because the error was caught and put aside.
  // Without it, certificate questions for these servers would go on being treated as part of a
  // validation.
  certificate_trust_->remove_validating(info);
  if (failure) {
    // The other accounts stay open: the user sees why and may correct the settings.
    HLOG_DEBUG("Error validating account: %s", failure->what().c_str());
    auto dialog = error_dialog_new(main_window_.get(), std::string(_("Unable to validate account")),
                                   describe_error(*failure));
    co_await dialog->run_async();
    // Whatever the error was, the caller gets this one result. The real cause has been shown in
    // the dialog just before.
    co_return Engine::ValidationResult::IMAP_CONNECTION_FAILED;
  }
  if (result == Engine::ValidationResult::OK) {
    // Settings are edited on a copy. When it belongs to an account the engine knows, the values
    // are copied into the engine's own object and that one is stored, so running code sees the
    // change; otherwise the object passed in is stored itself.
    auto keep = info;
    if (auto real = get_real_account_information(info)) {
      real->copy_from(*info);
      keep = real;
    }
    // Writing the file and the passwords goes on in tasks of their own, so a good result is
    // returned before either has finished, and a failure there does not change it.
    Halcyra::spawn(keep->store_async(cancellable), "store account information");
    Halcyra::spawn(
        [](std::shared_ptr<AccountInformation> a) -> Halcyra::Task<void> {
          try {
            co_await a->update_stored_passwords_async(ServiceFlag::IMAP | ServiceFlag::SMTP);
          } catch (const Glib::Error& e) {
            HLOG_DEBUG("Error updating stored passwords: %s", e.what().c_str());
          }
        }(keep),
        "update stored passwords");
    HLOG_DEBUG("Successfully validated account information");
  }
  co_return result;
}

// Finds the engine's own object behind an edited copy by its email address. Null means either that
// the argument is no copy or that no account has this address yet.
std::shared_ptr<AccountInformation> Controller::get_real_account_information(
    const std::shared_ptr<AccountInformation>& info) {
  if (!info->is_copy()) return nullptr;
  const auto& accounts = Engine::get_instance()->get_accounts();
  auto found = accounts.find(info->get_email().value_or(""));
  return found == accounts.end() ? nullptr : found->second;
}

Halcyra::Task<std::pair<Engine::ValidationResult, bool>> Controller::validation_check_for_tls_warnings_async(
    std::shared_ptr<AccountInformation> info, Engine::ValidationResult result) {
  co_return co_await certificate_trust_->validation_check_for_tls_warnings_async(std::move(info), result);
}

Gtk::Window* Controller::get_dialog_parent() { return main_window_.get(); }

// Gives no value instead of an empty vector when there is nothing, so a caller can test the result
// directly. Accounts are matched by pointer, so an edited copy of the information matches no
// composer. The pointers returned are not owned.
std::optional<std::vector<ComposerWidget*>> Controller::get_composer_widgets_for_account(
    const std::shared_ptr<AccountInformation>& info) {
  std::vector<ComposerWidget*> found;
  for (ComposerWidget* composer : composers_)
    if (composer->get_account() && composer->get_account()->get_information() == info) found.push_back(composer);
  if (found.empty()) return std::nullopt;
  return found;
}

LoginDialog* Controller::get_login_dialog() { return account_setup_ ? account_setup_->get_login_dialog() : nullptr; }

// The dialog lives in the coroutine's frame and so exists until it has been answered. The task
// holds the controller for as long, which is why close_async closes open dialogs first.
void Controller::on_accounts() {
  Halcyra::spawn(
      [](std::shared_ptr<Controller> self) -> Halcyra::Task<void> {
        AccountDialog dialog(self->main_window_.get(), *self);
        co_await Dialogs::run(dialog);
      }(Application::get_instance()->get_controller()),
      "accounts");
}

// Unlike the accounts dialog, this one dereferences the window and the autostart manager, so
// open_async must have created both.
void Controller::on_preferences() {
  Halcyra::spawn(
      [](std::shared_ptr<Controller> self) -> Halcyra::Task<void> {
        PreferencesDialog dialog(*self->main_window_, Application::get_instance()->get_config()->get_settings(),
                                 *self->autostart_manager_);
        co_await dialog.run_async();
      }(Application::get_instance()->get_controller()),
      "preferences");
}

// An error counts as no accounts, so the caller cannot tell the two apart.
int Controller::get_num_accounts() const {
  try {
    return int(Engine::get_instance()->get_accounts().size());
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error getting number of accounts: %s", e.what().c_str());
    return 0;
  }
}

// Shuts down in stages: stop new work, wait for work under way, cut the handlers, then close from
// the inside out. Each close has its own catch, so one folder or account that fails does not keep
// the others open.
Halcyra::Task<void> Controller::close_async() {
  // Set before the first await. start_folder_selection then begins no new switch, and an account
  // that finishes opening late closes itself in connect_account_async.
  closing_ = true;
  // A question still open (the preferences, the accounts) holds this controller until it is answered.
  Dialogs::close_all();
  // Null if open_async was never called; otherwise this waits until it has left, so nothing is
  // created any more while it is being taken down here. The local copy keeps the semaphore alive
  // during the wait.
  if (const auto opening = opening_) co_await opening->wait_async();
  // A folder switch under way holds this controller until it ends; it ends before what it works on goes.
  if (const auto mutex = folder_select_mutex_) {
    // Claimed just to wait for the present holder, and released at once. No later switch can slip
    // in, since closing_ already blocks new ones.
    int token = co_await mutex->claim_async();
    mutex->release(token);
  }
  // From this point widget and engine signals no longer reach the controller, although the window
  // stays in being through the awaits below.
  for (auto& c : engine_handlers_) c.disconnect();
  for (auto& c : widget_handlers_) c.disconnect();
  exiting_handler_.disconnect();
  for (auto& [composer, handler] : composer_handlers_) handler.disconnect();
  composer_handlers_.clear();
  // The composers go with their windows from here on, unwatched.
  composers_.clear();
  // This handler belongs to the composer class and captures the controller, so it would otherwise
  // outlast it.
  ComposerWidget::set_paned_handler(nullptr);
  // Both timers call into this object and could fire during one of the awaits below.
  folder_select_timer_.disconnect();
  search_timer_.disconnect();
  save_revokable(nullptr, std::nullopt);
  if (main_window_) {
    main_window_->get_folder_list().set_can_switch(nullptr);
    main_window_->get_conversation_list_view().set_can_switch_conversation_view(nullptr);
    main_window_->get_conversation_list_view().set_any_inline_composers(nullptr);
  }
  // Hidden early, so the user sees the program go while folders and accounts take their time to
  // close. Destroying it has to wait, because later steps still use it.
  if (main_window_) main_window_->hide();

  // The monitor goes before the inboxes and accounts, since it works on a folder of theirs.
  if (auto monitor = current_conversations_) {
    const auto name = monitor->get_folder()->to_string();
    try {
      HLOG_DEBUG("Stopping conversation monitor for %s...", name.c_str());
      // A true result leads to waiting until the folder is really closed; with false there is
      // nothing to wait for.
      if (co_await monitor->stop_monitoring_async()) {
        HLOG_DEBUG("Waiting for %s to close...", name.c_str());
        co_await monitor->get_folder()->wait_for_close_async();
      } else {
        HLOG_DEBUG("Stopped conversation monitor for %s", name.c_str());
      }
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing conversation monitor %s at shutdown: %s", name.c_str(), e.what().c_str());
    }
    // Done after an error as well, so the window drops the monitor before either is destroyed.
    set_current_conversations(nullptr);
  }
  for (const auto& [account, inbox] : account_inboxes_) {
    try {
      HLOG_DEBUG("Closing %s...", inbox->to_string().c_str());
      co_await inbox->close_async();
      HLOG_DEBUG("Waiting for %s to close completely...", inbox->to_string().c_str());
      // The close call may return before the folder has finished closing, and the accounts below
      // are to be closed after their inboxes.
      co_await inbox->wait_for_close_async();
      HLOG_DEBUG("Closed %s", inbox->to_string().c_str());
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing Inbox %s at shutdown: %s", inbox->to_string().c_str(), e.what().c_str());
    }
  }
  // Holds the accounts that opened fully. The store itself is not used here; the map just supplies
  // the list.
  for (const auto& [account, store] : account_email_stores_) {
    try {
      HLOG_DEBUG("Closing account %s", account->to_string().c_str());
      co_await account->close_async();
      HLOG_DEBUG("Closed account %s", account->to_string().c_str());
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing account %s at shutdown: %s", account->to_string().c_str(), e.what().c_str());
    }
  }
  // These three were built on the new messages monitor, so they go before it, in the reverse order
  // of their creation.
  libnotify_.reset();
  unity_launcher_.reset();
  new_messages_indicator_.reset();
  // The folder list received the monitor too and has to let go of it before the controller does.
  if (main_window_) main_window_->get_folder_list().set_new_messages_monitor(nullptr);
  new_messages_monitor_.reset();
  // It speaks through the window's status bar.
  server_status_.reset();
  main_window_.reset();
  // Last of all, because the accounts and folders closed above come from the engine. Skipped if
  // the engine never opened.
  if (engine_open_) {
    HLOG_DEBUG("Closing Engine...");
    try {
      co_await Engine::get_instance()->close_async();
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Error closing Mirel Engine instance: %s", e.what().c_str());
    }
    engine_open_ = false;
    HLOG_DEBUG("Closed Engine");
  }
}

std::unique_ptr<Obsidra::Widgets::AboutDialog> Controller::create_about_dialog() {
  auto d = std::make_unique<Obsidra::Widgets::AboutDialog>();
  d->set_program_name(_("Mail"));
  d->set_version(HALCYRA_MAIL_VERSION);
  d->set_logo_icon_name("internet-mail");
  d->set_copyright("\u00a9 2011-2026 The Halcyra developers");
  d->set_website("https://halcyra.org/mail");
  d->set_website_label(_("Website"));
  d->set_help("https://halcyra.org/mail/help");
  d->set_translate("https://halcyra.org/mail/translate");
  d->set_bug(HALCYRA_MAIL_BUGS_URL);
  d->set_authors({"The Halcyra developers"});
  d->set_artists({"The Halcyra designers"});
  d->set_translator_credits(_("translator-credits"));
  d->set_license_type(Gtk::LICENSE_LGPL_2_1);
  return d;
}

// The dialog may be a local variable because this call does not return until the dialog has been
// closed.
void Controller::on_about() {
  auto dialog = create_about_dialog();
  dialog->set_modal(true);
  // The command line asks before any main loop runs: this waits on the main context itself.
  Halcyra::run_until_complete(Dialogs::run(*dialog));
}

void Controller::notification_clicked() {
  if (libnotify_) libnotify_->notification_clicked();
}

// False only when the user is looking at the place where new mail appears: the folder is shown,
// its list is at position 0 and the window has the focus. Scrolled to 120, or with another window
// in front, the answer is true.
bool Controller::should_notify_new_messages(const std::shared_ptr<Folder>& folder) {
  if (!main_window_ || folder != current_folder_) return true;
  return main_window_->get_conversation_list_scroll_position() != 0 || !main_window_->has_toplevel_focus();
}

// Takes back the new mail mark of the current folder once the user has seen such mail. Without a
// set of conversations, the list's announced selection is used.
void Controller::clear_new_messages(const char* reason,
                                    const std::unordered_set<std::shared_ptr<App::Conversation>>* conversations) {
  // should_notify_new_messages is the opposite of "the user is looking", so mail that would still
  // be announced is not cleared either.
  if (!new_messages_monitor_ || !current_folder_ || !new_messages_monitor_->is_watched(current_folder_) ||
      should_notify_new_messages(current_folder_) || !main_window_)
    return;
  const auto& shown = conversations ? *conversations : main_window_->get_conversation_list_view().get_announced_selection();
  for (const auto& conversation : shown) {
    // One conversation with new mail among those shown is enough to clear the whole folder. If the
    // new mail is in conversations not shown, the mark stays.
    if (!new_messages_monitor_->are_any_new_messages(current_folder_, conversation->get_email_ids())) continue;
    HLOG_DEBUG("Clearing new messages: %s", reason);
    new_messages_monitor_->clear_new_messages(current_folder_);
    return;
  }
}

// Clicking a notification clears the new mail marks of all folders, even if it carries no folder
// or message to go to.
void Controller::on_libnotify_invoked(const std::shared_ptr<Folder>& folder, const std::shared_ptr<Email>& email) {
  if (new_messages_monitor_) new_messages_monitor_->clear_all_new_messages();
  if (!folder || !email || !main_window_) return;
  // The target is stored before the folder is selected, because the switch may be delayed by the
  // throttle and its monitor comes later still. The direct call at the end covers the case where
  // the folder is already shown.
  notified_folder_ = folder;
  notified_id_ = email->get_id();
  main_window_->get_folder_list().select_folder(folder);
  select_notified_conversation();
}

// The conversation is selected once the folder's monitor has it.
void Controller::select_notified_conversation() {
  // Each call drops the wait that led to it and then either finishes or waits for the next step,
  // so at most one wait is connected. From another folder: the switch announces null and the wait
  // is renewed, then the new monitor arrives; if it lacks the message, the wait moves to its added
  // conversations.
  notified_wait_.disconnect();
  if (!notified_folder_ || !main_window_) return;
  auto monitor = current_conversations_;
  if (!monitor || monitor->get_folder() != notified_folder_) {
    notified_wait_ = current_conversations_changed_.connect(
        [this](const std::shared_ptr<App::ConversationMonitor>&) { select_notified_conversation(); });
    return;
  }
  if (auto conversation = monitor->get_conversation_for_email(notified_id_)) {
    // The target is forgotten before the selection is made, so signals that follow from selecting
    // do not start the search again.
    notified_folder_.reset();
    notified_id_.reset();
    main_window_->get_conversation_list_view().select_conversations({conversation});
    return;
  }
  notified_wait_ = monitor->signal_conversations_added().connect(
      [this](const App::ConversationMonitor::ConversationList&) { select_notified_conversation(); });
}

}  // namespace Mirel
