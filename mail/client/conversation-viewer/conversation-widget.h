#pragma once
// A message card: one row of the viewer's deck, showing one e-mail. Collapsed it is a one-line summary;
// expanded it shows the header fields, the body in a web view of its own, the remote-images bar and the
// attachment tiles. The card changes no mail: every request about the message leaves it as a signal.
//
// The body is untrusted: its document runs no scripts, and the view's gate lets through only data: URIs
// and the addresses the card itself prefixed with a random word drawn per card. The document's own
// policy holds it to that where the gate is missing.
#include <giomm/settings.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/stack.h>

#include <coroutine>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/components/stylish-web-view.h"
#include "mail/client/util/util-date.h"
#include "mail/engine/api/attachment.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"
#include "platform/webkit-dom/web-dom.h"

class ReadyWebView;

namespace Mirel {
class Contact;
namespace Memory {
class Buffer;
}
}  // namespace Mirel

// Where a deck placed its last body view, for the cards it has not placed yet: their bodies are laid
// out at the width they will have before the deck places them.
struct DeckPlacement {
  GtkScrolledWindow* scroller = nullptr;  // the deck's, while it is there
  // How much narrower than the scrolled window's content the last view was placed; below 0: none yet.
  int view_inset = -1;
};

// What every card of one viewer shares.
struct ConversationCardContext {
  // The program's settings ("show-images"); none reads as every key off.
  Glib::RefPtr<Gio::Settings> settings;
  // The desktop's fonts for the body views; none keeps the engine's.
  GSettings* desktop_interface = nullptr;
  Date::ClockFormat clock_format = Date::ClockFormat::TWENTY_FOUR_HOURS;
  // The avatar service; empty (the default) asks none.
  std::string avatar_host;
  // A view whose web process the cards share; none gives each its own.
  WebKitWebView* related_view = nullptr;
  // Shows a failure to the user (primary and secondary text); none logs it.
  std::function<void(const std::string&, const std::string&)> show_error;
  // The body's context menu offers the web engine's inspector (the program's "inspector" option).
  bool inspector = false;
  // The card makes its web view and loads its body only when start_body() is called or it is
  // expanded, so that a long conversation's open cards are not queued behind its collapsed ones.
  bool defer_body = false;
  // A body view made ahead, which the first card to open takes; none makes every card its own.
  ReadyWebView* ready_view = nullptr;
  // The deck the card goes into, shared by its cards; none: a card's body waits for its place.
  std::shared_ptr<DeckPlacement> deck;
};

class ConversationWidget : public Gtk::ListBoxRow {
 public:
  // One image the inline-part replacement produced, kept for the card's life.
  struct ReplacedImage {
    std::string id;
    std::string filename;
    std::shared_ptr<const Mirel::Memory::Buffer> bytes;
  };
  using AttachmentList = std::vector<std::shared_ptr<Mirel::Attachment>>;

  // `current_folder` may be null; `in_current_folder` says whether the e-mail lies in it.
  ConversationWidget(std::shared_ptr<Mirel::Email> email, std::shared_ptr<Mirel::Folder> current_folder,
                     bool in_current_folder, ConversationCardContext context);
  ~ConversationWidget() override;

  const std::shared_ptr<Mirel::Email>& get_email() const { return email_; }
  // The body's view and its document exist once the body started (start_body()).
  WebKitWebView* get_webview() const { return view_ ? WEBKIT_WEB_VIEW(view_) : nullptr; }
  WebKitDom::Document& get_document() { return *document_; }
  // The body's zoom, kept for a view made later.
  double get_zoom_level() const { return zoom_level_; }
  void set_zoom_level(double level);

  bool get_collapsable() const { return collapsable_; }
  void set_collapsable(bool collapsable);
  bool get_collapsed() const { return collapsed_; }
  // Collapses or expands when the state differs; notifies either way.
  void set_collapsed(bool collapsed);
  bool get_forced_unread() const { return forced_unread_; }
  void set_forced_unread(bool forced_unread) { forced_unread_ = forced_unread; }

  // Lets every remote picture of the body load and hides the bar (none when the gate is missing).
  void show_images_email();
  // Stores for the sender that remote pictures always load, and shows them.
  void show_images_from();
  // The HTML of one inline part, or none; given to the message's body conversion.
  std::optional<std::string> inline_image_replacer(
      const std::string& filename, const std::shared_ptr<Mirel::Mime::ContentType>& content_type,
      const std::shared_ptr<Mirel::Mime::ContentDisposition>& disposition,
      const std::optional<std::string>& content_id,
      const std::shared_ptr<const Mirel::Memory::Buffer>& content);
  static bool is_content_type_supported_inline(const Mirel::Mime::ContentType& content_type);
  // Marks every term in the body without regard to case (none removes the marks), now or once the body
  // is there.
  void set_search_terms(std::vector<std::string> terms);
  // The e-mail's attachments that are not shown in the body.
  int displayed_attachments() const;

  // What the card shows, for the viewer and tests. The parts a collapsed card does not show are made
  // when first needed: on first expansion, first drawing, or a call here.
  Gtk::Label& get_name_label() { return name_label_; }
  Gtk::Label& get_address_label() { return address_label_; }
  Gtk::Label& get_date_label() { return date_label_; }
  Gtk::Label& get_preview_label() { return preview_label_; }
  Gtk::Grid& get_header_fields() { return header_fields(); }
  Gtk::EventBox& get_header_box() { return header_box_; }
  Gtk::Stack& get_header_stack() { return header_stack_; }
  Gtk::InfoBar& get_remote_images_bar() { return remote_images_bar().bar; }
  Gtk::Button& get_star_button() { return buttons().star; }
  Gtk::Button& get_edit_draft_button() { return buttons().edit_draft; }
  Gtk::Image& get_attachment_indicator() { return buttons().attachment_indicator; }
  Gtk::MenuButton& get_menu_button() { return buttons().menu_button; }
  Gtk::Menu& get_menu() { return buttons().menu; }
  Gtk::MenuItem* get_mark_item() { return buttons().mark_item; }
  Gtk::FlowBox& get_attachments_box() { return body().attachments; }
  // Whether the header's buttons are made yet; making them ahead of the card's first drawing.
  bool get_buttons_made() const { return bool(buttons_); }
  void make_buttons() { buttons(); }
  bool get_body_loaded() const { return body_loaded_; }
  // The body is loaded and drawn at its measured height, with no new measure under way.
  bool get_body_settled() const { return body_loaded_ && heights_in_flight_ == 0; }
  bool get_body_started() const { return body_started_; }
  // Starts loading the body, once; later calls do nothing.
  void start_body();
  const std::string& get_allow_prefix() const { return allow_prefix_; }
  // Nothing answered for the web-process gate: remote content stays off for good.
  bool get_gate_missing() const { return gate_missing_; }
  const std::set<std::string>& get_inlined_content_ids() const { return inlined_content_ids_; }
  // The temporary file of the last "View Source", deleted with the card; empty before one.
  const std::string& get_source_file() const { return source_file_; }
  void view_source();

  sigc::signal<void(const std::shared_ptr<Mirel::Attachment>&)>& signal_open_attachment() {
    return open_attachment_;
  }
  sigc::signal<void(const AttachmentList&)>& signal_save_attachments() { return save_attachments_; }
  sigc::signal<void(const std::string&, const std::string&)>& signal_hovering_over_link() {
    return hovering_;
  }
  sigc::signal<void(const std::string&)>& signal_link_selected() { return link_selected_; }
  sigc::signal<void(bool)>& signal_mark_read() { return mark_read_; }
  sigc::signal<void(bool)>& signal_star() { return star_; }
  sigc::signal<void()>& signal_mark_load_remote_images() { return mark_load_remote_images_; }
  sigc::signal<void()>& signal_edit_draft() { return edit_draft_; }
  sigc::signal<void()>& signal_reply() { return reply_; }
  sigc::signal<void()>& signal_reply_all() { return reply_all_; }
  sigc::signal<void()>& signal_forward() { return forward_; }
  sigc::signal<void()>& signal_disable_display_last_email() { return disable_display_last_email_; }
  sigc::signal<void()>& signal_collapsed_changed() { return collapsed_changed_; }
  // The body's document is filled (or stays empty for good).
  sigc::signal<void()>& signal_body_loaded() { return body_loaded_signal_; }
  // get_body_settled() became true.
  sigc::signal<void()>& signal_body_settled() { return body_settled_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;

 private:
  // Work that outlives a call: it stops at its next step once the card is gone.
  struct Alive {
    ConversationWidget* card;
  };

  // The header's buttons and menu, the body's frame, the remote-images bar and the expanded header,
  // each made on first use.
  struct Buttons {
    Gtk::Button edit_draft;
    Gtk::Image attachment_indicator;
    Gtk::Button star;
    Gtk::MenuButton menu_button;
    Gtk::Menu menu;
    Gtk::MenuItem* mark_item = nullptr;
  };
  struct Body {
    Gtk::Revealer revealer;
    Gtk::Grid box;
    Gtk::Separator separator;
    Gtk::Grid grid;  // the remote-images bar, then the web view
    Gtk::FlowBox attachments;
  };
  struct RemoteImagesBar {
    Gtk::InfoBar bar;
    Gtk::Label label;
  };
  Buttons& buttons();
  Body& body();
  RemoteImagesBar& remote_images_bar();
  Gtk::Grid& header_fields();

  void make_view();
  // Makes `view` (a reference the card takes) the body's.
  void attach_view(StylishWebView* view);
  void build_summary();
  void build_header_fields();
  void insert_header_address(const std::string& title, const Mirel::Email::AddressList& addresses, int row);
  void build_menu(Buttons& buttons);
  void build_attachments(Gtk::FlowBox& box);
  void load_avatar();
  void toggle_view();
  void update_flags();
  void on_star_clicked();
  void on_mark_item();
  void on_print();
  void show_error(const std::string& primary, const std::string& secondary);
  bool on_header_press(GdkEventButton* event);
  bool on_header_key(GdkEventKey* event);
  bool on_address_press(GdkEventButton* event, Gtk::Label* label);
  void on_show_images_setting();
  void load_blank();
  static Halcyra::Task<void> open_when_gated_async(std::shared_ptr<Alive> alive);
  void open_message();
  static Halcyra::Task<void> open_message_async(std::shared_ptr<Alive> alive, std::string body);
  static Halcyra::Task<void> show_images_async(std::shared_ptr<Alive> alive);
  bool should_show_images() const;
  std::shared_ptr<Mirel::Contact> find_contact() const;
  // A document's height at the page width it was laid out at.
  struct Measure {
    int width = 0;
    int height = 0;
  };
  // Resumes once the view has a width, or at once if it has one or is not on the screen.
  struct FirstAllocation {
    ConversationWidget* card;
    bool await_ready() const {
      return card->view_width() > 1 || !gtk_widget_get_mapped(GTK_WIDGET(card->view_));
    }
    void await_suspend(std::coroutine_handle<> waiter) { card->allocation_waiter_ = waiter; }
    void await_resume() const noexcept {}
  };
  GVariant* inline_pictures(const std::string& list, int width, std::vector<std::string>& cids) const;
  // The scrolled window of the deck the card is in or goes into, if there is one.
  GtkScrolledWindow* deck_scroller() const;
  bool deck_bar_shown() const;
  // The deck's scroll bar's width where it shows none yet and one would narrow the cards; else 0.
  int scroll_bar_to_come() const;
  // The width of the deck's scroll bar where one narrows the cards when it shows; else 0.
  int deck_bar_width() const;
  // Notes for the deck's next cards where it placed this card's view, `view_width` wide.
  void note_view_inset(int view_width) const;
  bool deck_overflows(int height) const;
  // The width the view has once a document of `height` is in it: before the view is placed, as the
  // deck placed the last one (0 while that is unknown).
  int width_for(int height) const;
  // `shown`: the height measured as the body went in, if it was.
  void set_body_loaded(std::optional<Measure> shown = std::nullopt);
  // The view's width once realized, else 0.
  int view_width() const;
  // The view asks for its document's height, once the pictures have come or failed.
  void update_height();
  void check_height();
  static Halcyra::Task<void> update_height_async(std::shared_ptr<Alive> alive, bool as_held);
  // A document `height` tall that reaches past the deck's page is painted first as far as a page.
  void paint_first_page(int height);
  void place_first_page(std::string_view html, int width);
  // The height of the deck's page; 0 without a deck.
  int deck_page() const;
  static Halcyra::Task<void> lift_height_limit_async(std::shared_ptr<Alive> alive, int limit);
  // Lays out and draws the window this card is in at once, outside its frame clock's turn.
  void draw_window_now();
  static Halcyra::Task<void> mark_search_terms_async(std::shared_ptr<Alive> alive, unsigned generation);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint modifiers, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::shared_ptr<Mirel::Email> email_;
  std::shared_ptr<Mirel::Folder> current_folder_;
  ConversationCardContext context_;
  StylishWebView* view_ = nullptr;
  std::unique_ptr<WebKitDom::Document> document_;
  std::shared_ptr<Alive> alive_;
  bool collapsable_ = true;
  bool collapsed_ = true;
  bool forced_unread_ = false;
  bool body_loaded_ = false;
  bool body_started_ = false;
  bool blank_loaded_ = false;
  bool remote_images_ = false;
  bool images_shown_ = false;
  // The document's policy lets remote pictures in (the user allowed them before or since it loaded).
  bool images_document_ = false;
  // Our web-process gate took the allow prefix; or nothing answered, and remote content stays off.
  bool gate_answered_ = false;
  bool gate_missing_ = false;
  bool waiting_for_body_ = false;
  unsigned document_generation_ = 0;
  bool pointer_released_ = false;  // a person let go of a button on the view since the last navigation
  std::string allow_prefix_;
  std::string hovered_uri_;
  std::string source_file_;
  unsigned replaced_counter_ = 0;
  int measured_width_ = 0;
  double zoom_level_ = 1.0;
  unsigned height_generation_ = 0;
  unsigned heights_in_flight_ = 0;
  bool height_deferred_ = false;  // counted in flight until the view's first allocation measures it
  // The page is laid out at measured_width_ whatever the view's width; the allocation at that width
  // checks its height once.
  bool held_ = false;
  bool check_at_allocation_ = false;
  bool first_page_placed_ = false;  // the view was placed a page tall before its body, and stays so
  std::coroutine_handle<> allocation_waiter_;
  std::vector<std::string> search_terms_;
  unsigned search_generation_ = 0;
  std::set<std::string> inlined_content_ids_;
  std::map<std::string, std::string> content_id_to_replaced_;
  std::map<std::string, ReplacedImage> replaced_images_;

  Gtk::Grid card_grid_;
  Gtk::EventBox header_box_;
  Gtk::Grid header_grid_;
  Gtk::Image avatar_;
  Gtk::Stack header_stack_;
  Gtk::Grid summary_;
  Gtk::Label name_label_, address_label_, date_label_, preview_label_;
  // Declared after their containers, so they go first.
  std::unique_ptr<Gtk::Grid> header_fields_;
  std::unique_ptr<Buttons> buttons_;
  std::unique_ptr<Body> body_;
  std::unique_ptr<RemoteImagesBar> remote_images_bar_;
  bool in_current_folder_ = false;
  sigc::connection buttons_idle_;
  std::unique_ptr<Gtk::Menu> address_menu_;
  std::unique_ptr<Gtk::Menu> context_menu_;
  sigc::connection collapse_timeout_;
  Halcyra::Connections connections_;

  sigc::signal<void(const std::shared_ptr<Mirel::Attachment>&)> open_attachment_;
  sigc::signal<void(const AttachmentList&)> save_attachments_;
  sigc::signal<void(const std::string&, const std::string&)> hovering_;
  sigc::signal<void(const std::string&)> link_selected_;
  sigc::signal<void(bool)> mark_read_, star_;
  sigc::signal<void()> mark_load_remote_images_, edit_draft_, reply_, reply_all_, forward_,
      disable_display_last_email_, collapsed_changed_, body_loaded_signal_, body_settled_;
};
