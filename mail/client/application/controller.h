#pragma once
// The client's controller: it stands between the engine and the windows. Opening builds the window
// actions and the main window and opens the engine; it then opens every account the engine
// announces, and closing undoes all of that in order.
#include <giomm/cancellable.h>
#include <giomm/menumodel.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/accounts/account-controller.h"
#include "mail/client/components/status-bar.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/named-flag.h"
#include "mail/engine/api/special-folder-type.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/nonblocking/semaphore.h"

class AutostartManager;
class ComposerWidget;
class Libnotify;
class MainWindow;
class NewMessagesIndicator;
class NewMessagesMonitor;
class UnityLauncher;
class SecretMediator;
class UpgradeDialog;

namespace Obsidra::Widgets {
class AboutDialog;
}

namespace Mirel {

namespace Nonblocking {
class Mutex;
}
class AccountInformation;
class AccountSetup;
class CertificateTrust;
class Email;
namespace App {
class Conversation;
class ConversationMonitor;
class EmailStore;
}
class Folder;
class Revokable;
class ServerStatus;
class Attachment;

class Controller : public BaseObject, public AccountController {
 public:
  Controller();
  static std::shared_ptr<Controller> create() { return std::make_shared<Controller>(); }
  ~Controller() override;

  // Called once, by the application's first activation. The main window exists as soon as this
  // returns to the main loop.
  virtual Halcyra::Task<void> open_async();
  // Called by the application's exit.
  virtual Halcyra::Task<void> close_async();

  MainWindow* get_main_window() const { return main_window_.get(); }
  const Glib::RefPtr<Gio::MenuModel>& get_app_menu() const { return app_menu_; }
  UpgradeDialog* get_upgrade_dialog() const { return upgrade_dialog_.get(); }

  // A "mailto:" link to write to; held until an account can take it.
  void compose_mailto(const std::string& mailto);
  // "MirelNewMessage": a new message in a window of its own.
  void on_new_message();
  // Every open composer, in the order of creation.
  const std::vector<ComposerWidget*>& get_composers() const { return composers_; }
  bool any_inline_composers() const;
  const std::vector<std::string>& get_queued_mailtos() const { return queued_mailtos_; }

  std::unique_ptr<Obsidra::Widgets::AboutDialog> create_about_dialog();
  // Runs the About dialog to its answer and destroys it; for the command line, before the main loop.
  void on_about();
  void notification_clicked();

  // Opens the account, rebuilding its database when the user asks to.
  Halcyra::Task<void> connect_account_async(std::shared_ptr<Account> account,
                                            Glib::RefPtr<Gio::Cancellable> cancellable);
  // Closes the account and forgets it; the last one closed ends the program.
  Halcyra::Task<void> disconnect_account_async(std::shared_ptr<Account> account,
                                               Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> remove_account_async(std::shared_ptr<AccountInformation> info,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) override;
  // Validates against the servers and, when they accept, stores the settings and their passwords.
  // A validation that cannot be carried out is shown to the user and answers as a failed connection.
  Halcyra::Task<Engine::ValidationResult> validate_async(std::shared_ptr<AccountInformation> info,
                                                         Engine::ValidationOption options,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) override;
  std::shared_ptr<AccountInformation> get_real_account_information(
      const std::shared_ptr<AccountInformation>& info) override;
  int get_num_accounts() const override;
  Halcyra::Task<std::pair<Engine::ValidationResult, bool>> validation_check_for_tls_warnings_async(
      std::shared_ptr<AccountInformation> info, Engine::ValidationResult result) override;
  Gtk::Window* get_dialog_parent() override;
  // The open composers of the account; none when it has none.
  std::optional<std::vector<ComposerWidget*>> get_composer_widgets_for_account(
      const std::shared_ptr<AccountInformation>& info) override;
  LoginDialog* get_login_dialog() override;
  AutostartManager* get_autostart_manager() const { return autostart_manager_.get(); }
  CertificateTrust* get_certificate_trust() const { return certificate_trust_.get(); }

  // False only for the folder the focused main window shows, scrolled to the very top.
  bool should_notify_new_messages(const std::shared_ptr<Folder>& folder);
  const std::shared_ptr<NewMessagesMonitor>& get_new_messages_monitor() const { return new_messages_monitor_; }
  Libnotify* get_libnotify() const { return libnotify_.get(); }
  UnityLauncher* get_unity_launcher() const { return unity_launcher_.get(); }

  // The conversation monitor of the selected folder, or null.
  const std::shared_ptr<App::ConversationMonitor>& get_current_conversations() const { return current_conversations_; }
  // Emitted whenever the current conversation monitor is set.
  sigc::signal<void(const std::shared_ptr<App::ConversationMonitor>&)>& signal_current_conversations_changed() {
    return current_conversations_changed_;
  }

  // The folder list's choice, carried out at most once per throttle period; the last of a burst wins.
  void on_folder_selected(const std::shared_ptr<Folder>& folder);
  using ConversationSet = std::unordered_set<std::shared_ptr<App::Conversation>>;
  void on_conversations_selected(const ConversationSet& conversations);
  const ConversationSet& get_selected_conversations() const { return selected_conversations_; }
  void on_search_text_changed();
  const std::shared_ptr<Folder>& get_current_folder() const { return current_folder_; }
  const std::shared_ptr<Account>& get_current_account() const { return current_account_; }

  // The message actions for one (true) or no (false) selected conversation, and for several.
  void enable_message_buttons(bool sensitive);
  void enable_multiple_message_buttons();
  void disable_reply_buttons();
  // Closes the inline composers that agree to close; true in every case.
  bool can_switch_conversation_view();
  // The operation the undo action would undo, or none.
  const std::shared_ptr<Revokable>& get_current_revokable() const { return current_revokable_; }
  // Opens a link with the desktop's handler, asking first unless it is a web or mail address.
  Halcyra::Task<bool> open_uri_async(std::string uri);

  // Least time between two folder selections carried out at once, and the search's typing delay.
  gint64 folder_select_interval_us = 100000;
  unsigned search_delay_ms = 250;

  sigc::signal<void(const ConversationSet&, const std::shared_ptr<Folder>&)>& signal_conversations_selected() {
    return conversations_selected_;
  }
  sigc::signal<void(const std::string&)>& signal_search_text_changed() { return search_text_changed_; }
  sigc::signal<void(int)>& signal_conversation_count_changed() { return conversation_count_changed_; }

  // The selection moved to a folder of another account.
  sigc::signal<void(const std::shared_ptr<Account>&)>& signal_account_selected() { return account_selected_; }
  sigc::signal<void(const std::shared_ptr<Folder>&)>& signal_folder_selected() { return folder_selected_; }

 private:
  void setup_actions();
  void on_accounts();
  void on_preferences();
  void display_main_window_if_ready();
  void on_engine_opened();
  void on_account_available(const std::shared_ptr<AccountInformation>& info);
  void on_account_unavailable(const std::shared_ptr<AccountInformation>& info);
  std::shared_ptr<Account> get_account_instance(const std::shared_ptr<AccountInformation>& info);
  void open_account(const std::shared_ptr<Account>& account);
  void close_account(const std::shared_ptr<Account>& account) override;
  void on_report_problem(const std::shared_ptr<Account>& account, AccountProblem problem,
                         const std::optional<Glib::Error>& error);
  void handle_outbox_failure(StatusBar::Message message);
  void on_account_email_removed(const std::shared_ptr<Folder>& folder);
  void on_folders_available_unavailable(const std::shared_ptr<Account>& account,
                                        const std::optional<Account::FolderList>& available,
                                        const std::optional<Account::FolderList>& unavailable);
  void cancel_inbox(const std::shared_ptr<Account>& account);
  std::shared_ptr<Folder> get_initial_selection_folder(const std::shared_ptr<Folder>& inbox) const;
  // Makes `folder` the current one, with a conversation monitor of its own.
  Halcyra::Task<void> do_select_folder_async(std::shared_ptr<Folder> folder);
  void set_current_conversations(std::shared_ptr<App::ConversationMonitor> monitor);
  void start_folder_selection();
  void on_select_folder_timeout();
  void on_load_more();
  void on_seed_completed();
  void on_conversation_count_changed();
  void do_search(const std::string& text);
  void fill_folder_menus();

  // Window actions and their state.
  void add_actions();
  void update_tooltips();
  void enable_context_dependent_buttons(bool sensitive);
  Halcyra::Task<void> check_supported_operations_async(bool sensitive, Glib::RefPtr<Gio::Cancellable> cancellable);
  void update_ui();
  void on_shift_key(bool pressed);
  void on_show_mark_menu();
  bool current_folder_supports_trash() const;
  void set_action_sensitive(const char* name, bool sensitive);

  // Email actions.
  Folder::IdList get_selected_email_ids(bool latest_only) const;
  template <class Conversations>
  static Folder::IdList get_conversation_collection_email_ids(const Conversations& conversations, bool latest_only);
  void mark_email(Folder::IdList ids, std::shared_ptr<EmailFlags> add, std::shared_ptr<EmailFlags> remove);
  void mark_selection(const NamedFlag& flag, bool add, bool latest_only);
  void flag_conversation_unread(const Folder::IdList& ids, bool unread);
  void on_copy_conversation(const std::shared_ptr<Folder>& destination);
  void on_move_conversation(const std::shared_ptr<Folder>& destination);
  Halcyra::Task<void> move_conversation_async(std::shared_ptr<Folder> source, Folder::IdList ids,
                                              std::shared_ptr<FolderPath> destination,
                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> mark_as_spam_async();
  Halcyra::Task<void> archive_or_delete_selection_async(bool archive, bool trash,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable);
  void on_archive_or_delete(bool archive, bool trash);
  Halcyra::Task<bool> confirm_delete_async(int count);
  void save_revokable(std::shared_ptr<Revokable> revokable, std::optional<std::string> tooltip);
  void update_revokable_action();
  void on_revoke();
  Halcyra::Task<void> empty_trash_or_spam_async(SpecialFolderType type);
  Halcyra::Task<void> open_attachment_async(std::shared_ptr<Attachment> attachment);
  Halcyra::Task<void> save_attachments_async(std::vector<std::shared_ptr<Attachment>> attachments);
  Halcyra::Task<bool> do_overwrite_confirmation_async(Glib::RefPtr<Gio::File> file);
  void connect_viewer();

  // Composers.
  enum class Placement { NONE, INLINE, WINDOW };
  Placement should_create_new_composer(std::optional<int> kind, const std::shared_ptr<Email>& referred,
                                       const std::optional<std::string>& quote, bool is_draft);
  Halcyra::Task<void> create_composer_async(int kind, std::shared_ptr<Email> referred, std::optional<std::string> quote,
                                            std::optional<std::string> mailto, bool is_draft);
  void create_reply_forward_widget(int kind, const std::shared_ptr<Email>& email);
  void on_conversation_activated(const std::shared_ptr<App::Conversation>& conversation);
  std::optional<int> get_num_open_accounts() const;
  // The database dialogs; the rebuild question answers whether to try the opening again.
  Halcyra::Task<bool> account_database_error_async(std::shared_ptr<Account> account);
  Halcyra::Task<void> account_database_exit_async(std::shared_ptr<Account> account, std::string text);

  void on_libnotify_invoked(const std::shared_ptr<Folder>& folder, const std::shared_ptr<Email>& email);
  void select_notified_conversation();
  void clear_new_messages(const char* reason, const std::unordered_set<std::shared_ptr<App::Conversation>>* conversations);
  // Opens a composer of the current account for a new message or a link, in a window.
  void create_compose_widget(int kind, std::shared_ptr<Email> referred, std::optional<std::string> quote,
                             std::optional<std::string> mailto, bool is_draft);
  void on_composer_destroyed(ComposerWidget* composer);
  // The application's "exiting": composers that can close now close; those still saving hold the exit.
  void on_application_exiting();

  struct AccountHandlers {
    sigc::connection report_problem, email_removed, folders, sending_start, sending_finish, email_sent;
  };

  std::unique_ptr<MainWindow> main_window_;
  std::unique_ptr<UpgradeDialog> upgrade_dialog_;
  std::unique_ptr<CertificateTrust> certificate_trust_;
  std::unique_ptr<ServerStatus> server_status_;
  std::unique_ptr<AccountSetup> account_setup_;
  std::unique_ptr<AutostartManager> autostart_manager_;
  std::shared_ptr<SecretMediator> secret_mediator_;
  Glib::RefPtr<Gio::MenuModel> app_menu_;
  std::vector<std::string> queued_mailtos_;
  // A search typed before any account was shown, run once one is.
  bool search_waits_for_account_ = false;
  std::vector<ComposerWidget*> composers_;
  std::vector<ComposerWidget*> composers_waiting_to_close_;
  std::map<ComposerWidget*, sigc::connection> composer_handlers_;
  sigc::connection exiting_handler_;
  bool engine_open_ = false;
  // Set as the close begins: an account whose open ends after it is closed again, not shown.
  bool closing_ = false;
  // Set while open_async runs: a close waits for it, so that the open's frame, and the application it
  // holds, end before the program does and the engine it opened is closed.
  std::shared_ptr<Nonblocking::Semaphore> opening_;
  std::shared_ptr<Account> first_account_;
  std::map<std::shared_ptr<Account>, std::shared_ptr<App::EmailStore>> account_email_stores_;
  std::map<std::shared_ptr<Account>, std::shared_ptr<Folder>> account_inboxes_;
  std::map<std::shared_ptr<Account>, Glib::RefPtr<Gio::Cancellable>> inbox_cancellables_;
  std::map<std::shared_ptr<Account>, AccountHandlers> account_handlers_;
  // Accounts whose opening has been tried at least once.
  std::set<std::shared_ptr<Account>> attempted_accounts_;
  Glib::RefPtr<Gio::Cancellable> folder_cancellable_ = Gio::Cancellable::create();
  Glib::RefPtr<Gio::Cancellable> search_cancellable_ = Gio::Cancellable::create();
  Glib::RefPtr<Gio::Cancellable> account_open_cancellable_ = Gio::Cancellable::create();
  Glib::RefPtr<Gio::Cancellable> button_state_cancellable_ = Gio::Cancellable::create();
  std::shared_ptr<Account> current_account_;
  std::shared_ptr<Folder> current_folder_;
  std::shared_ptr<App::ConversationMonitor> current_conversations_;
  std::vector<sigc::connection> engine_handlers_;
  std::shared_ptr<NewMessagesMonitor> new_messages_monitor_;
  std::unique_ptr<NewMessagesIndicator> new_messages_indicator_;
  std::unique_ptr<UnityLauncher> unity_launcher_;
  std::unique_ptr<Libnotify> libnotify_;
  std::vector<sigc::connection> widget_handlers_;
  // The conversation of a clicked notification, until its folder's monitor has it.
  std::shared_ptr<Folder> notified_folder_;
  std::shared_ptr<EmailIdentifier> notified_id_;
  Halcyra::ScopedConnection notified_wait_;
  std::shared_ptr<Folder> folder_to_select_;
  // The folder last asked for through the folder list.
  std::shared_ptr<Folder> requested_folder_;
  sigc::connection folder_select_timer_;
  gint64 next_folder_select_time_ = 0;
  std::shared_ptr<Nonblocking::Mutex> folder_select_mutex_;
  std::shared_ptr<Folder> previous_non_search_folder_;
  // What the copy and move menus were last filled from.
  std::weak_ptr<Account> menus_account_;
  std::vector<std::weak_ptr<Folder>> menus_folders_;
  sigc::connection search_timer_;
  ConversationSet selected_conversations_;
  Halcyra::Connections monitor_handlers_;
  std::shared_ptr<App::Conversation> last_deleted_conversation_;
  std::shared_ptr<Revokable> current_revokable_;
  Halcyra::Connections revokable_handlers_;
  std::string last_save_directory_;
  bool shift_held_ = false;
  sigc::signal<void(const ConversationSet&, const std::shared_ptr<Folder>&)> conversations_selected_;
  sigc::signal<void(const std::string&)> search_text_changed_;
  sigc::signal<void(int)> conversation_count_changed_;
  sigc::signal<void(const std::shared_ptr<Account>&)> account_selected_;
  sigc::signal<void(const std::shared_ptr<Folder>&)> folder_selected_;
  sigc::signal<void(const std::shared_ptr<App::ConversationMonitor>&)> current_conversations_changed_;
};

}  // namespace Mirel
