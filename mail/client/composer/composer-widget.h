#pragma once
// The editor of one outgoing message: sender, recipients, subject and a rich-text or plain-text body
// edited in a web view, in one of four display states. Its container (an inline card or a window) is
// its parent widget, reached through the container interface.
#include <gio/gio.h>
#include <giomm/settings.h>
#include <gtkmm/builder.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/radiomenuitem.h>
#include <gtkmm/checkmenuitem.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/composer/composer-container.h"
#include "mail/client/composer/contact-list-store.h"
#include "mail/client/composer/email-entry.h"
#include "mail/client/composer/web-view-edit-fixer.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/composed-email.h"
#include "platform/webkit-dom/web-dom.h"

struct _StylishWebView;

class ComposerWidget : public Gtk::EventBox {
 public:
  enum class ComposeType { NEW_MESSAGE = 0, REPLY = 1, REPLY_ALL = 2, FORWARD = 3 };
  enum class ComposerState { DETACHED = 0, NEW = 1, INLINE = 2, INLINE_COMPACT = 3 };
  enum class CloseStatus { DO_CLOSE = 0, PENDING_CLOSE = 1 };

  // `settings` is the client's "org.halcyra.mail"; `desktop_interface` the desktop's fonts, or none.
  ComposerWidget(std::shared_ptr<Mirel::Account> account, ComposeType compose_type,
                 Glib::RefPtr<Gio::Settings> settings, GSettings* desktop_interface = nullptr);
  ~ComposerWidget() override;

  const std::shared_ptr<Mirel::Account>& get_account() const { return account_; }
  ComposeType get_compose_type() const { return compose_type_; }
  ComposerState get_state() const { return state_; }
  void set_state(ComposerState state);

  std::string get_to() const { return to_entry_.get_text().raw(); }
  void set_to(const std::string& text) { to_entry_.set_text(text); }
  std::string get_cc() const { return cc_entry_.get_text().raw(); }
  void set_cc(const std::string& text) { cc_entry_.set_text(text); }
  std::string get_bcc() const { return bcc_entry_.get_text().raw(); }
  void set_bcc(const std::string& text) { bcc_entry_.set_text(text); }
  std::string get_reply_to() const { return reply_to_entry_.get_text().raw(); }
  void set_reply_to(const std::string& text) { reply_to_entry_.set_text(text); }
  std::string get_subject() const;
  void set_subject(const std::string& text);
  const std::shared_ptr<Mirel::RFC822::MailboxAddresses>& get_from() const { return from_; }
  void set_from(std::shared_ptr<Mirel::RFC822::MailboxAddresses> from) { from_ = std::move(from); }

  const std::string& get_window_title() const { return window_title_; }
  void set_window_title(std::string title);
  bool get_compose_as_html() const;
  void set_compose_as_html(bool value);
  bool get_show_extended() const;
  void set_show_extended(bool value);
  const std::optional<std::string>& get_draft_save_text() const { return draft_save_text_; }
  bool get_can_delete_quote() const { return can_delete_quote_; }
  const std::optional<std::string>& get_toolbar_text() const { return toolbar_text_; }
  void set_toolbar_text(std::optional<std::string> text);
  bool get_blank() const;
  // Whether the recipients allow sending; "send" is sensitive exactly then.
  bool get_send_enabled() const { return send_enabled_; }

  // The inner HTML of the editable body.
  Halcyra::Task<std::string> get_html();
  // Writing the message reloads the editor document with `html` as its body.
  void set_message(const std::string& html);
  // The message as it would be sent: the plain part always, the HTML part in rich-text mode.
  Halcyra::Task<std::shared_ptr<Mirel::ComposedEmail>> get_composed_email(Glib::DateTime date);

  // The focus goes to the first thing still to be filled in.
  void set_focus();
  ComposerContainer* get_container();

  GtkAction* get_action(const char* name) const;
  GtkUIManager* get_ui_manager() const { return ui_manager_; }
  GtkWidget* get_editor() const { return GTK_WIDGET(editor_); }
  WebKitDom::Document& get_document() { return *document_; }
  Gtk::Menu& get_options_menu() { return options_menu_; }
  EmailEntry& get_to_entry() { return to_entry_; }
  EmailEntry& get_cc_entry() { return cc_entry_; }
  EmailEntry& get_bcc_entry() { return bcc_entry_; }
  EmailEntry& get_reply_to_entry() { return reply_to_entry_; }
  Gtk::Entry& get_subject_entry() { return *subject_entry_; }
  // Once the editor document has loaded and been set up (cursor, mode, links).
  bool is_editor_ready() const { return editor_ready_; }

  sigc::signal<void()>& signal_state_changed() { return state_changed_; }
  sigc::signal<void()>& signal_window_title_changed() { return window_title_changed_; }
  sigc::signal<void()>& signal_send_enabled_changed() { return send_enabled_changed_; }
  sigc::signal<void()>& signal_toolbar_text_changed() { return toolbar_text_changed_; }
  sigc::signal<void()>& signal_editor_ready() { return editor_ready_signal_; }

  std::string references;

 protected:
  // Showing everything leaves hidden what the state and the extended-fields rule hide.
  void show_all_vfunc() override;

 private:
  template <class T>
  T* widget(const char* id) const;
  void set_up_completions();
  void update_toolbar_text();
  void check_send();
  void apply_state();
  void apply_extended_fields();
  void connect_actions();
  void set_draft_save_text(std::optional<std::string> text);
  void set_can_delete_quote(bool value);

  // The editor document and its formatting.
  void create_editor(GSettings* desktop_interface);
  void load_editor_document();
  void on_load_finished();
  Halcyra::Task<void> finish_loading(std::shared_ptr<bool> alive);
  void run_command(const char* command, const char* value = nullptr);
  void on_action(const char* command);
  void on_formatting_action(const char* command);
  void on_indent();
  void on_remove_format();
  void on_select_color();
  Halcyra::Task<void> select_color(std::shared_ptr<bool> alive);
  Halcyra::Task<void> link_dialog(std::shared_ptr<bool> alive, std::string link);
  void on_compose_as_html();
  Halcyra::Task<void> apply_mode(std::shared_ptr<bool> alive, bool html);
  void build_options_menu(bool html);
  void toggle_toolbar_buttons(bool visible);
  void update_actions();
  Halcyra::Task<void> sync_fonts(std::shared_ptr<bool> alive);
  void on_font(const char* command, const char* value);
  void on_hovering_over_link(WebKitHitTestResult* hit);
  bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  std::shared_ptr<Mirel::Account> account_;
  ComposeType compose_type_;
  ComposerState state_ = ComposerState::DETACHED;
  Glib::RefPtr<Gio::Settings> settings_;
  std::shared_ptr<Mirel::RFC822::MailboxAddresses> from_;
  std::string window_title_;
  std::optional<std::string> draft_save_text_;
  std::optional<std::string> toolbar_text_;
  bool can_delete_quote_ = false;
  bool send_enabled_ = false;
  bool syncing_actions_ = false;
  bool editor_ready_ = false;
  std::string initial_body_;
  std::optional<std::string> hovered_link_;

  Glib::RefPtr<Gtk::Builder> builder_;
  GtkActionGroup* actions_ = nullptr;  // the builder's
  GtkUIManager* ui_manager_ = nullptr;
  Gtk::Entry* subject_entry_ = nullptr;
  EmailEntry to_entry_{this};
  EmailEntry cc_entry_{this};
  EmailEntry bcc_entry_{this};
  EmailEntry reply_to_entry_{this};
  Glib::RefPtr<ContactListStore> contact_list_store_;
  Gtk::Label overlay_label_;
  Gtk::Menu options_menu_;
  Gtk::RadioMenuItem::Group family_group_, size_group_;
  Gtk::RadioMenuItem font_sans_item_, font_serif_item_, font_monospace_item_;
  Gtk::RadioMenuItem font_small_item_, font_medium_item_, font_large_item_;
  Gtk::MenuItem color_item_;
  Gtk::CheckMenuItem rich_text_item_, rich_text_plain_item_, extended_item_;

  _StylishWebView* editor_ = nullptr;
  std::unique_ptr<WebKitDom::Document> document_;
  std::unique_ptr<WebViewEditFixer> edit_fixer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  sigc::signal<void()> state_changed_, window_title_changed_, send_enabled_changed_, toolbar_text_changed_,
      editor_ready_signal_;
  Halcyra::Connections connections_;
};
