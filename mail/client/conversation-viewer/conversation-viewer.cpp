#include "mail/client/conversation-viewer/conversation-viewer.h"

#include <glib/gi18n-lib.h>
#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/client/conversation-viewer/deck-viewport.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/search-folder.h"
#include "mail/engine/util/util-string.h"
#include "platform/webkit-dom/engine/web-engine.h"

namespace {

constexpr const char* STYLE = R"css(
.deck { background-color: shade (shade (#FFF, 0.96), 0.92); }
.card { background-color: #fff; border: none;
        box-shadow: 0 0 0 1px alpha (#000, 0.05), 0 3px 3px alpha (#000, 0.22);
        transition: all 150ms ease-in-out; }
.card.collapsed { background-color: #f5f5f5; box-shadow: 0 0 0 1px alpha (#000, 0.05), 0 1px 2px alpha (#000, 0.22); }
)css";

}  // namespace

// The frame a new selection brings would otherwise come while the store reads the conversation: its
// answer, and the message's layout in the web process after it, would wait for that whole frame. Held
// back a little, the frame draws the selected row and the new cards together. At most `limit_ms`, for
// a store that is slow to answer. The window's frame clock stops, not only its drawing: a frame drawn
// empty would still count, and the one after it wait out the whole frame interval.
class ConversationViewer::DrawingHold {
 public:
  DrawingHold(GdkWindow* window, guint limit_ms, std::shared_ptr<int> count)
      : window_(GDK_WINDOW(g_object_ref(window))), count_(std::move(count)) {
    ++*count_;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_freeze_toplevel_updates_libgtk_only(window_);
    G_GNUC_END_IGNORE_DEPRECATIONS
    timeout_ = g_timeout_add(Halcyra::scaled_ms(limit_ms), +[](gpointer self) {
      static_cast<DrawingHold*>(self)->timeout_ = 0;
      static_cast<DrawingHold*>(self)->release();
      return G_SOURCE_REMOVE;
    }, this);
  }
  DrawingHold(const DrawingHold&) = delete;
  DrawingHold& operator=(const DrawingHold&) = delete;
  ~DrawingHold() {
    release();
    g_object_unref(window_);
  }
  void release() {
    if (timeout_) g_source_remove(std::exchange(timeout_, 0));
    if (!std::exchange(held_, false)) return;
    --*count_;
    // A window destroyed meanwhile has no clock left to thaw.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gdk_window_is_destroyed(window_)) gdk_window_thaw_toplevel_updates_libgtk_only(window_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  GdkWindow* window_;
  std::shared_ptr<int> count_;
  guint timeout_ = 0;
  bool held_ = true;
};

ConversationViewer::ConversationViewer(ConversationCardContext context)
    : context_(std::move(context)), alive_(std::make_shared<Alive>(Alive{this})) {
  context_.defer_body = true;
  context_.ready_view = ready_view_.get();
  context_.deck = std::make_shared<DeckPlacement>();
  context_.deck->scroller = conversation_scroller_.gobj();

  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  conversation_page_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  conversation_page_.set_hexpand(true);
  conversation_page_.set_vexpand(true);
  conversation_scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  conversation_scroller_.set_hexpand(true);
  conversation_scroller_.set_vexpand(true);
  conversation_list_box_.set_hexpand(true);
  conversation_list_box_.set_vexpand(true);
  conversation_list_box_.get_style_context()->add_class("deck");
  conversation_list_box_.set_selection_mode(Gtk::SELECTION_NONE);
  conversation_list_box_.set_sort_func([](Gtk::ListBoxRow* a, Gtk::ListBoxRow* b) {
    auto* x = dynamic_cast<ConversationWidget*>(a);
    auto* y = dynamic_cast<ConversationWidget*>(b);
    if (!x || !y) return 0;
    return Mirel::Email::compare_sent_date_ascending(*x->get_email(), *y->get_email());
  });
  conversation_list_box_.set_header_func(
      [](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) { row->set_margin_top(before ? 0 : 12); });
  // The deck never acts on a click: no row activation, selection or focus.
  conversation_list_box_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  DeckViewport::add_to(conversation_scroller_.gobj(), GTK_WIDGET(conversation_list_box_.gobj()));
  overlay_.add(conversation_scroller_);
  link_overlay_bar_.set_halign(Gtk::ALIGN_START);
  link_overlay_bar_.set_valign(Gtk::ALIGN_END);
  link_overlay_bar_.get_style_context()->add_class("app-notification");
  link_overlay_bar_.set_no_show_all(true);
  link_overlay_bar_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  overlay_.add_overlay(link_overlay_bar_);
  find_bar_ = std::make_unique<ConversationFindBar>(conversation_list_box_);
  search_notice_label_.set_no_show_all(true);
  search_notice_label_.set_line_wrap(true);
  search_notice_label_.set_xalign(0);
  search_notice_label_.set_hexpand(true);
  search_notice_label_.set_margin_start(12);
  search_notice_label_.set_margin_end(12);
  search_notice_label_.set_margin_top(6);
  search_notice_label_.get_style_context()->add_class("dim-label");
  conversation_page_.add(search_notice_label_);
  conversation_page_.add(*find_bar_);
  conversation_page_.add(overlay_);
  special_message_label_.get_style_context()->add_class("h2");
  special_message_label_.set_hexpand(true);
  special_message_label_.set_vexpand(true);
  special_message_label_.set_halign(Gtk::ALIGN_CENTER);
  special_message_label_.set_valign(Gtk::ALIGN_CENTER);
  add(conversation_page_);
  add(special_message_label_);
  set_visible_child(conversation_page_);

  auto css = Gtk::CssProvider::create();
  try {
    css->load_from_data(STYLE);
    Gtk::StyleContext::add_provider_for_screen(conversation_list_box_.get_screen(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_FALLBACK);
  } catch (const Glib::Error& e) {
    HLOG_CRITICAL("Unable to parse the viewer's style sheet: %s", e.what().c_str());
  }

  using namespace Mirel::State;
  auto descriptor = MachineDescriptor::create("ConversationViewer search", unsigned(SearchState::IDLE), 3, 4);
  auto to = [this](unsigned (ConversationViewer::*transition)()) {
    return [this, transition](unsigned, unsigned, void*, const std::shared_ptr<Mirel::BaseObject>&,
                              const Glib::Error*) { return (this->*transition)(); };
  };
  const auto IDLE = unsigned(SearchState::IDLE), FINDING = unsigned(SearchState::FINDING),
             IN_SEARCH = unsigned(SearchState::IN_SEARCH_FOLDER);
  const auto RESET = unsigned(SearchEvent::RESET), OPEN = unsigned(SearchEvent::OPEN_FIND_BAR),
             CLOSE = unsigned(SearchEvent::CLOSE_FIND_BAR),
             ENTER = unsigned(SearchEvent::ENTER_SEARCH_FOLDER);
  search_machine_ =
      Machine::create(descriptor, {
                                      {IDLE, RESET, to(&ConversationViewer::on_reset)},
                                      {IDLE, OPEN, to(&ConversationViewer::on_open_find_bar)},
                                      {IDLE, CLOSE, to(&ConversationViewer::on_close_find_bar)},
                                      {IDLE, ENTER, to(&ConversationViewer::on_enter_search_folder)},
                                      {FINDING, RESET, to(&ConversationViewer::on_reset)},
                                      {FINDING, OPEN, nop},
                                      {FINDING, CLOSE, to(&ConversationViewer::on_close_find_bar)},
                                      {FINDING, ENTER, nop},
                                      {IN_SEARCH, RESET, to(&ConversationViewer::on_reset)},
                                      {IN_SEARCH, OPEN, to(&ConversationViewer::on_open_find_bar)},
                                      {IN_SEARCH, CLOSE, to(&ConversationViewer::on_close_find_bar)},
                                      {IN_SEARCH, ENTER, nop},
                                  });
  search_machine_->set_logging(false);
  connections_ += find_bar_->property_child_revealed().signal_changed().connect([this] {
    issue(find_bar_->get_child_revealed() ? SearchEvent::OPEN_FIND_BAR : SearchEvent::CLOSE_FIND_BAR);
  });

  connections_ += signal_map().connect(sigc::mem_fun(*this, &ConversationViewer::preload_engine));
  conversation_scroller_.signal_size_allocate().connect([this](Gtk::Allocation&) { mark_read(); });
  attach_mark_read();
  attach_stay_down();
}

ConversationViewer::~ConversationViewer() {
  alive_->viewer = nullptr;
  context_.deck->scroller = nullptr;
  load_cancellable_->cancel();
  alive_->gone->cancel();
  mark_read_connection_.disconnect();
  stay_down_connection_.disconnect();
  search_query_connection_.disconnect();
  web_process_idle_.disconnect();
  web_process_frame_.disconnect();
  conversation_connections_.clear();
  connections_.clear();
  drop_leaving();
  for (ConversationWidget* card : get_cards()) gtk_widget_destroy(GTK_WIDGET(card->gobj()));
  find_bar_.reset();
  ready_view_.reset();
  if (anchor_view_) g_object_unref(anchor_view_);
}

std::vector<ConversationWidget*> ConversationViewer::get_cards() const {
  std::vector<ConversationWidget*> out;
  for (Gtk::Widget* row : const_cast<Gtk::ListBox&>(conversation_list_box_).get_children())
    if (auto* card = dynamic_cast<ConversationWidget*>(row)) out.push_back(card);
  return out;
}

void ConversationViewer::issue(SearchEvent event) { search_machine_->issue(unsigned(event), this); }

void ConversationViewer::attach_mark_read() {
  if (mark_read_connection_.connected()) return;
  mark_read_connection_ =
      conversation_scroller_.get_vadjustment()->signal_value_changed().connect([this] { mark_read(); });
}

void ConversationViewer::attach_stay_down() {
  if (stay_down_connection_.connected()) return;
  stay_down_connection_ =
      conversation_scroller_.get_vadjustment()->signal_changed().connect([this] { display_last_email(); });
}

void ConversationViewer::on_start_stay_down() { attach_stay_down(); }

void ConversationViewer::cancel_load() {
  auto old = std::exchange(load_cancellable_, Gio::Cancellable::create());
  old->cancel();
}

std::pair<std::shared_ptr<Mirel::App::EmailStore>, Glib::RefPtr<Gio::Cancellable>> ConversationViewer::current_load()
    const {
  return {email_store_, load_cancellable_};
}

void ConversationViewer::drop_current_conversation() {
  conversation_connections_.clear();
  current_conversation_.reset();
}

void ConversationViewer::on_conversations_selected(const ConversationSet& conversations,
                                                   std::shared_ptr<Mirel::Folder> current_folder) {
  cancel_load();
  on_hovering_over_link("");
  drop_current_conversation();
  if (conversations.empty() || !current_folder) {
    show_multiple_selected(0);
    return;
  }
  if (conversations.size() >= 2) {
    show_multiple_selected(unsigned(conversations.size()));
    return;
  }
  attach_stay_down();
  hide_special_message();
  current_conversation_ = *conversations.begin();
  mark_read_connection_.disconnect();
  loading_ = true;
  // From one conversation to the next (cards shown, or a held selection replaced), the store's read goes
  // before the old cards are taken down, and the window draws once it is in. The first selection brings
  // up the web process on idles of its own, which a held window would only delay.
  std::unique_ptr<DrawingHold> hold;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
  GdkWindow* window = gtk_widget_is_toplevel(toplevel) ? gtk_widget_get_window(toplevel) : nullptr;
  if (window && email_store_ && (!messages_.empty() || *drawing_holds_) && context_.related_view &&
      WebKitDom::engine_loaded())
    hold = std::make_unique<DrawingHold>(window, 20, drawing_holds_);
  Halcyra::spawn(select_conversation_async(alive_, current_conversation_, current_folder, std::move(hold)),
                 "viewer: select");
  auto account = current_folder->get_account();
  clear(account ? account->get_information() : nullptr);
  conversation_connections_ += current_conversation_->signal_appended().connect([this](const auto& email) {
    Halcyra::spawn(appended_async(alive_, current_conversation_, email), "viewer: append");
  });
  conversation_connections_ +=
      current_conversation_->signal_trimmed().connect([this](const auto& email) { remove_message(email); });
  conversation_connections_ += current_conversation_->signal_email_flags_changed().connect(
      [this](const auto& email) { update_flags(email); });
}

Halcyra::Task<void> ConversationViewer::select_conversation_async(std::shared_ptr<Alive> alive,
                                                                  ConversationPtr conversation,
                                                                  std::shared_ptr<Mirel::Folder> folder,
                                                                  std::unique_ptr<DrawingHold> hold) {
  ConversationViewer* viewer = alive->viewer;
  const auto load = viewer->current_load();
  const auto& store = load.first;
  const auto& cancellable = load.second;
  try {
    if (!store) throw Gio::Error(Gio::Error::NOT_INITIALIZED, "no folder is selected");
    IdList ids;
    for (const auto& email : conversation->get_emails(Mirel::App::ConversationOrdering::SENT_DATE_ASCENDING,
                                                      Mirel::App::ConversationLocation::ANYWHERE))
      ids.push_back(email->get_id());
    auto listed = co_await store->list_email_by_sparse_id_async(ids, REQUIRED_FIELDS,
                                                                Mirel::FolderListFlags::NONE, cancellable);
    // A later selection may have come meanwhile: none of this one's cards may enter its deck.
    Halcyra::check_cancelled(cancellable);
    if (!WebKitDom::engine_loaded()) {
      // The cards' views need the engine: a first card made before its load ahead is done would
      // load the rest of it in one go, holding the main loop for a quarter of a second. The viewer's
      // going cancels the wait, whether the load ends or not.
      co_await WebKitDom::load_engine_async(cancellable);
    }
    viewer = alive->viewer;
    if (!viewer) co_return;
    if (!viewer->context_.related_view) {
      // The first view, which brings up the web process, on a turn of its own before the cards.
      co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
      Halcyra::check_cancelled(cancellable);
      if (!(viewer = alive->viewer)) co_return;
      viewer->start_web_process();
      co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
      Halcyra::check_cancelled(cancellable);
      if (!(viewer = alive->viewer)) co_return;
    }
    const bool in_search_folder = bool(std::dynamic_pointer_cast<Mirel::SearchFolder>(folder));
    if (listed && !listed->empty()) {
      // The deck sorts its cards itself. The cards that open are made first, so their bodies start
      // while the rest are made; the rest wait hidden, as a list measures and places every shown row
      // on each frame, and join in one layout at the end.
      std::sort(listed->begin(), listed->end(), [](const auto& a, const auto& b) {
        return Mirel::Email::compare_sent_date_ascending(*a, *b) < 0;
      });
      std::vector<std::shared_ptr<Mirel::Email>> order;
      order.reserve(listed->size());
      auto opens = [&](const std::shared_ptr<Mirel::Email>& email) {
        return email->is_unread() != Mirel::Trillian::FALSE_ ||
               (!in_search_folder && email == listed->back());
      };
      std::copy_if(listed->begin(), listed->end(), std::back_inserter(order), opens);
      std::copy_if(listed->begin(), listed->end(), std::back_inserter(order), std::not_fn(opens));
      const bool single = listed->size() == 1;
      // Cards are made a slice at a time, so frames and the web process's replies come between.
      constexpr gint64 SLICE_US = 8000;
      gint64 slice_start = g_get_monotonic_time();
      for (const auto& email : order) {
        if (g_get_monotonic_time() - slice_start > SLICE_US) {
          hold.reset();
          co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
          Halcyra::check_cancelled(cancellable);
          viewer = alive->viewer;
          if (!viewer) co_return;
          slice_start = g_get_monotonic_time();
        }
        const bool open = opens(email);
        viewer->add_message(email, conversation->is_in_current_folder(email->get_id()), open, open);
        if (email == listed->back() && !in_search_folder) {
          viewer->unhide_last_email();
          if (single)
            for (ConversationWidget* card : viewer->get_cards()) card->set_collapsable(false);
        }
      }
      for (ConversationWidget* card : viewer->get_cards())
        if (!card->get_visible()) card->show_all();
    }
    hold.reset();
    if (in_search_folder) {
      co_await highlight_search_terms(alive);
    }
    viewer = alive->viewer;
    if (!viewer) co_return;
    viewer->load_bodies_in_turn();
    viewer->attach_mark_read();
    viewer->loading_ = false;
    viewer->mark_read();
    viewer->loaded_.emit();
  } catch (const Glib::Error& e) {
    hold.reset();
    HLOG_DEBUG("Unable to select conversation: %s", e.what().c_str());
    if ((viewer = alive->viewer) && viewer->load_cancellable_ == cancellable) {
      viewer->loading_ = false;
      viewer->loaded_.emit();
    }
  }
}

Halcyra::Task<void> ConversationViewer::appended_async(std::shared_ptr<Alive> alive,
                                                       ConversationPtr conversation,
                                                       std::shared_ptr<Mirel::Email> email) {
  ConversationViewer* viewer = alive->viewer;
  const auto load = viewer->current_load();
  const auto& store = load.first;
  const auto& cancellable = load.second;
  try {
    if (!store) throw Gio::Error(Gio::Error::NOT_INITIALIZED, "no folder is selected");
    auto id = email->get_id();
    auto full = co_await store->fetch_email_async(std::move(id), REQUIRED_FIELDS, Mirel::FolderListFlags::NONE,
                                                  cancellable);
    Halcyra::check_cancelled(cancellable);
    if ((viewer = alive->viewer)) {
      viewer->add_message(full, conversation->is_in_current_folder(full->get_id()));
      viewer->load_bodies_in_turn();
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to append email to conversation: %s", e.what().c_str());
  }
}

void ConversationViewer::add_message(const std::shared_ptr<Mirel::Email>& email, bool in_current_folder,
                                     bool shown, bool expand) {
  if (messages_.count(email)) return;
  messages_.insert(email);
  start_web_process();
  auto* card = Gtk::make_managed<ConversationWidget>(email, current_folder_, in_current_folder, context_);
  card->signal_hovering_over_link().connect(
      [this](const std::string&, const std::string& link) { on_hovering_over_link(link); });
  card->signal_link_selected().connect([this](const std::string& link) {
    if (link.empty())
      HLOG_WARNING("A link without an address was selected");
    else
      link_selected_.emit(link);
  });
  card->signal_mark_read().connect(
      [this, card](bool read) { mark_flag(*card, Mirel::EmailFlags::get_UNREAD(), !read); });
  card->signal_star().connect(
      [this, card](bool star) { mark_flag(*card, Mirel::EmailFlags::get_FLAGGED(), star); });
  card->signal_mark_load_remote_images().connect(
      [this, card] { mark_flag(*card, Mirel::EmailFlags::get_LOAD_REMOTE_IMAGES(), true); });
  card->signal_open_attachment().connect(
      [this](const auto& attachment) { open_attachment_.emit(attachment); });
  card->signal_save_attachments().connect([this](const auto& list) { save_attachments_.emit(list); });
  card->signal_edit_draft().connect([this, card] { edit_draft_.emit(card->get_email()); });
  card->signal_reply().connect([this, card] { reply_to_message_.emit(card->get_email()); });
  card->signal_reply_all().connect([this, card] { reply_all_message_.emit(card->get_email()); });
  card->signal_forward().connect([this, card] { forward_message_.emit(card->get_email()); });
  card->signal_disable_display_last_email().connect([this] { stay_down_connection_.disconnect(); });
  // A card the user opened may have taken the view made ahead.
  card->signal_collapsed_changed().connect(
      [this] { ready_view_->prepare(context_.desktop_interface, context_.related_view); });
  // Opened before it is in the deck: a card on the screen would slide open, its message drawn again
  // on every frame of the slide.
  if (expand || email->is_unread() != Mirel::Trillian::FALSE_) card->set_collapsed(false);
  conversation_list_box_.add(*card);
  if (shown) card->show_all();
  update_flags(email);
}

void ConversationViewer::make_anchor_view() {
  if (anchor_view_) return;
  anchor_view_ = StylishWebView::create(nullptr);
  g_object_ref_sink(anchor_view_);
}

void ConversationViewer::start_web_process() {
  if (context_.related_view) return;
  make_anchor_view();
  context_.related_view = WEBKIT_WEB_VIEW(anchor_view_);
  // A view starts its process with its first load.
  webkit_web_view_load_html(context_.related_view, "", nullptr);
}

void ConversationViewer::load_bodies_in_turn() {
  body_order_.clear();
  // The open cards first, until they are drawn at their height: a collapsed card's new page shares
  // their web process, whose paints of the open cards would wait behind it.
  std::vector<ConversationWidget*> opening;
  for (ConversationWidget* card : get_cards())
    if (!card->get_collapsed() && !card->get_body_settled()) opening.push_back(card);
  if (!opening.empty()) {
    // An expanded card starts its own body at once.
    for (ConversationWidget* card : opening)
      body_order_ += card->signal_body_settled().connect(
          sigc::mem_fun(*this, &ConversationViewer::load_bodies_in_turn));
    return;
  }
  // The next conversation's view is made while this one's collapsed cards fill in.
  ready_view_->prepare(context_.desktop_interface, context_.related_view);
  // One collapsed card a turn, below the redraws: making a view and sending its page are each a
  // few milliseconds, a long conversation's at once would hold the frames.
  const auto fill_in = [this] {
    body_order_ += Glib::signal_idle().connect(sigc::mem_fun(*this, &ConversationViewer::load_collapsed_body),
                                               G_PRIORITY_LOW);
  };
  // From after the frame that lays out the heights the open cards were just given: the deck's scroll
  // bar may come with them and narrow the cards, whose measures at the new width must not queue in the
  // web process behind a collapsed card's new page (they waited a tenth of a second there).
  auto clock = get_frame_clock();
  if (!clock) return fill_in();
  auto painted = std::make_shared<sigc::connection>();
  *painted = clock->signal_paint().connect([painted, fill_in] {
    painted->disconnect();
    fill_in();
  });
  body_order_ += *painted;
  clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
}

bool ConversationViewer::load_collapsed_body() {
  auto cards = get_cards();
  // A new measure of an open card (its width changed with the first one's layout) comes first.
  bool waiting = false;
  for (ConversationWidget* card : cards)
    if (!card->get_collapsed() && !card->get_body_settled()) {
      body_order_ += card->signal_body_settled().connect(
          sigc::mem_fun(*this, &ConversationViewer::load_bodies_in_turn));
      waiting = true;
    }
  if (waiting) return false;
  // From the newest: the deck opens at its end. A card's buttons come along, so that a
  // later scroll finds them made.
  for (auto card = cards.rbegin(); card != cards.rend(); ++card)
    if (!(*card)->get_body_started() || !(*card)->get_buttons_made()) {
      (*card)->start_body();
      (*card)->make_buttons();
      return true;
    }
  return false;
}

void ConversationViewer::mark_flag(ConversationWidget& card, const Mirel::NamedFlag& flag, bool add) {
  auto flags = Mirel::EmailFlags::create_with(flag);
  mark_messages_.emit(IdList{card.get_email()->get_id()}, add ? flags : nullptr, add ? nullptr : flags);
}

void ConversationViewer::remove_message(const std::shared_ptr<Mirel::Email>& email) {
  auto found = std::find_if(messages_.begin(), messages_.end(),
                            [&](const auto& held) { return held->get_id()->equal_to(*email->get_id()); });
  if (found == messages_.end()) return;
  for (ConversationWidget* card : get_cards())
    if (card->get_email()->get_id()->equal_to(*email->get_id())) gtk_widget_destroy(GTK_WIDGET(card->gobj()));
  messages_.erase(found);
}

void ConversationViewer::update_flags(const std::shared_ptr<Mirel::Email>& email) {
  for (const auto& held : messages_) {
    if (!held->get_id()->equal_to(*email->get_id())) continue;
    held->set_flags(email->get_email_flags());
    return;
  }
}

void ConversationViewer::clear(std::shared_ptr<Mirel::AccountInformation> info) {
  body_order_.clear();
  drop_leaving();
  // The cards leave the deck at once. Destroying them closes their views' pages, a few milliseconds
  // that wait for the frame that draws the next conversation's cards, off the path from the click.
  for (Gtk::Widget* row : conversation_list_box_.get_children()) {
    GtkWidget* card = GTK_WIDGET(g_object_ref(row->gobj()));
    gtk_container_remove(GTK_CONTAINER(conversation_list_box_.gobj()), card);
    leaving_.push_back(card);
  }
  // A window not on the screen draws no frame to wait for.
  if (auto clock = get_frame_clock(); clock && get_mapped() && !leaving_.empty()) {
    leaving_frame_ = clock->signal_paint().connect([this] {
      leaving_frame_.disconnect();
      leaving_idle_ = Glib::signal_idle().connect(
          [this] {
            drop_leaving();
            return false;
          },
          G_PRIORITY_LOW);
    });
    clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
  } else {
    drop_leaving();
  }
  messages_.clear();
  account_information_ = std::move(info);
  cleared_.emit();
}

void ConversationViewer::drop_leaving() {
  leaving_frame_.disconnect();
  leaving_idle_.disconnect();
  for (GtkWidget* card : std::exchange(leaving_, {})) {
    gtk_widget_destroy(card);
    g_object_unref(card);
  }
}

void ConversationViewer::show_multiple_selected(unsigned count) {
  // Found conversations not yet chosen are a search's results as much as the ones shown.
  if (count == 0)
    show_search_message(_("No conversations selected."));
  else
    show_search_message(
        Halcyra::format(ngettext("%u conversation selected.", "%u conversations selected.", count), count));
}

// A search looks through the mail kept on this computer, which is what the account's download period
// brings in: its results say how far back that is, found or not, or the mail older than that goes
// unmentioned.
std::string ConversationViewer::search_period_notice() const {
  if (!std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_)) return {};
  auto account = current_folder_ ? current_folder_->get_account() : nullptr;
  // Mail still on its way is not searched yet: no result is final until it is in.
  const std::string coming =
      account && account->get_is_downloading()
          ? std::string(_("The account's mail is being brought up to date: what arrives is searched as it comes in."))
          : std::string();
  auto info = account ? account->get_information() : nullptr;
  const int days = info ? info->get_prefetch_period_days() : -1;
  if (days <= 0) return coming;
  std::string span;
  switch (days) {
    case 14: span = _("2 weeks"); break;
    case 30: span = _("month"); break;
    case 90: span = _("3 months"); break;
    case 180: span = _("6 months"); break;
    case 365: span = _("year"); break;
    case 730: span = _("2 years"); break;
    case 1461: span = _("4 years"); break;
    default: span = Halcyra::format(ngettext("%d day", "%d days", gulong(days)), days); break;
  }
  return (coming.empty() ? std::string() : coming + "\n") +
         Halcyra::format(_("Searching mail from the last %s"), span.c_str()) + "\n" +
         _("Older mail is not kept on this computer: see \u201cDownload mail\u201d in the account\u2019s settings.");
}

std::string ConversationViewer::with_search_notice(const std::string& text) const {
  const std::string notice = search_period_notice();
  return notice.empty() ? text : text + "\n\n" + notice;
}

void ConversationViewer::update_search_notice() {
  const std::string notice = search_period_notice();
  search_notice_label_.set_text(notice);
  search_notice_label_.set_visible(!notice.empty());
}

void ConversationViewer::show_search_message(const std::string& text) {
  show_special_message(with_search_notice(text));
  search_message_ = text;
}

void ConversationViewer::on_downloading_changed() {
  update_search_notice();
  if (!search_message_.empty() && get_visible_child() == &special_message_label_)
    show_search_message(std::string(search_message_));
}

void ConversationViewer::show_special_message(const std::string& text) {
  search_message_.clear();
  special_message_label_.set_text(text);
  set_visible_child(special_message_label_);
}

void ConversationViewer::hide_special_message() { set_visible_child(conversation_page_); }

void ConversationViewer::on_folder_selected(std::shared_ptr<Mirel::Folder> folder) {
  hide_special_message();
  if (folder) {
    current_folder_ = folder;
    auto account = folder->get_account();
    email_store_ = account ? Mirel::App::EmailStore::create(*account) : nullptr;
    issue(SearchEvent::RESET);
  } else {
    current_folder_.reset();
    email_store_.reset();
    issue(SearchEvent::RESET);
    // A load under way would go on filling the emptied deck.
    cancel_load();
    loading_ = false;
    clear(nullptr);
    drop_current_conversation();
  }
  search_account_connections_.clear();
  if (auto searched = std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_))
    if (auto account = searched->get_account())
      search_account_connections_ +=
          account->signal_is_downloading_changed().connect(sigc::mem_fun(*this, &ConversationViewer::on_downloading_changed));
  update_search_notice();
  if (std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_)) {
    issue(SearchEvent::ENTER_SEARCH_FOLDER);
    allow_collapsing(false);
  } else {
    allow_collapsing(true);
  }
}

// The engine's libraries load on the main loop once it is idle, before any selection needs them: the
// load holds the loop a while (a few hundred milliseconds on a busy machine), so it waits for the viewer
// on screen and for the first frame that shows the list's first rows, which must not wait behind it.
void ConversationViewer::preload_engine() {
  if (WebKitDom::engine_loaded() || !list_filled_ || !get_mapped()) return;
  if (web_process_idle_.connected() || web_process_frame_.connected()) return;
  auto* toplevel = get_toplevel();
  if (!toplevel) return;
  web_process_frame_ = toplevel->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        // Disconnecting inside the emission is safe in sigc++; the idle runs after this frame.
        web_process_frame_.disconnect();
        web_process_idle_ = Glib::signal_idle().connect(
            [this] {
              Halcyra::spawn(warm_up_async(alive_), "viewer: web engine");
              return false;
            },
            G_PRIORITY_LOW);
        return false;
      },
      true);
  toplevel->queue_draw();
}

// Each step on a turn of the main loop of its own, below the redraws: the context, the first view and
// the start of the web process are tens of milliseconds each on a busy machine.
Halcyra::Task<void> ConversationViewer::warm_up_async(std::shared_ptr<Alive> alive) {
  co_await WebKitDom::load_engine_async(alive->gone);
  co_await Halcyra::idle(G_PRIORITY_LOW);
  if (!alive->viewer) co_return;
  StylishWebView::set_up_context();
  co_await Halcyra::idle(G_PRIORITY_LOW);
  if (!alive->viewer) co_return;
  alive->viewer->make_anchor_view();
  co_await Halcyra::idle(G_PRIORITY_LOW);
  if (!alive->viewer) co_return;
  alive->viewer->start_web_process();
  co_await Halcyra::idle(G_PRIORITY_LOW);
  if (ConversationViewer* viewer = alive->viewer)
    viewer->ready_view_->prepare(viewer->context_.desktop_interface, viewer->context_.related_view);
}

void ConversationViewer::on_list_ready() {
  if (list_filled_) return;
  list_filled_ = true;
  preload_engine();
}

void ConversationViewer::on_conversation_count_changed(int count) {
  if (count != 0) on_list_ready();
  if (count != 0)
    hide_special_message();
  else if (std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_))
    show_search_message(_("No search results found."));
  else
    show_special_message(_("No conversations in folder."));
}

void ConversationViewer::allow_collapsing(bool allow) {
  for (ConversationWidget* card : get_cards()) card->set_collapsable(allow);
}

void ConversationViewer::unhide_last_email() {
  auto children = conversation_list_box_.get_children();
  if (children.empty()) return;
  if (auto* card = dynamic_cast<ConversationWidget*>(children.back())) card->set_collapsed(false);
}

std::shared_ptr<Mirel::Email> ConversationViewer::get_last_message() const {
  return messages_.empty() ? nullptr : *messages_.rbegin();
}

void ConversationViewer::show_find_bar() {
  // The find bar searches the collapsed cards too.
  for (ConversationWidget* card : get_cards()) card->start_body();
  find_bar_->reveal(true);
}

void ConversationViewer::find(bool forward) {
  if (!find_bar_->get_child_revealed()) show_find_bar();
  find_bar_->find(forward);
}

void ConversationViewer::mark_read() {
  // Nothing is asked to be read while a selection's cards arrive; the load's end runs the check.
  if (loading_) return;
  auto adjustment = conversation_scroller_.get_vadjustment();
  auto children = conversation_list_box_.get_children();
  const int last_height = children.empty() ? 0 : children.back()->get_allocated_height();
  stay_down_ = adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - last_height;
  const int top = int(adjustment->get_value());
  const int height = conversation_scroller_.get_allocated_height();
  IdList ids;
  // Every card reaching into the view's middle band, however short: probing the band at steps would
  // pass over a collapsed card between two probes.
  const int band_top = top + 100, band_bottom = top + height - 100;
  for (Gtk::Widget* child : children) {
    auto* card = dynamic_cast<ConversationWidget*>(child);
    if (!card || !card->get_visible() || card->get_forced_unread()) continue;
    const Gtk::Allocation area = card->get_allocation();
    if (area.get_y() + area.get_height() <= band_top || area.get_y() >= band_bottom) continue;
    const auto& flags = card->get_email()->get_email_flags();
    if (!flags || !flags->is_unread()) continue;
    const auto& id = card->get_email()->get_id();
    if (std::none_of(ids.begin(), ids.end(), [&](const auto& other) { return other->equal_to(*id); }))
      ids.push_back(id);
  }
  if (!ids.empty())
    mark_messages_.emit(ids, nullptr, Mirel::EmailFlags::create_with(Mirel::EmailFlags::get_UNREAD()));
}

void ConversationViewer::display_last_email() {
  auto children = conversation_list_box_.get_children();
  if (children.empty()) return;
  Gtk::Widget* last = children.back();
  // A row that is no message card is an inline composer, followed wherever the reader was.
  if (!stay_down_ && dynamic_cast<ConversationWidget*>(last)) return;
  auto adjustment = conversation_scroller_.get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - last->get_allocated_height() - 18);
}

void ConversationViewer::on_hovering_over_link(const std::string& link) {
  std::string hovered;
  if (!link.empty()) {
    if (char* unescaped = g_uri_unescape_string(link.c_str(), nullptr)) {
      hovered = unescaped;
      g_free(unescaped);
    }
  }
  if (hovered.empty()) {
    link_overlay_bar_.hide();
  } else {
    link_overlay_bar_.set_text(hovered);
    link_overlay_bar_.show();
  }
}

void ConversationViewer::zoom_in() {
  for (ConversationWidget* card : get_cards()) card->set_zoom_level(std::min(card->get_zoom_level() * 1.1, 5.0));
}

void ConversationViewer::zoom_out() {
  for (ConversationWidget* card : get_cards()) card->set_zoom_level(std::max(card->get_zoom_level() / 1.1, 0.2));
}

void ConversationViewer::zoom_normal() {
  for (ConversationWidget* card : get_cards()) card->set_zoom_level(1.0);
}

// ---- Search mode

unsigned ConversationViewer::on_reset() {
  for (ConversationWidget* card : get_cards()) {
    card->set_collapsable(true);
    card->set_search_terms({});
  }
  if (search_folder_) {
    search_query_connection_.disconnect();
    search_folder_.reset();
  }
  // Closing the bar issues an event of its own, which may come only after this one is done.
  if (find_bar_->get_child_revealed())
    search_machine_->do_post_transition([this](void*, const std::shared_ptr<Mirel::BaseObject>&,
                                               const Glib::Error*) { find_bar_->reveal(false); });
  return unsigned(SearchState::IDLE);
}

unsigned ConversationViewer::on_open_find_bar() {
  if (!find_bar_->get_child_revealed()) show_find_bar();
  allow_collapsing(false);
  // The find bar marks its own text; the search folder's terms come back when it closes.
  for (ConversationWidget* card : get_cards()) card->set_search_terms({});
  return unsigned(SearchState::FINDING);
}

unsigned ConversationViewer::on_close_find_bar() {
  if (std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_)) {
    // A bar that reports itself closed at once, between a folder change's two events, finds the search
    // folder not yet entered: it is entered here, so its terms are heard.
    if (!search_folder_) on_enter_search_folder();
    Halcyra::spawn(highlight_search_terms(alive_), "viewer: highlight");
    return unsigned(SearchState::IN_SEARCH_FOLDER);
  }
  allow_collapsing(true);
  return unsigned(SearchState::IDLE);
}

unsigned ConversationViewer::on_enter_search_folder() {
  search_folder_ = std::dynamic_pointer_cast<Mirel::SearchFolder>(current_folder_);
  search_query_connection_.disconnect();
  if (search_folder_)
    search_query_connection_ = search_folder_->signal_search_query_changed().connect(
        [this](const std::shared_ptr<Mirel::SearchQuery>& query) {
          if (query) Halcyra::spawn(highlight_search_terms(alive_), "viewer: highlight");
        });
  return unsigned(SearchState::IN_SEARCH_FOLDER);
}

Halcyra::Task<void> ConversationViewer::highlight_search_terms(std::shared_ptr<Alive> alive) {
  ConversationViewer* viewer = alive->viewer;
  if (!viewer || !viewer->search_folder_) co_return;
  auto folder = viewer->search_folder_;
  IdList ids;
  for (const auto& email : viewer->messages_) ids.push_back(email->get_id());
  std::set<std::string> terms;
  try {
    auto matches = co_await folder->get_search_matches_async(ids, viewer->load_cancellable_);
    if (matches) terms.insert(matches->begin(), matches->end());
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error highlighting search results: %s", e.what().c_str());
    co_return;
  }
  if (const auto& query = folder->get_search_query()) {
    const std::string raw = query->get_raw();
    for (size_t pos = 0; pos <= raw.size();) {
      const size_t end = std::min(raw.find(' ', pos), raw.size());
      std::string piece = raw.substr(pos, end - pos);
      pos = end + 1;
      if (!piece.empty() && piece.back() == '"') piece.pop_back();
      if (!piece.empty() && piece.front() == '"') piece.erase(0, 1);
      if (!Mirel::String::is_empty_or_whitespace(piece)) terms.insert(piece);
    }
  }
  std::vector<std::string> list(terms.begin(), terms.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.size() < b.size(); });
  viewer = alive->viewer;
  if (!viewer) co_return;
  for (ConversationWidget* card : viewer->get_cards()) card->set_search_terms(list);
}
