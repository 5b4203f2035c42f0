/*
 * Turns the entry's text into a search expression on the current terminal and steps through its
 * matches. Edits replace the expression, while the two buttons only move within the one already
 * set. The terminal is looked up anew on each action, so an expression stays with the terminal
 * that was current at the edit.
 */
#include "apps/terminal/src/widgets/search-toolbar.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/image.h>
// Must stand before pcre2.h: width 0 leaves out the functions tied to a character width and keeps
// the option flags, which are all this code uses.
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include "apps/terminal/src/halcyra-terminal-window.h"
#include "apps/terminal/src/terminal-widget.h"
#include "common/log.h"

namespace Halcyra::Terminal::Widgets {

SearchToolbar::SearchToolbar(HalcyraTerminalWindow& window) : window_(window) {
  search_entry.set_placeholder_text(_("Find"));
  search_entry.set_size_request(250, -1);
  search_entry.set_margin_start(6);
  tool_arrow_.add(search_entry);

  auto* up = Gtk::make_managed<Gtk::Image>("go-up-symbolic", Gtk::ICON_SIZE_SMALL_TOOLBAR);
  up->set_pixel_size(16);
  previous_.set_icon_widget(*up);
  previous_.set_tooltip_text(_("Previous result"));
  auto* down = Gtk::make_managed<Gtk::Image>("go-down-symbolic", Gtk::ICON_SIZE_SMALL_TOOLBAR);
  down->set_pixel_size(16);
  next_.set_icon_widget(*down);
  next_.set_tooltip_text(_("Next result"));

  append(tool_arrow_);
  append(previous_);
  append(next_);
  show_all();
  set_toolbar_style(Gtk::TOOLBAR_ICONS);
  get_style_context()->add_class("search-bar");

  clear_.connect([this] { search_entry.set_text(""); });
  // GTK holds this signal back until typing pauses, so the expression is not rebuilt at each key.
  search_entry.signal_search_changed().connect(sigc::mem_fun(*this, &SearchToolbar::search_changed_cb));
  previous_.signal_clicked().connect(sigc::mem_fun(*this, &SearchToolbar::previous_search));
  next_.signal_clicked().connect(sigc::mem_fun(*this, &SearchToolbar::next_search));
}

void SearchToolbar::on_grab_focus() { search_entry.grab_focus(); }

void SearchToolbar::search_changed_cb() {
  auto* term = window_.current_terminal;
  if (!term) return;
  if (search_entry.get_text().empty()) {
    // An empty expression would match between every two characters.
    vte_terminal_search_set_regex(term->vte(), nullptr, 0);
    return;
  }
  // Escaping makes the search literal: a.b becomes a\.b and does not find axb.
  char* escaped = g_regex_escape_string(search_entry.get_text().c_str(), -1);
  GError* error = nullptr;
  // VTE needs multi-line matching on every search expression; case is ignored as asked.
  VteRegex* regex = vte_regex_new_for_search(escaped, -1, PCRE2_CASELESS | PCRE2_MULTILINE, &error);
  g_free(escaped);
  if (!regex) {
    HLOG_WARNING("There was an error to compile the regex: %s", error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  vte_terminal_search_set_regex(term->vte(), regex, 0);
  // The terminal holds its own reference, so this one is given up.
  vte_regex_unref(regex);
  // Past the last match the search goes on from the first.
  vte_terminal_search_set_wrap_around(term->vte(), true);
}

void SearchToolbar::previous_search() {
  if (auto* term = window_.current_terminal) vte_terminal_search_find_previous(term->vte());
}

void SearchToolbar::next_search() {
  if (auto* term = window_.current_terminal) vte_terminal_search_find_next(term->vte());
}

}  // namespace Halcyra::Terminal::Widgets
