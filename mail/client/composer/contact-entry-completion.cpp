/*
 * Offers contacts for one address of a comma-separated entry, the one the cursor stands in. As the
 * text changes, GTK asks match about the store's rows; match cuts that address out of the text,
 * tests it against the contact's email and name, and writes the bolded result into the row for the
 * popup. A chosen row goes through on_match_selected, which puts the contact's address in place of
 * the typed piece. A row merely reached with the keyboard is remembered until trigger_selection
 * inserts it or reset_selection drops it.
 */
#include "mail/client/composer/contact-entry-completion.h"

#include <glib.h>
#include <glibmm/markup.h>
#include <glibmm/regex.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/entry.h>

namespace {

std::string strip(const std::string& text) {
  const char* ws = " \t\n\r\f\v";
  size_t start = text.find_first_not_of(ws);
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(ws);
  return text.substr(start, end - start + 1);
}

// Brings precomposed letters and letter-plus-accent sequences to one form, so they compare equal.
// g_utf8_normalize returns null on invalid UTF-8, and the text then passes through unchanged.
std::string normalize_default(const std::string& text) {
  gchar* normalized = g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT);
  if (!normalized) return text;
  std::string out(normalized);
  g_free(normalized);
  return out;
}

std::string casefold(const std::string& text) {
  gchar* folded = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(folded);
  g_free(folded);
  return out;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

ContactEntryCompletion::ContactEntryCompletion(const Glib::RefPtr<ContactListStore>& list_store)
    : list_store_(list_store) {
  set_model(list_store_);
  set_match_func(sigc::mem_fun(*this, &ContactEntryCompletion::match));
  auto* cell = Gtk::make_managed<Gtk::CellRendererText>();
  pack_start(*cell, true);
  add_attribute(cell->property_markup(), ContactListStore::columns().contact_markup_name);
  set_inline_selection(true);
  // Runs ahead of GTK's default handler, which would write the highlighted row into the entry; the
  // true returned by cursor_on_match stops it. GTK emits this signal only with inline selection
  // on.
  signal_cursor_on_match().connect(sigc::mem_fun(*this, &ContactEntryCompletion::cursor_on_match), false);
}

Glib::RefPtr<ContactEntryCompletion> ContactEntryCompletion::create(const Glib::RefPtr<ContactListStore>& list_store) {
  if (!list_store) {
    g_critical("IS_CONTACT_LIST_STORE (list_store)");
    return {};
  }
  return Glib::RefPtr<ContactEntryCompletion>(new ContactEntryCompletion(list_store));
}

// The position counts characters, not bytes. Empty or invalid text, or a position outside it,
// gives the default result of one empty piece at index 0, so pieces[index] exists for the caller
// either way.
ContactEntryCompletion::CurrentAddress ContactEntryCompletion::find_current_address(const std::string& text,
                                                                                    int cursor_position) {
  CurrentAddress out;
  if (text.empty() || cursor_position < 0 || !g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
    return out;
  glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  if (cursor_position > length) return out;
  // The splitting below works on bytes: after a leading two-byte letter, cursor position 1 is
  // offset 2.
  size_t cursor = static_cast<size_t>(g_utf8_offset_to_pointer(text.c_str(), cursor_position) - text.c_str());

  out.pieces.clear();
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    out.pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  size_t start = 0;
  for (size_t i = 0; i < out.pieces.size(); ++i) {
    // The extra 1 is the comma, so a cursor right before a comma still belongs to the piece it
    // ends. For "ann, bo" with the cursor at 6, the first piece ends at 4 and is passed; the
    // second ends at 8 and is taken, giving the key "b" and the remainder "o".
    size_t end = start + out.pieces[i].size() + 1;
    if (end > cursor) {
      out.index = i;
      out.key = casefold(normalize_default(strip(out.pieces[i].substr(0, cursor - start))));
      out.remainder = strip(out.pieces[i].substr(cursor - start));
      return out;
    }
    start = end;
  }
  out.index = out.pieces.size() - 1;
  return out;
}

ContactEntryCompletion::CurrentAddress ContactEntryCompletion::current_address() const {
  const Gtk::Entry* entry = const_cast<ContactEntryCompletion*>(this)->get_entry();
  if (!entry) return {};
  return find_current_address(entry->get_text().raw(), entry->get_position());
}

bool ContactEntryCompletion::prefix_match(const std::string& needle, const std::string& haystack,
                                          std::string& highlighted) {
  highlighted.clear();
  if (needle.empty() || haystack.empty()) return false;
  bool matched = false;
  std::string result = haystack;
  try {
    // The needle is escaped so that typed dots or brackets match literally, and the word boundary
    // before it lets "sm" find "Ann Smith" but not "Chasm".
    auto regex = Glib::Regex::create("\\b" + Glib::Regex::escape_string(normalize_default(needle)),
                                     Glib::REGEX_CASELESS);
    std::string normalized = normalize_default(haystack);
    if (regex->match(normalized)) {
      // Control characters stand in for the bold tags here, because real tags would be escaped
      // along with the text. Escaping turns the two characters into numeric references, which are
      // then swapped for the tags.
      result = regex->replace(normalized, 0, "\u0091\\0\u0092", Glib::RegexMatchFlags(0));
      matched = true;
    }
  } catch (const Glib::Error& e) {
    g_debug("Error matching regex: %s", e.what().c_str());
    matched = false;
    result = haystack;
  }
  highlighted = Glib::Markup::escape_text(result);
  replace_all(highlighted, "&#x91;", "<b>");
  replace_all(highlighted, "&#x92;", "</b>");
  return matched;
}

// The key GTK passes covers the entire entry, so it is ignored in favour of the address at the
// cursor. An empty key matches nothing, which keeps the popup away right after a comma.
bool ContactEntryCompletion::match(const Glib::ustring&, const Gtk::TreeModel::const_iterator& iter) {
  CurrentAddress current = current_address();
  std::shared_ptr<Mirel::Contact> contact = (*iter)[ContactListStore::columns().contact_object];
  if (!contact) return false;
  std::string address;
  bool address_matched = prefix_match(current.key, contact->get_email(), address);
  std::string name;
  const auto& real_name = contact->get_real_name();
  // A name that does not match still comes back escaped but unbolded, so a row found by its email
  // alone shows its name too.
  bool name_matched = real_name && prefix_match(current.key, *real_name, name);
  std::string result = real_name && !real_name->empty()
                           ? name + Glib::Markup::escape_text(" <").raw() + address + Glib::Markup::escape_text(">").raw()
                           : address;
  if (!address_matched && !name_matched) return false;
  // The path round trip turns the const iterator into one that can be written through.
  list_store_->set_highlighted_result(list_store_->get_iter(list_store_->get_path(iter)), result, current.key);
  return true;
}

bool ContactEntryCompletion::cursor_on_match(const Gtk::TreeIter& iter) {
  // A row reference follows its row when the store is re-sorted, which a stored path would not.
  last_row_.emplace(list_store_, list_store_->get_path(iter));
  return true;
}

bool ContactEntryCompletion::on_match_selected(const Gtk::TreeIter& iter) {
  std::string address = list_store_->get_rfc822_string(iter);
  Gtk::Entry* entry = get_entry();
  if (!entry) return false;
  CurrentAddress current = current_address();
  current.pieces[current.index] = address;
  // Text behind the cursor becomes a piece of its own after the inserted address instead of being
  // lost.
  if (!strip(current.remainder).empty())
    current.pieces.insert(current.pieces.begin() + static_cast<long>(current.index) + 1, current.remainder);
  std::string text;
  int position = 0;
  for (size_t i = 0; i < current.pieces.size(); ++i) {
    text += current.pieces[i] + ", ";
    // Only pieces up to the inserted one count, in characters plus 2 for the separator: a
    // 15-character address in first place leaves the cursor at 17, ready for the next one.
    if (i <= current.index)
      position += static_cast<int>(g_utf8_strlen(current.pieces[i].c_str(), -1)) + 2;
  }
  entry->set_text(text);
  entry->set_position(position);
  return true;
}

void ContactEntryCompletion::trigger_selection() {
  if (!last_row_) return;
  Gtk::TreePath path = last_row_->get_path();
  // Forgotten before inserting, since one highlight may be inserted only once and the entry's
  // change handler may call reset_selection meanwhile. The path was copied out first and is empty
  // if the row has been removed.
  last_row_.reset();
  if (!path.empty()) {
    if (auto iter = list_store_->get_iter(path)) on_match_selected(iter);
  }
}

void ContactEntryCompletion::reset_selection() { last_row_.reset(); }
