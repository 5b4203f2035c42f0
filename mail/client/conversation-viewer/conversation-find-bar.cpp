/*
 * Searches the cards of a conversation for the entry's text, in two separate ways. Marking counts
 * and highlights the matches in the deck's loaded web views, and finding steps from one match to
 * the next, card by card. Both are coroutines that wait on the web pages, so they share an Alive
 * record that outlives the bar: its bar pointer turns null when the bar is destroyed, and its
 * marking and finding counters tell a waiting run that a newer one has replaced it. After each
 * wait a run must check both before it touches the bar. A recount also forgets the current match,
 * so the next find starts afresh.
 */
#include "mail/client/conversation-viewer/conversation-find-bar.h"

#include <glib/gi18n.h>
#include <gtkmm/stylecontext.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/conversation-viewer/conversation-widget.h"
#include "mail/client/conversation-viewer/web-find.h"

ConversationFindBar::ConversationFindBar(Gtk::ListBox& mail_list_box)
    : mail_list_box_(mail_list_box), alive_(std::make_shared<Alive>(Alive{this})) {
  toolbar_.get_style_context()->add_class("search-bar");
  toolbar_.set_icon_size(Gtk::ICON_SIZE_SMALL_TOOLBAR);

  close_button_.set_icon_name("close-symbolic");
  close_button_.signal_clicked().connect([this] { reveal(false); });
  toolbar_.append(close_button_);

  search_entry_.set_margin_start(6);
  entry_item_.set_valign(Gtk::ALIGN_CENTER);
  entry_item_.add(search_entry_);
  toolbar_.append(entry_item_);

  previous_button_.set_icon_name("go-up-symbolic");
  previous_button_.set_sensitive(false);
  previous_button_.signal_clicked().connect([this] { find(false); });
  toolbar_.append(previous_button_);
  next_button_.set_icon_name("go-down-symbolic");
  next_button_.set_sensitive(false);
  next_button_.signal_clicked().connect([this] { find(true); });
  toolbar_.append(next_button_);

  case_sensitive_check_.set_label(_("Case sensitive"));
  case_item_.add(case_sensitive_check_);
  toolbar_.append(case_item_);

  spacer_.set_draw(false);
  toolbar_.append(spacer_);
  // "expand" belongs to the pairing of toolbar and child, so it can only be set after the append.
  // The blank item then takes the spare width and pushes the match label to the far end.
  gtk_container_child_set(GTK_CONTAINER(toolbar_.gobj()), GTK_WIDGET(spacer_.gobj()), "expand", TRUE, nullptr);

  match_label_.set_margin_start(6);
  match_label_.set_margin_end(6);
  label_item_.add(match_label_);
  toolbar_.append(label_item_);

  add(toolbar_);
  toolbar_.show_all();

  // The entry tells of a change a moment later: maybe after the bar was hidden, and a hidden bar leaves
  // the cards and their selections alone; maybe of the text the bar itself set and counted already,
  // and a second count would only cut short a newer one.
  search_entry_.signal_search_changed().connect([this] {
    if (get_reveal_child() && search_entry_.get_text() != counted_text_) mark_text_matches();
  });
  // These are the entry's key binding signals. The unary plus turns the lambda into a plain
  // function pointer, which G_CALLBACK can cast.
  g_signal_connect(search_entry_.gobj(), "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<ConversationFindBar*>(self)->find(true);
                   }),
                   this);
  g_signal_connect(search_entry_.gobj(), "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                     static_cast<ConversationFindBar*>(self)->find(false);
                   }),
                   this);
  search_entry_.signal_activate().connect([this] { find(true); });
  // A card added while the bar is open brings text that the shown count lacks, so the whole deck
  // is counted again.
  mail_list_box_.signal_add().connect([this](Gtk::Widget* row) {
    if (dynamic_cast<ConversationWidget*>(row) && get_child_revealed()) mark_text_matches();
  });
}

ConversationFindBar::~ConversationFindBar() {
  // Suspended coroutines still hold the Alive record; the null tells them to stop at their next
  // check.
  alive_->bar = nullptr;
  // Drops the weak pointer, or GObject would later write null into the freed member when the view
  // dies.
  set_current_web_view(nullptr);
}

std::vector<ConversationWidget*> ConversationFindBar::cards() const {
  std::vector<ConversationWidget*> out;
  for (Gtk::Widget* row : const_cast<Gtk::ListBox&>(mail_list_box_).get_children())
    if (auto* card = dynamic_cast<ConversationWidget*>(row)) out.push_back(card);
  return out;
}

// Keeps the view without owning it: GObject sets current_web_view_ to null when the view is
// finalized. The old registration has to go before the member is overwritten, as it is tied to the
// member's address and the old object.
void ConversationFindBar::set_current_web_view(WebKitWebView* view) {
  if (current_web_view_) g_object_remove_weak_pointer(G_OBJECT(current_web_view_), reinterpret_cast<gpointer*>(&current_web_view_));
  current_web_view_ = view;
  if (current_web_view_) g_object_add_weak_pointer(G_OBJECT(current_web_view_), reinterpret_cast<gpointer*>(&current_web_view_));
}

void ConversationFindBar::reveal(bool reveal) {
  if (!reveal) {
    set_reveal_child(false);
    // Outdates a count still waiting on a page, so that it cannot mark further cards after the
    // unmarking below.
    ++alive_->marking;
    unmark_text_matches();
    return;
  }
  set_reveal_child(true);
  search_entry_.grab_focus();
  Halcyra::spawn(populate_and_mark(alive_, ++alive_->marking), "find bar: populate");
}

Halcyra::Task<> ConversationFindBar::populate_and_mark(std::shared_ptr<Alive> alive, unsigned generation) {
  // The last card in deck order that holds a selection with more than white space fills the entry.
  std::vector<WebKitWebView*> views;
  // A card whose body has not started has no selection.
  for (ConversationWidget* card : alive->bar->cards())
    if (card->get_webview()) views.push_back(card->get_webview());
  // Stays empty when no card has a usable selection; the entry then keeps its earlier text, which
  // is marked again.
  std::optional<std::string> selected;
  // The stored views are only compared with those of the cards now in the deck, never used
  // themselves, because a card may go away during any of the waits.
  for (WebKitWebView* view : views) {
    ConversationWidget* card = nullptr;
    for (ConversationWidget* c : alive->bar->cards())
      if (c->get_webview() == view) card = c;
    if (!card) continue;  // left the deck meanwhile
    try {
      const auto text = (co_await card->get_document().call(
                             "const s = window.getSelection();"
                             "return s.rangeCount > 0 ? s.getRangeAt(0).toString() : '';"))
                            .to_string();
      if (!alive->bar || alive->marking != generation) co_return;
      if (text.find_first_not_of(" \t\n\r\f\v") != std::string::npos) selected = text;
    } catch (const Glib::Error& e) {
      HLOG_WARNING("Could not get selected text from web view: %s", e.what().c_str());
      // A failed call has waited too, so the same check is due here before the loop reads the bar
      // again.
      if (!alive->bar || alive->marking != generation) co_return;
    }
  }
  if (selected) alive->bar->search_entry_.set_text(*selected);
  // Setting the text starts a recount of its own, later; this one comes first either way.
  co_await mark(alive, generation);
}

std::string ConversationFindBar::trimmed_text() const {
  // g_strstrip() edits its argument in place and returns the same pointer, hence the copy, and
  // hence freeing the result is right. "  invoice " gives "invoice".
  gchar* trimmed = g_strstrip(g_strdup(search_entry_.get_text().c_str()));
  std::string text = trimmed;
  g_free(trimmed);
  return text;
}

void ConversationFindBar::mark_text_matches() { Halcyra::spawn(mark(alive_, ++alive_->marking), "find bar: mark"); }

Halcyra::Task<> ConversationFindBar::mark(std::shared_ptr<Alive> alive, unsigned generation) {
  ConversationFindBar* bar = alive->bar;
  // The untrimmed text is recorded, because the search-changed handler compares it with the
  // untrimmed entry. A trimmed copy would differ whenever the entry has a space at either end, and
  // cause a needless recount.
  bar->counted_text_ = bar->search_entry_.get_text();
  const std::string text = bar->trimmed_text();
  if (text.empty()) {
    bar->unmark_text_matches();
    bar->previous_button_.set_sensitive(false);
    bar->next_button_.set_sensitive(false);
    bar->search_entry_.get_style_context()->remove_class("error");
    bar->matches_marked_.emit();
    co_return;
  }
  // Forgets where the last find stood; the next one takes the first match of the first card that
  // has any, or the last when going backward.
  bar->set_current_web_view(nullptr);
  const bool case_sensitive = bar->case_sensitive_check_.get_active();
  std::vector<WebKitWebView*> views;
  for (ConversationWidget* card : bar->cards()) {
    // Held across the waits: a card removed meanwhile answers none and counts nothing.
    if (card->get_webview()) views.push_back(WEBKIT_WEB_VIEW(g_object_ref(card->get_webview())));
  }
  unsigned total = 0;
  bool current = true;
  for (WebKitWebView* view : views) {
    if (current) {
      WebFind::unmark(view);
      // A view that gives no count adds 0. Cards with 2, 0 and 3 matches end as "5 matches".
      total += (co_await WebFind::count_matches(view, text, case_sensitive)).value_or(0);
      current = alive->bar && alive->marking == generation;
      // Marking goes through the matches and leaves the last one selected; finding drops that again.
      if (current) co_await WebFind::search(view, text, case_sensitive, true, true);
      current = current && alive->bar && alive->marking == generation;
    }
    // The loop does not break once the run is outdated, since the remaining views still need their
    // references dropped.
    g_object_unref(view);
  }
  // The label and buttons now belong to the newer run, so an outdated one leaves them alone and
  // emits nothing.
  if (!current) co_return;
  bar->previous_button_.set_sensitive(false);
  if (total > 0) {
    bar->search_entry_.get_style_context()->remove_class("error");
    bar->match_label_.set_text(Halcyra::format(ngettext("%u match", "%u matches", total), total));
    bar->next_button_.set_sensitive(true);
  } else {
    bar->search_entry_.get_style_context()->add_class("error");
    bar->match_label_.set_text(_("not found"));
    bar->next_button_.set_sensitive(false);
  }
  bar->matches_marked_.emit();
}

// Selects one match in the card's page and returns its index among the card's matches, or -1 if
// there is none in that direction. The text is taken by value, so the coroutine has its own copy.
Halcyra::Task<int> ConversationFindBar::search_card(ConversationWidget& card, std::string text, bool case_sensitive,
                                                    bool forward, bool afresh, int from) {
  // The search runs in the page and answers in the same call. The bar keeps the place of the last match
  // itself: the page's selection is the user's too, and may be gone by the next step. A card entered
  // afresh is searched whole, from its top (or its bottom).
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // Passed as an argument rather than written into the script, so quotes and backslashes in it
  // need no escaping.
  g_variant_dict_insert(&arguments, "text", "s", text.c_str());
  // The engine takes no booleans as arguments of a call: they are written into the script.
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  // The page lists its matches anew on each call, each within one text node and overlaps included:
  // "aa" in "aaa" matches at 0 and 1. With three matches, from = 2 going forward picks index 3,
  // which does not exist, and the answer is -1; from = 0 going backward ends the same way. When
  // afresh is true, from is ignored.
  const std::string script =
      Halcyra::format("const caseSensitive = %s, forward = %s, afresh = %s, from = %d;", flag(case_sensitive),
                      flag(forward), flag(afresh), from) +
      R"(const fold = x => caseSensitive ? x : x.toLowerCase();
                   const needle = fold(text);
                   if (!needle.length) return -1;
                   const root = document.body || document.documentElement;
                   const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
                   const matches = [];
                   for (let n = walker.nextNode(); n; n = walker.nextNode()) {
                     const hay = fold(n.data);
                     for (let i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + 1)) matches.push([n, i]);
                   }
                   const index = afresh ? (forward ? 0 : matches.length - 1) : (forward ? from + 1 : from - 1);
                   const pick = matches[index];
                   if (!pick) return -1;
                   const r = document.createRange();
                   r.setStart(pick[0], pick[1]);
                   r.setEnd(pick[0], Math.min(pick[1] + text.length, pick[0].length));
                   const s = window.getSelection();
                   s.removeAllRanges();
                   s.addRange(r);
                   if (pick[0].parentElement) pick[0].parentElement.scrollIntoView({block: 'nearest'});
                   return index;)";
  GVariant* given = g_variant_dict_end(&arguments);
  try {
    co_return (co_await card.get_document().call(script, given)).to_int();
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Could not search a web view: %s", e.what().c_str());
    // The same answer as for no match, so run_find() goes on to the next card.
    co_return -1;
  }
}

void ConversationFindBar::unmark_text_matches() {
  for (ConversationWidget* card : cards())
    if (card->get_webview()) WebFind::unmark(card->get_webview());
}

void ConversationFindBar::find(bool forward) {
  // Finding has its own counter, so a recount does not cancel a step under way, nor a step a
  // recount.
  Halcyra::spawn(run_find(alive_, ++alive_->finding, forward), "find bar: find");
}

Halcyra::Task<> ConversationFindBar::run_find(std::shared_ptr<Alive> alive, unsigned generation, bool forward) {
  ConversationFindBar* bar = alive->bar;
  const std::string text = bar->search_entry_.get_text();
  gchar* trimmed = g_strstrip(g_strdup(text.c_str()));
  const bool empty = *trimmed == '\0';
  g_free(trimmed);
  const std::vector<Gtk::Widget*> rows = bar->mail_list_box_.get_children();
  if (empty || rows.empty()) {
    // With nothing to search the step still reports its end, so a listener is not left waiting.
    bar->find_done_.emit();
    co_return;
  }
  const bool case_sensitive = bar->case_sensitive_check_.get_active();
  // Rows are looked up by index at each step, as the deck may change while a search waits.
  const auto row_at = [&](int index) -> Gtk::Widget* {
    return index >= 0 ? static_cast<Gtk::Widget*>(bar->mail_list_box_.get_row_at_index(index)) : nullptr;
  };
  // The walk starts at the end of the deck, not at the current card; cards ahead of the current
  // one are passed over below.
  int index = forward ? 0 : int(rows.size()) - 1;
  bool wrapped = false;
  for (;;) {
    auto* card = dynamic_cast<ConversationWidget*>(row_at(index));
    if (card && card->get_webview()) {
      WebKitWebView* view = card->get_webview();
      // While a current view is set, other cards are skipped until the walk reaches it. With none
      // set, each loaded card is searched whole.
      if (!bar->current_web_view_ || bar->current_web_view_ == view) {
        const bool afresh = bar->current_web_view_ != view;
        const int match = co_await search_card(*card, text, case_sensitive, forward, afresh, bar->current_match_);
        bar = alive->bar;
        // An outdated step ends without emitting find_done_; the newer one reports instead.
        if (!bar || alive->finding != generation) co_return;
        const bool found = match >= 0;
        bar->current_match_ = match;
        if (found) {
          // The card may have left the deck while the search ran.
          for (ConversationWidget* c : bar->cards())
            if (c->get_webview() == view) c->set_collapsed(false);
          bar->set_current_web_view(view);
          break;
        }
        // The current card has no further match, so the place is cleared and the following cards
        // are searched afresh.
        bar->set_current_web_view(nullptr);
      }
    }
    index += forward ? 1 : -1;
    // Past the end the walk starts over, once. With a single card holding a single match, the
    // search from that match fails, the index wraps to 0, and the card, now searched afresh, gives
    // the same match again. Without any match, the second pass runs off the end and the loop
    // stops.
    if (!row_at(index) && !wrapped) {
      index = forward ? 0 : int(bar->mail_list_box_.get_children().size()) - 1;
      wrapped = true;
    }
    if (!row_at(index)) break;
  }
  // Reached with a match selected as well as after a fruitless walk; the signal itself does not
  // tell which.
  bar->find_done_.emit();
}
