#pragma once
// The reading pane: the one selected conversation as a deck of message cards, oldest first, or a
// one-line message when none or several are selected. It fetches the complete e-mails through the
// folder's account, follows the conversation while it is shown, asks for what scrolls into view to be
// marked read, and marks text for its find bar and for search folders. It changes no mail itself:
// every flag change and every reply, attachment or link leaves it by signal.
#include <giomm/cancellable.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/conversation-viewer/conversation-find-bar.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/conversation-viewer/ready-web-view.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/search-query.h"
#include "mail/engine/app/conversation-monitor/conversation.h"
#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/state/machine.h"

namespace Mirel {
class AccountInformation;
class SearchFolder;
}  // namespace Mirel

class ConversationViewer : public Gtk::Stack {
 public:
  using ConversationPtr = std::shared_ptr<Mirel::App::Conversation>;
  using ConversationSet = std::unordered_set<ConversationPtr>;
  using IdList = std::vector<std::shared_ptr<Mirel::EmailIdentifier>>;
  using FlagsPtr = std::shared_ptr<Mirel::EmailFlags>;

  enum class SearchState : unsigned { IDLE = 0, FINDING = 1, IN_SEARCH_FOLDER = 2 };
  enum class SearchEvent : unsigned {
    RESET = 0,
    OPEN_FIND_BAR = 1,
    CLOSE_FIND_BAR = 2,
    ENTER_SEARCH_FOLDER = 3
  };

  // The required fields of every e-mail a card shows: all but the properties.
  static constexpr Mirel::EmailField REQUIRED_FIELDS = Mirel::EmailField(895);

  explicit ConversationViewer(ConversationCardContext context);
  ~ConversationViewer() override;

  // The controller's announcements.
  void on_conversations_selected(const ConversationSet& conversations,
                                 std::shared_ptr<Mirel::Folder> current_folder);
  void on_folder_selected(std::shared_ptr<Mirel::Folder> folder);
  void on_conversation_count_changed(int count);
  // The list shows its first rows, or its folder's first complete listing found none: the web engine
  // may load once that is on screen.
  void on_list_ready();
  // Keeps the last card in view as the deck grows (a reply or forward was opened).
  void on_start_stay_down();

  std::shared_ptr<Mirel::Email> get_last_message() const;
  void show_find_bar();
  void find(bool forward);
  // Asks for the unread cards in view to be marked read.
  void mark_read();
  void zoom_in();
  void zoom_out();
  void zoom_normal();

  const ConversationPtr& get_current_conversation() const { return current_conversation_; }
  Gtk::ListBox& get_conversation_list_box() { return conversation_list_box_; }
  Gtk::ScrolledWindow& get_conversation_scroller() { return conversation_scroller_; }
  ConversationFindBar& get_find_bar() { return *find_bar_; }
  Gtk::Label& get_special_message_label() { return special_message_label_; }
  Gtk::Grid& get_conversation_page() { return conversation_page_; }
  Gtk::Label& get_link_overlay_bar() { return link_overlay_bar_; }
  std::vector<ConversationWidget*> get_cards() const;
  SearchState get_search_state() const { return SearchState(search_machine_->get_state()); }
  // The body view made ahead for the next card to open.
  const ReadyWebView& get_ready_view() const { return *ready_view_; }
  // True while a selection's e-mails are being fetched.
  bool is_loading() const { return loading_; }

  sigc::signal<void(const std::string&)>& signal_link_selected() { return link_selected_; }
  sigc::signal<void(const std::shared_ptr<Mirel::Email>&)>& signal_reply_to_message() {
    return reply_to_message_;
  }
  sigc::signal<void(const std::shared_ptr<Mirel::Email>&)>& signal_reply_all_message() {
    return reply_all_message_;
  }
  sigc::signal<void(const std::shared_ptr<Mirel::Email>&)>& signal_forward_message() {
    return forward_message_;
  }
  sigc::signal<void(const std::shared_ptr<Mirel::Email>&)>& signal_edit_draft() { return edit_draft_; }
  sigc::signal<void(const IdList&, const FlagsPtr&, const FlagsPtr&)>& signal_mark_messages() {
    return mark_messages_;
  }
  sigc::signal<void(const std::shared_ptr<Mirel::Attachment>&)>& signal_open_attachment() {
    return open_attachment_;
  }
  sigc::signal<void(const ConversationWidget::AttachmentList&)>& signal_save_attachments() {
    return save_attachments_;
  }
  sigc::signal<void()>& signal_cleared() { return cleared_; }
  // A selection's load came to its end (done, failed or cancelled), and the search terms were marked.
  sigc::signal<void()>& signal_loaded() { return loaded_; }

 private:
  void preload_engine();
  struct Alive {
    ConversationViewer* viewer;
    // Cancelled as the viewer goes: ends the waits that outlive a single selection's load.
    Glib::RefPtr<Gio::Cancellable> gone = Gio::Cancellable::create();
  };
  class DrawingHold;
  struct SentAscending {
    bool operator()(const std::shared_ptr<Mirel::Email>& a, const std::shared_ptr<Mirel::Email>& b) const {
      return Mirel::Email::compare_sent_date_ascending(*a, *b) < 0;
    }
  };

  void cancel_load();
  // What a fetch for the present selection uses: the store (none without a folder) and the cancellable.
  std::pair<std::shared_ptr<Mirel::App::EmailStore>, Glib::RefPtr<Gio::Cancellable>> current_load() const;
  void clear(std::shared_ptr<Mirel::AccountInformation> info);
  // Destroys the cards a clear took out of the deck.
  void drop_leaving();
  void drop_current_conversation();
  void show_multiple_selected(unsigned count);
  void show_special_message(const std::string& text);
  // A message about the search's results, shown with what the results cover (search_period_notice).
  void show_search_message(const std::string& text);
  void on_downloading_changed();
  // What a search's results say when the account keeps only recent mail, or has not all of it in yet;
  // empty otherwise.
  std::string search_period_notice() const;
  // `text` and then that notice, if any.
  std::string with_search_notice(const std::string& text) const;
  // The notice above a search's results, shown while the search folder holds only a period of the mail.
  void update_search_notice();
  void hide_special_message();
  // A card made hidden is shown by the caller. An unread card opens, and so does one asked to.
  void add_message(const std::shared_ptr<Mirel::Email>& email, bool in_current_folder, bool shown = true,
                   bool expand = false);
  // The view whose web process every card shares, made and started once.
  void make_anchor_view();
  void start_web_process();
  // Starts the collapsed cards' bodies once every open card has its own.
  void load_bodies_in_turn();
  // One collapsed card's body, while an open card's measure is not waited for: true while some are left.
  bool load_collapsed_body();
  void remove_message(const std::shared_ptr<Mirel::Email>& email);
  void update_flags(const std::shared_ptr<Mirel::Email>& email);
  void allow_collapsing(bool allow);
  void unhide_last_email();
  void on_hovering_over_link(const std::string& link);
  void display_last_email();
  void attach_stay_down();
  void attach_mark_read();
  void mark_flag(ConversationWidget& card, const Mirel::NamedFlag& flag, bool add);
  void issue(SearchEvent event);
  // `hold`, when given, keeps the window from drawing until the cards are in.
  static Halcyra::Task<void> select_conversation_async(std::shared_ptr<Alive> alive,
                                                       ConversationPtr conversation,
                                                       std::shared_ptr<Mirel::Folder> folder,
                                                       std::unique_ptr<DrawingHold> hold);
  static Halcyra::Task<void> appended_async(std::shared_ptr<Alive> alive, ConversationPtr conversation,
                                            std::shared_ptr<Mirel::Email> email);
  static Halcyra::Task<void> highlight_search_terms(std::shared_ptr<Alive> alive);
  // The engine, then the web process and a ready view, each on idles of their own.
  static Halcyra::Task<void> warm_up_async(std::shared_ptr<Alive> alive);

  // Search machine transitions.
  unsigned on_reset();
  unsigned on_open_find_bar();
  unsigned on_close_find_bar();
  unsigned on_enter_search_folder();

  ConversationCardContext context_;
  StylishWebView* anchor_view_ = nullptr;  // holds the cards' shared web process; never shown
  std::unique_ptr<ReadyWebView> ready_view_ = std::make_unique<ReadyWebView>();
  std::shared_ptr<Alive> alive_;
  std::shared_ptr<int> drawing_holds_ = std::make_shared<int>(0);  // selections holding the window
  ConversationPtr current_conversation_;
  std::set<std::shared_ptr<Mirel::Email>, SentAscending> messages_;
  Gtk::Grid conversation_page_;
  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow conversation_scroller_;
  Gtk::ListBox conversation_list_box_;
  Gtk::Label special_message_label_;
  Gtk::Label search_notice_label_;
  Gtk::Label link_overlay_bar_;
  std::unique_ptr<ConversationFindBar> find_bar_;
  std::shared_ptr<Mirel::Folder> current_folder_;
  std::shared_ptr<Mirel::SearchFolder> search_folder_;
  std::shared_ptr<Mirel::App::EmailStore> email_store_;
  std::shared_ptr<Mirel::AccountInformation> account_information_;
  Glib::RefPtr<Gio::Cancellable> load_cancellable_ = Gio::Cancellable::create();
  std::shared_ptr<Mirel::State::Machine> search_machine_;
  bool stay_down_ = true;
  bool loading_ = false;
  sigc::connection mark_read_connection_, stay_down_connection_, search_query_connection_, web_process_idle_,
      web_process_frame_;
  bool list_filled_ = false;  // on_list_ready() was called
  Halcyra::Connections conversation_connections_;
  Halcyra::Connections body_order_;
  Halcyra::Connections connections_;
  Halcyra::Connections search_account_connections_;  // the searched account's download
  std::string search_message_;  // the search message shown, without its notice
  // The last conversation's cards, out of the deck, destroyed once the next frame is drawn.
  std::vector<GtkWidget*> leaving_;
  sigc::connection leaving_frame_, leaving_idle_;

  sigc::signal<void(const std::string&)> link_selected_;
  sigc::signal<void(const std::shared_ptr<Mirel::Email>&)> reply_to_message_, reply_all_message_,
      forward_message_, edit_draft_;
  sigc::signal<void(const IdList&, const FlagsPtr&, const FlagsPtr&)> mark_messages_;
  sigc::signal<void(const std::shared_ptr<Mirel::Attachment>&)> open_attachment_;
  sigc::signal<void(const ConversationWidget::AttachmentList&)> save_attachments_;
  sigc::signal<void()> cleared_, loaded_;
};
