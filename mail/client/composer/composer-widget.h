#pragma once
// The editor of one outgoing message: sender, recipients, subject and a rich-text or plain-text body
// edited in a web view, in one of four display states. Its container (an inline card or a window) is
// its parent widget, reached through the container interface.
#include <gdkmm/dragcontext.h>
#include <gio/gio.h>
#include <giomm/settings.h>
#include <gtkmm/builder.h>
#include <gtkmm/editable.h>
#include <gtkmm/entry.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/radiomenuitem.h>
#include <gtkmm/checkmenuitem.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <giomm/file.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/composer/composer-container.h"
#include "mail/client/composer/contact-list-store.h"
#include "mail/client/composer/email-entry.h"
#include "mail/client/composer/web-view-edit-fixer.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "platform/webkit-dom/web-dom.h"

struct _StylishWebView;
class ComposerHeaderbar;
class ComposerToolbar;

namespace Mirel {
class Attachment;
class Email;
class EmailFlags;
class EmailIdentifier;
namespace App {
class DraftManager;
}
namespace RFC822 {
class MessageID;
}
}  // namespace Mirel

// What a reply, forward or reopened draft starts from: the e-mail, the text the user had selected in
// it (none: the whole e-mail), and whether it is a draft being edited again.
struct ComposerReferred {
  std::shared_ptr<Mirel::Email> email;
  std::optional<std::string> quote;
  bool is_draft = false;
};

class ComposerWidget : public Gtk::EventBox {
 public:
  enum class ComposeType { NEW_MESSAGE = 0, REPLY = 1, REPLY_ALL = 2, FORWARD = 3 };
  enum class ComposerState { DETACHED = 0, NEW = 1, INLINE = 2, INLINE_COMPACT = 3 };
  enum class CloseStatus { DO_CLOSE = 0, PENDING_CLOSE = 1 };

  using Referred = ComposerReferred;
  using FileSet = std::unordered_set<Glib::RefPtr<Gio::File>, Mirel::Files::NullableHash, Mirel::Files::NullableEqual>;

  // `settings` is the client's "org.halcyra.mail"; `desktop_interface` the desktop's fonts, or none.
  ComposerWidget(std::shared_ptr<Mirel::Account> account, ComposeType compose_type,
                 Glib::RefPtr<Gio::Settings> settings, GSettings* desktop_interface = nullptr,
                 Referred referred = {});
  // A new message filled from a "mailto:" link, managed by its future container.
  static ComposerWidget* create_from_mailto(std::shared_ptr<Mirel::Account> account, const std::string& mailto,
                                            Glib::RefPtr<Gio::Settings> settings,
                                            GSettings* desktop_interface = nullptr);
  ~ComposerWidget() override;

  // Where an inline composer goes when it must move into the conversation viewer; set by whoever
  // owns the viewer. Without one, the composer stays where it is.
  using PanedHandler = std::function<void(ComposerWidget&)>;
  static void set_paned_handler(PanedHandler handler);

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
  // The message of the current content: dated `date` (now when none); `html_only` for drafts.
  Halcyra::Task<std::shared_ptr<Mirel::ComposedEmail>> get_composed_email(std::optional<Glib::DateTime> date = {},
                                                                         bool html_only = false);

  // Switches an open composer to another kind, or answers a further e-mail in it.
  void change_compose_type(ComposeType type, std::shared_ptr<Mirel::Email> referred = {},
                           std::optional<std::string> quote = {});
  // For a reopened draft: takes in the e-mails it answers, found in the account's local store.
  Halcyra::Task<void> restore_draft_state_async();
  CloseStatus should_close();
  // Attaches `file` when it is a readable, non-empty file not yet attached; `show_errors` says why not.
  Halcyra::Task<bool> add_attachment_async(Glib::RefPtr<Gio::File> file, bool show_errors);
  void remove_attachment(const Glib::RefPtr<Gio::File>& file);
  // A file the user attached or removed: the draft is saved a while later, as after a key.
  void on_attachments_edited();
  // Attaches the local files of a dropped URI list, with error dialogs.
  void attach_uri_list(const std::string& text);
  // The local files of an address list ("text/uri-list"), in its order.
  static std::vector<Glib::RefPtr<Gio::File>> files_of_uri_list(const std::string& text);
  const FileSet& get_attached_files() const { return attached_files_; }
  Gtk::Box* get_attachments_box() const;
  // Detaches the header bar from its parent, or puts it back into the composer's header area.
  void free_header();
  void embed_header();
  ComposerHeaderbar& get_header() { return *header_; }
  ComposerToolbar& get_toolbar() { return *toolbar_; }
  void ensure_paned();
  // Ctrl+Return or Ctrl+Enter on the keypad.
  static bool is_send_key(const GdkEventKey* event);
  // The keys the composer takes before its editor sees them.
  bool on_editor_key_press(GdkEventKey* event);
  // Keeps a key that reached the editor before its document is ready to take it; false once it is.
  bool hold_editor_key(const GdkEvent* event);
  const std::shared_ptr<Mirel::App::DraftManager>& get_draft_manager() const { return draft_manager_; }
  bool get_closing_started() const { return closing_started_; }
  bool is_draft_save_pending() const { return draft_timer_.connected(); }
  const std::shared_ptr<Mirel::RFC822::MailboxAddresses>& get_reply_to_recipients() const { return reply_to_recipients_; }
  const std::shared_ptr<Mirel::RFC822::MailboxAddresses>& get_reply_cc_recipients() const { return reply_cc_recipients_; }

  // A draft is saved this long after the last change (at the test time scale).
  unsigned draft_save_delay_ms = 10000;
  // The Message-IDs this message answers, in the order they were taken in.
  std::vector<std::shared_ptr<Mirel::RFC822::MessageID>> in_reply_to;
  // The e-mails whose recipients and ids have been taken in.
  std::vector<std::shared_ptr<Mirel::EmailIdentifier>> referred_ids;
  bool refers_to(const std::shared_ptr<Mirel::EmailIdentifier>& id) const;
  // `text` without leading and trailing white space.
  static std::string trim(const std::string& text);
  // The attachment-word check on the text examined (the subject, a line break, the unquoted body).
  static bool text_mentions_attachment(const std::string& text);
  std::shared_ptr<Mirel::EmailIdentifier> reopened_draft_id;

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
  sigc::signal<void()>& signal_draft_save_text_changed() { return draft_save_text_changed_; }
  // The composer has sent its message (the account took it) or failed to; the error's text when failed.
  sigc::signal<void(const std::optional<std::string>&)>& signal_send_finished() { return send_finished_; }
  // From the destructor: whoever keeps a list of composers forgets this one.
  sigc::signal<void()>& signal_destroyed() { return destroyed_; }
  // After the composer has built the editor's context menu (still the web view's to show).
  sigc::signal<void()>& signal_context_menu_shown() { return context_menu_shown_; }
  WebKitContextMenu* get_last_context_menu() const { return last_context_menu_; }

  std::string references;

 protected:
  // Showing everything leaves hidden what the state and the extended-fields rule hide.
  void show_all_vfunc() override;
  void on_map() override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  template <class T>
  T* widget(const char* id) const;
  void set_up_completions();
  void update_toolbar_text();
  void check_send();
  void apply_state();
  void apply_extended_fields();
  void connect_actions();
  // Gives the editor the keys held while it was not ready, in the order they came.
  void replay_held_keys();
  void set_draft_save_text(std::optional<std::string> text);
  void set_can_delete_quote(bool value);

  // Set-up of replies, forwards and "mailto:" links, and the From choice.
  void apply_mailto(const std::string& mailto);
  void set_up_referred(const Referred& referred);
  void add_recipients_and_ids(ComposeType type, const Mirel::Email& referred, bool modify_headers = true);
  void set_preferred_from_address(const Mirel::Email& referred, ComposeType type);
  void prepare_body_start(bool signature);
  void update_from_field();
  void on_from_changed();
  std::optional<std::string> read_signature() const;

  // Drafts and closing.
  void open_draft_manager();
  static Halcyra::Task<void> open_draft_manager_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  Halcyra::Task<void> close_draft_manager_async();
  // "draft-save-text" by the draft manager's state.
  void show_draft_state();
  void reset_draft_timer();
  void cancel_draft_timer();
  bool can_save() const;
  std::shared_ptr<Mirel::Nonblocking::Semaphore> save_draft();
  static Halcyra::Task<void> save_draft_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  std::shared_ptr<Mirel::Nonblocking::Semaphore> discard_draft();
  void make_gui_insensitive();
  static Halcyra::Task<void> save_and_exit_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  static Halcyra::Task<void> discard_and_exit_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  void on_close();

  // Sending.
  static Halcyra::Task<void> send_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  Halcyra::Task<bool> should_send();
  Halcyra::Task<bool> email_contains_attachment_keywords();
  void on_send();
  bool sending_checks_ = false;
  WebKitContextMenu* last_context_menu_ = nullptr;  // the web view's, while it is shown
  sigc::signal<void()> context_menu_shown_;

  // Keys, clipboard and the context menu.
  Gtk::Widget* get_focus_widget();
  void clipboard_command(const char* editor_command, void (Gtk::Editable::*entry_command)());
  void on_cut();
  void on_copy();
  void on_paste();
  void on_paste_with_formatting();
  void on_copy_link();
  void paste_plain_text(const std::string& text);
  bool on_context_menu(WebKitContextMenu* menu);
  void on_detach();

  // Attachments.
  void show_attachments();
  void setup_drag_destination();
  // Files dropped onto the message text are attached too, not put in the text as links.
  void setup_editor_drop();
  void show_attachment_overlay(bool shown);
  // Takes the child out of `bin`, left to the builder, which keeps it for its next turn. (gtkmm's
  // Bin::remove() adds a reference of its own to a managed child, which nothing drops.)
  static void take_out_child(Gtk::Bin& bin);
  static Halcyra::Task<void> attach_dropped_async(ComposerWidget* self, std::shared_ptr<bool> alive,
                                                  std::vector<Glib::RefPtr<Gio::File>> files, bool by_user);
  // What the address list a drag carries holds, once looked at.
  enum class DropKind { PENDING, FILES, LINKS };
  DropKind peek_drop(GtkWidget* target, GdkDragContext* context, guint time);
  bool take_peeked(GdkDragContext* context, GtkSelectionData* data);
  void finish_drop(GdkDragContext* context, GtkSelectionData* data, guint time);
  // The addresses of a list, its comments left out.
  static std::vector<std::string> addresses_of_uri_list(const std::string& text);
  // Puts the addresses into the text as links at the editor's point (x, y), or at its end.
  void insert_links(const std::vector<std::string>& addresses, int x, int y);
  static Halcyra::Task<void> attach_dialog_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  static Halcyra::Task<bool> attach_chosen_async(ComposerWidget* self, std::shared_ptr<bool> alive,
                                                 Glib::RefPtr<Gio::File> file);
  static Halcyra::Task<void> add_original_attachments_async(ComposerWidget* self, std::shared_ptr<bool> alive);
  Halcyra::Task<void> attachment_failed(std::string message);

  // The editor document and its formatting.
  void create_editor(GSettings* desktop_interface);
  void load_editor_document();
  void on_load_finished();
  Halcyra::Task<void> finish_loading(std::shared_ptr<bool> alive);
  void run_command(const char* command, const char* value = nullptr);
  // Inserts quoted mail at the cursor, parsed inert first (see finish_loading).
  void insert_quote(const std::string& html);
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
  bool mapped_once_ = false;
  std::string initial_body_;
  std::optional<std::string> hovered_link_;

  // Set-up, drafts, attachments.
  std::string current_quote_;
  std::string reply_subject_, forward_subject_;
  std::shared_ptr<Mirel::RFC822::MailboxAddresses> reply_to_recipients_, reply_cc_recipients_;
  std::shared_ptr<Mirel::RFC822::MailboxAddress> sender_;
  std::optional<std::vector<std::shared_ptr<Mirel::Attachment>>> referred_attachments_;
  FileSet attached_files_;
  // Attachments a forward or reopened e-mail brings along, attached once the composer is shown.
  std::vector<std::shared_ptr<Mirel::Attachment>> attach_on_load_;
  std::unordered_map<Glib::RefPtr<Gio::File>, Gtk::Box*, Mirel::Files::NullableHash, Mirel::Files::NullableEqual>
      attachment_rows_;
  // Each row's tooltip, the file's whole name wrapped within the composer.
  std::unordered_map<Glib::RefPtr<Gio::File>, std::unique_ptr<Gtk::Label>, Mirel::Files::NullableHash,
                     Mirel::Files::NullableEqual>
      attachment_tooltips_;
  bool drop_overlay_shown_ = false;
  // The drag last looked at: what its list holds, and whether it was dropped.
  struct DropPeek {
    Glib::RefPtr<Gdk::DragContext> context;
    DropKind kind = DropKind::PENDING;
    bool dropping = false;
    bool into_text = false;  // dropped onto the editor, at (x, y)
    int x = 0, y = 0;
    bool holds(GdkDragContext* drag) const { return context && context->gobj() == drag; }
  } drop_peek_;
  bool attachments_edited_ = false;  // the user attached or removed a file
  struct FromAddressMap {
    std::shared_ptr<Mirel::Account> account;
    std::shared_ptr<Mirel::RFC822::MailboxAddresses> from;
  };
  std::vector<FromAddressMap> from_list_;
  sigc::connection from_changed_;
  std::shared_ptr<Mirel::App::DraftManager> draft_manager_;
  Halcyra::Connections draft_manager_connections_;
  std::shared_ptr<Mirel::EmailFlags> draft_flags_;
  sigc::connection draft_timer_;
  bool closing_started_ = false;
  ComposerHeaderbar* header_ = nullptr;  // managed; moves from the header area to a window
  ComposerToolbar* toolbar_ = nullptr;   // managed, in the toolbar area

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
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  // Typed into the editor before it was ready: given to it once it is, so no key of a person who
  // types as soon as the composer shows is lost.
  std::vector<std::unique_ptr<GdkEvent, EventFree>> held_keys_;

  sigc::signal<void()> state_changed_, window_title_changed_, send_enabled_changed_, toolbar_text_changed_,
      editor_ready_signal_, draft_save_text_changed_, destroyed_;
  sigc::signal<void(const std::optional<std::string>&)> send_finished_;
  Halcyra::Connections connections_;
};
