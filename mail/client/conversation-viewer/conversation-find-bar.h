#pragma once
// The find-in-conversation bar over the viewer's deck: every message card marks and counts the text
// typed, and the next or previous match is searched card by card.
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/toolbar.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "common/task.h"

class ConversationWidget;

class ConversationFindBar : public Gtk::Revealer {
 public:
  explicit ConversationFindBar(Gtk::ListBox& mail_list_box);
  ~ConversationFindBar() override;

  void reveal(bool reveal);
  // Finds the next (forward) or previous match; the search runs on, its end shows in the deck.
  void find(bool forward);

  // What the bar shows, for its users and tests.
  Gtk::SearchEntry& get_search_entry() { return search_entry_; }
  Gtk::CheckButton& get_case_sensitive_check() { return case_sensitive_check_; }
  Gtk::Label& get_match_label() { return match_label_; }
  Gtk::ToolButton& get_previous_button() { return previous_button_; }
  Gtk::ToolButton& get_next_button() { return next_button_; }
  WebKitWebView* get_current_web_view() const { return current_web_view_; }
  // Which of the text's matches in that view was found last, from 0.
  int get_current_match() const { return current_match_; }
  // Emitted when a recount or a find has come to its end.
  sigc::signal<void()>& signal_matches_marked() { return matches_marked_; }
  sigc::signal<void()>& signal_find_done() { return find_done_; }

 private:
  // Work that outlives a call: it stops at its next step once the bar is gone or newer work began.
  struct Alive {
    ConversationFindBar* bar;
    unsigned marking = 0;
    unsigned finding = 0;
  };

  std::vector<ConversationWidget*> cards() const;
  void mark_text_matches();
  std::string trimmed_text() const;
  void unmark_text_matches();
  void set_current_web_view(WebKitWebView* view);
  // The index of the match found in the card's document, or -1: the first (or last) one when `afresh`,
  // else the one after (or before) `from`.
  static Halcyra::Task<int> search_card(ConversationWidget& card, std::string text, bool case_sensitive,
                                        bool forward, bool afresh, int from);
  static Halcyra::Task<> populate_and_mark(std::shared_ptr<Alive> alive, unsigned generation);
  static Halcyra::Task<> mark(std::shared_ptr<Alive> alive, unsigned generation);
  static Halcyra::Task<> run_find(std::shared_ptr<Alive> alive, unsigned generation, bool forward);

  Gtk::ListBox& mail_list_box_;
  Gtk::Toolbar toolbar_;
  Gtk::ToolButton close_button_;
  Gtk::ToolItem entry_item_;
  Gtk::SearchEntry search_entry_;
  Gtk::ToolButton previous_button_;
  Gtk::ToolButton next_button_;
  Gtk::ToolItem case_item_;
  Gtk::CheckButton case_sensitive_check_;
  Gtk::SeparatorToolItem spacer_;
  Gtk::ToolItem label_item_;
  Gtk::Label match_label_;
  WebKitWebView* current_web_view_ = nullptr;  // weak
  int current_match_ = -1;                     // of the text's matches in that view
  // The entry's text the last count was for, as typed.
  std::string counted_text_;
  std::shared_ptr<Alive> alive_;
  sigc::signal<void()> matches_marked_;
  sigc::signal<void()> find_done_;
};
