/*
 * Converts mail text between plain text and HTML, and runs DOM work through scripts in the web
 * document. The text half is synchronous: address matching feeds the linkifiers, while flowed text
 * comes from expanding numbered quotation placeholders into marked lines and then wrapping them.
 * The DOM half is coroutines that pack named arguments into a variant dictionary, await a
 * HalcyraDom script and unpack its result, with nodes passed as integer ids. linkify_document and
 * html_to_flowed_text join the halves: a script collects the text and the text functions work on
 * it. Control characters serve as marks between the steps.
 */
#include "mail/client/util/util-webkit.h"

#include <glib.h>
#include <glibmm/regex.h>

#include <cstring>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/memory/unowned-bytes-buffer.h"
#include "mail/engine/util/util-html.h"

namespace {

// A match starts with a scheme and colon, with "www" and a dot, or with a domain and slash. The
// tail may hold parentheses nested two deep and cannot end in common punctuation, so the full stop
// of a sentence stays outside the address.
const char* const ADDRESS_PATTERN =
    "(?i)\\b((?:[a-z][\\w-]+:(?:/{1,3}|[a-z0-9%])|www\\d{0,3}[.]|[a-z0-9.\\-]+[.][a-z]{2,4}/)"
    "(?:[^\\s()<>]+|\\(([^\\s()<>]+|(\\([^\\s()<>]+\\)))*\\))+(?:\\(([^\\s()<>]+|(\\([^\\s()<>]+\\)))*\\)|"
    "[^\\s`!()\\[\\]{};:'\".,<>?«»“”‘’]))";
const char* const SCHEME_PATTERN =
    "^(aim|apt|bitcoin|cvs|ed2k|ftp|file|finger|git|gtalk|http|https|irc|ircs|irc6|lastfm|ldap|ldaps|magnet|"
    "news|nntp|rsync|sftp|skype|smb|sms|svn|telnet|tftp|ssh|webcal|xmpp):";
// An opening tag with its closing tag on the same line, or a self-closed tag. "<b>x</b>" and
// "<br/>" match; "1 < 2" and a lone "<br>" do not.
const char* const MARKUP_PATTERN = "<([A-Z]*)(?: [^>]*)?>.*</(\\1)>|<[A-Z]*(?: [^>]*)?/>";
// For text already escaped, where ">" reads "&gt;". It can match nothing at all, so an unquoted
// line gives an empty match.
const char* const QUOTE_PREFIX_PATTERN = "^(&gt;)* ?";
// A decimal index between U+0091 and U+0092. The character after it is only looked at, so it can
// still be the "before" of a placeholder that follows. The dot does not match a newline, so both
// neighbours are empty at the ends of a line.
const char* const PLACEHOLDER_PATTERN = "(.?)\xC2\x91([0-9]*)\xC2\x92(?=(.?))";
// One per quotation level at the start of a line; append_flowed_line turns them into ">" signs.
const char* const QUOTE_MARK = "\x7F";
const char* const WRAP_OPEN = "<div style='white-space: pre;'>";
const char* const WRAP_CLOSE = "</div>";
// A hostile pasted document must not nest the conversion deeper than this.
constexpr int MAX_QUOTE_DEPTH = 256;

// Compiled at the first call and kept, since compiling for each text would be wasteful.
const Glib::RefPtr<Glib::Regex>& address_regex() {
  static const auto re = Glib::Regex::create(ADDRESS_PATTERN, Glib::REGEX_CASELESS);
  return re;
}
const Glib::RefPtr<Glib::Regex>& scheme_regex() {
  static const auto re = Glib::Regex::create(SCHEME_PATTERN, Glib::REGEX_CASELESS);
  return re;
}

}  // namespace

const char* address_pattern() { return ADDRESS_PATTERN; }

namespace {

bool has_known_scheme(const std::string& text) { return scheme_regex()->match(text); }

// Joining the result with "\n" gives the text back: "a\n" splits into "a" and "", and empty text
// into one empty line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so turning "&" into "&amp;" does not find its own
  // output. `from` must not be empty, or the search would match without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each match of the address pattern that also has a known scheme, with its byte range.
template <class F>
std::string replace_addresses(const std::string& text, F&& replacement) {
  std::string out;
  size_t last = 0;
  // The match keeps pointing into its subject: it must outlive the walk.
  const Glib::ustring subject(text);
  Glib::MatchInfo info;
  address_regex()->match(subject, info);
  while (info.matches()) {
    int start = 0, end = 0;
    // These are byte offsets, not character counts, so they index the std::string directly.
    info.fetch_pos(0, start, end);
    const std::string match = text.substr(size_t(start), size_t(end - start));
    // A match without a known scheme leaves `last` alone, so it is copied unchanged with the text
    // around it.
    if (has_known_scheme(match)) {
      out.append(text, last, size_t(start) - last);
      out += replacement(match);
      last = size_t(end);
    }
    if (!info.next()) break;
  }
  out.append(text, last, std::string::npos);
  return out;
}

// Puts each quotation in place of its placeholder, resolving the placeholders inside it first.
// `level` is the index of the quotation being resolved, -1 for the outer text. Every return from a
// nested call adds one mark per line, so a quotation two deep starts with two marks. With quotes
// {"a"}, "Hi" followed by placeholder 0 gives "Hi", a newline, a mark and "a".
std::string resolve_nesting_at(const std::string& text, const std::vector<std::string>& quotes, int level, int depth) {
  static const auto placeholder = Glib::Regex::create(PLACEHOLDER_PATTERN);
  std::string out;
  size_t last = 0;
  const Glib::ustring subject(text);
  Glib::MatchInfo info;
  placeholder->match(subject, info);
  while (info.matches()) {
    int start = 0, end = 0;
    info.fetch_pos(0, start, end);
    out.append(text, last, size_t(start) - last);
    last = size_t(end);
    const std::string before = info.fetch(1), key = info.fetch(2), after = info.fetch(3);
    char* rest = nullptr;
    // strtol would read an empty key as 0, a valid index. A number too big for long comes back as
    // LONG_MAX and fails the range test.
    const long index = key.empty() ? -1 : std::strtol(key.c_str(), &rest, 10);
    // Inner quotations come later in document order; any other reference (typed by the user, or a loop)
    // is not ours, so nothing can expand without end.
    if (index < 0 || index >= long(quotes.size()) || index <= level || depth >= MAX_QUOTE_DEPTH) {
      HLOG_DEBUG("Regex error in denesting blockquotes: Invalid key");
    } else {
      if (!before.empty()) out += before + "\n";
      out += quote_lines(resolve_nesting_at(quotes[size_t(index)], quotes, int(index), depth + 1));
      // Just the line break is added: the character itself lies beyond `last` and is copied with
      // the text that follows.
      if (!after.empty()) out += "\n";
    }
    if (!info.next()) break;
  }
  out.append(text, last, std::string::npos);
  return out;
}

// The lines of the flowed form for one source line (RFC 3676: soft breaks keep their space).
void append_flowed_line(std::string& out, std::string line) {
  // In flowed text a space at the end of a line means that the line goes on, so trailing blanks
  // must go. The signature separator "-- " is the exception and keeps its space.
  if (line != "-- ") {
    const size_t keep = line.find_last_not_of(" \t\r\n\v\f");
    line.erase(keep == std::string::npos ? 0 : keep + 1);
  }
  size_t level = 0;
  while (level < line.size() && line[level] == '\x7F') ++level;
  // Two marks give ">> ", and an unquoted line gets no prefix.
  const std::string prefix = level ? std::string(level, '>') + " " : std::string();
  std::string content = line.substr(level);
  if (content.empty()) {
    out += prefix + "\n";
    return;
  }
  while (!content.empty()) {
    // Without the extra space, a reader would take a typed ">" for a quotation, and mail stores
    // may alter a line that starts with "From". Quoted lines are shielded by their prefix.
    if (level == 0 && (content.compare(0, 1, ">") == 0 || content.compare(0, 4, "From") == 0)) content.insert(0, " ");
    size_t take;
    if (content.size() + prefix.size() <= 72) {
      take = content.size();
    } else {
      // With the prefix "> " the window is 70 bytes, and the search starts at index 69, so prefix
      // and content together stay within 72. The clamp keeps a prefix over 72 bytes from wrapping
      // the unsigned subtraction.
      const size_t window = 72 - std::min<size_t>(prefix.size(), 72);
      const size_t space = window ? content.rfind(' ', window - 1) : std::string::npos;
      if (space != std::string::npos) {
        // The space stays at the end of this line: it is the soft break by which a reader joins
        // the lines again.
        take = space + 1;
      } else {
        // The first word is wider than the window, so the line runs over, up to and including the
        // next space.
        const size_t first = content.find(' ');
        take = first == std::string::npos ? content.size() : first + 1;
        // Mail lines may hold at most 998 bytes before the line end. Clamping the prefix at 997
        // leaves room for at least one byte of content.
        take = std::min(take, 998 - std::min<size_t>(prefix.size(), 997));
        // A cut inside a character would leave both lines invalid UTF-8.
        while (take > 1 && take < content.size() && (static_cast<unsigned char>(content[take]) & 0xC0) == 0x80)
          --take;
      }
    }
    out += prefix + content.substr(0, take) + "\n";
    content.erase(0, take);
  }
}

}  // namespace

// Puts U+0001 on both sides of each link and cuts there: "see ", an address and " now" become a
// text, a link and a text piece.
std::vector<std::pair<bool, std::string>> linkify_split(const std::string& text) {
  const std::string bracketed = replace_addresses(text, [](const std::string& m) { return "\x01" + m + "\x01"; });
  if (bracketed == text) return {};
  std::vector<std::pair<bool, std::string>> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = bracketed.find('\x01', start);
    const std::string piece = bracketed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Text that begins or ends with a link leaves an empty piece there, which is dropped.
    if (!piece.empty()) pieces.emplace_back(has_known_scheme(piece), piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::string linkify_and_escape_plain_text(const std::string& text) {
  // The brackets become marks padded with spaces, so the address pattern stops at them. As "&gt;"
  // they would be taken into the address, since those are characters it accepts.
  std::string out = replace_all(replace_all(text, "<", " \x01 "), ">", " \x02 ");
  // Must come before the anchors are made, so that the entities added there are not escaped a
  // second time.
  out = replace_all(out, "&", "&amp;");
  out = replace_addresses(out, [](const std::string& m) {
    // An address may hold a double quote, which would end the href early.
    const std::string quoted = replace_all(m, "\"", "&quot;");
    return "<a href=\"" + quoted + "\">" + quoted + "</a>";
  });
  // Comes last, when the matching is over; the real brackets of the anchors are untouched because
  // only the marks are replaced.
  return replace_all(replace_all(out, " \x01 ", "&lt;"), " \x02 ", "&gt;");
}

std::string decorate_quotes(const std::string& escaped) {
  static const auto prefix = Glib::Regex::create(QUOTE_PREFIX_PATTERN);
  std::string out;
  int current = 0;
  for (const std::string& line : split_lines(escaped)) {
    const Glib::ustring subject(line);
    Glib::MatchInfo info;
    int start = 0, end = 0;
    if (prefix->match(subject, info)) info.fetch_pos(0, start, end);
    // "&gt;" is four bytes long, and the optional space is lost in the division: "&gt;&gt; hi"
    // matches 9 bytes, and 9 / 4 = 2.
    const int level = end / 4;
    // Just the change from the line before is written, so neighbouring lines of one depth share a
    // blockquote.
    for (; current < level; ++current) out += "<blockquote>";
    for (; current > level; --current) out += "</blockquote>";
    out += line.substr(size_t(end));
  }
  for (; current > 0; --current) out += "</blockquote>";
  return out;
}

// Adds one mark to each line, on top of those it has, which is how depth builds up. Empty text
// stays empty and does not become a lone mark.
std::string quote_lines(const std::string& text) {
  if (text.empty()) return text;
  std::string out;
  bool first = true;
  for (const std::string& line : split_lines(text)) {
    if (!first) out += "\n";
    first = false;
    out += QUOTE_MARK + line;
  }
  return out;
}

std::string resolve_nesting(const std::string& text, const std::vector<std::string>& quotes) {
  try {
    // Starting at level -1 lets the outer text refer to quotation 0.
    return resolve_nesting_at(text, quotes, -1, 0);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Regex error in denesting blockquotes: %s", e.what().c_str());
    return {};
  }
}

std::string flowed_text_from_parts(const std::string& text, const std::vector<std::string>& quotes) {
  // Done once the quotations are in place, so theirs are replaced too, and before wrapping, so
  // that lines can break at them.
  const std::string resolved = replace_all(resolve_nesting(text, quotes), "\xC2\xA0", " ");
  std::string out;
  for (const std::string& line : split_lines(resolved)) append_flowed_line(out, line);
  return out;
}

std::string assemble_data_uri(const std::string& mime_type, const Mirel::Memory::Buffer& buffer) {
  gchar* encoded;
  // A buffer that can lend its bytes is encoded straight from them; otherwise they are fetched as
  // an array.
  if (auto* unowned = dynamic_cast<const Mirel::Memory::UnownedBytesBuffer*>(&buffer)) {
    const auto span = unowned->to_unowned_uint8_array();
    encoded = g_base64_encode(span.data(), span.size());
  } else {
    const auto bytes = buffer.get_uint8_array();
    encoded = g_base64_encode(bytes.data(), bytes.size());
  }
  std::string uri = Halcyra::format("data:%s;base64,%s", mime_type.c_str(), encoded);
  g_free(encoded);
  return uri;
}

std::shared_ptr<Mirel::Memory::ByteBuffer> dissasemble_data_uri(const std::string& uri) {
  if (uri.compare(0, 5, "data:") != 0) return nullptr;
  // Starting at 6 asks for at least one character of type, and the size test for room for
  // "base64,".
  const size_t semicolon = uri.find(';', 6);
  if (semicolon == std::string::npos || uri.size() < semicolon + 1 + 7) return nullptr;
  // The seven characters after ";" are taken to be "base64"; from the comma on is the data, with
  // anything outside the alphabet skipped.
  std::string data;
  // For "data:a/b;base64,QUI=" the semicolon is at 8 and the loop starts at 15, on the comma,
  // which the filter drops.
  for (size_t i = semicolon + 1 + 6; i < uri.size(); ++i) {
    const char c = uri[i];
    if (g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=') data += c;
  }
  gsize size = 0;
  guchar* decoded = g_base64_decode(data.c_str(), &size);
  std::vector<uint8_t> bytes(decoded, decoded + size);
  g_free(decoded);
  // Read first: beside std::move(bytes) in one argument list, the size could be that of an emptied
  // vector.
  const size_t filled = bytes.size();
  return Mirel::Memory::ByteBuffer::create_take(std::move(bytes), filled);
}

std::optional<std::string> smart_escape(const std::optional<std::string>& text, bool wrap_markup) {
  if (!text) return std::nullopt;
  static const auto markup = Glib::Regex::create(MARKUP_PATTERN, Glib::REGEX_CASELESS);
  // The "pre" style keeps the line breaks and runs of spaces that HTML would fold.
  if (!markup->match(*text)) return WRAP_OPEN + Mirel::Html::escape_markup(*text) + WRAP_CLOSE;
  return wrap_markup ? WRAP_OPEN + *text + WRAP_CLOSE : *text;
}

// The DOM side, through the layer's scripts.

namespace {

// Ends the recursion of the template below when no pairs are left.
void add_args(GVariantBuilder*) {}
template <class... Rest>
void add_args(GVariantBuilder* builder, const char* name, GVariant* value, Rest... rest) {
  // The dictionary takes over the floating reference of `value`, so callers release nothing.
  g_variant_builder_add(builder, "{sv}", name, value);
  add_args(builder, rest...);
}
// The named arguments of a script call: args("id", value, "selector", value, ...).
template <class... Pairs>
GVariant* args(Pairs... pairs) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  add_args(&builder, pairs...);
  return g_variant_builder_end(&builder);
}
GVariant* id_of(WebKitDom::Node node) { return g_variant_new_int32(node.id); }
// The view need not end in a null byte, which GLib requires, hence the copy.
GVariant* str(std::string_view s) { return g_variant_new_string(std::string(s).c_str()); }

std::optional<WebKitDom::Node> node_or_none(const WebKitDom::Value& value) {
  if (value.is_null()) return std::nullopt;
  return WebKitDom::Node{value.to_int()};
}

void log_lines(const WebKitDom::Value& log) {
  // Passed as an argument and not as the format, so a "%" in a script's message prints as it is.
  for (unsigned i = 0, n = log.length(); i < n; ++i) HLOG_DEBUG("%s", log.at(i).to_string().c_str());
}

}  // namespace

namespace Util::DOM {

Halcyra::Task<std::optional<Node>> select(Document& document, Node node, std::string_view selector) {
  try {
    GVariant* arguments = args("id", id_of(node), "selector", str(selector));
    co_return node_or_none(co_await document.call("return HalcyraDom.select(id, selector);", arguments));
  } catch (const Glib::Error& e) {
    // Cancellation must reach the awaiting task; returned as none, it would look like a selector
    // without a match.
    if (Halcyra::is_cancelled(e)) throw;
    HLOG_DEBUG("Error selecting element %s: %s", std::string(selector).c_str(), e.what().c_str());
    co_return std::nullopt;
  }
}

Halcyra::Task<std::optional<Node>> clone_node(Document& document, Node node, bool deep) {
  // The flag travels as 0 or 1, since script calls take just strings and numbers.
  GVariant* arguments = args("id", id_of(node), "deep", g_variant_new_int32(deep));
  co_return node_or_none(co_await document.call("return HalcyraDom.clone(id, deep);", arguments));
}

// An error while selecting gives none, but an error while cloning is thrown to the caller.
Halcyra::Task<std::optional<Node>> clone_select(Document& document, Node node, std::string_view selector, bool deep) {
  const auto found = co_await select(document, node, selector);
  if (!found) co_return std::nullopt;
  co_return co_await clone_node(document, *found, deep);
}

Halcyra::Task<void> toggle_class(Document& document, Node element, std::string_view name, bool add) {
  GVariant* arguments = args("id", id_of(element), "name", str(name), "add", g_variant_new_int32(add));
  co_await document.call("HalcyraDom.toggleClass(id, name, add);", arguments);
}

Halcyra::Task<std::string> get_text_representation(Document& document, std::string_view exclude) {
  GVariant* arguments = args("exclude", str(exclude));
  const auto result = co_await document.call("return HalcyraDom.textRepresentation(exclude);", arguments);
  log_lines(result.get("log"));
  co_return result.get("text").to_string();
}

}  // namespace Util::DOM

Halcyra::Task<void> bind_event(WebKitDom::Document& document, std::string_view selector, std::string_view event,
                               std::string_view channel) {
  try {
    GVariant* arguments = args("selector", str(selector), "name", str(event), "channel", str(channel));
    co_await document.call("HalcyraDom.bindEvent(selector, name, channel);", arguments);
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) throw;
    // The caller is not told: it carries on without the event.
    HLOG_WARNING("Error setting up click handlers: %s", e.what().c_str());
  }
}

// One script call collects the text nodes as (id, text) entries; each text is split here and sent
// back on its own. An error in one node is logged and the next is tried, while an error in the
// collecting call is thrown.
Halcyra::Task<void> linkify_document(WebKitDom::Document& document) {
  const auto nodes = co_await document.call("return HalcyraDom.linkifyCollect();");
  for (unsigned i = 0, n = nodes.length(); i < n; ++i) {
    const auto entry = nodes.at(i);
    try {
      const auto pieces = linkify_split(entry.at(1).to_string());
      if (pieces.empty()) continue;
      // The call takes strings and numbers only: the pieces joined by U+0001 (which splits them
      // anyway), each one's kind a letter of `kinds`.
      std::string joined, kinds;
      for (const auto& [is_link, text] : pieces) {
        // `kinds` is empty just for the first piece, so it tells where a separator is due. A text
        // and a link give "TL" and two pieces with one U+0001 between them.
        if (!kinds.empty()) joined += '\x01';
        joined += text;
        kinds += is_link ? 'L' : 'T';
      }
      GVariant* arguments = args("id", g_variant_new_int32(entry.at(0).to_int()), "kinds", str(kinds), "pieces",
                                     str(joined));
      co_await document.call("HalcyraDom.linkifyApply(id, kinds, pieces);", arguments);
    } catch (const Glib::Error& e) {
      if (Halcyra::is_cancelled(e)) throw;
      HLOG_DEBUG("Error linkifying outgoing mail: %s", e.what().c_str());
    }
  }
}

Halcyra::Task<bool> node_is_child_of(WebKitDom::Document& document, WebKitDom::Node node, std::string_view tag) {
  GVariant* arguments = args("id", id_of(node), "tag", str(tag));
  co_return (co_await document.call("return HalcyraDom.nodeIsChildOf(id, tag);", arguments))
      .to_bool();
}

Halcyra::Task<std::optional<WebKitDom::Node>> closest_ancestor(WebKitDom::Document& document,
                                                               WebKitDom::Node element, std::string_view selector) {
  try {
    GVariant* arguments = args("id", id_of(element), "selector", str(selector));
    co_return node_or_none(co_await document.call("return HalcyraDom.closestAncestor(id, selector);", arguments));
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) throw;
    HLOG_WARNING("Failed to find ancestor: %s", e.what().c_str());
    co_return std::nullopt;
  }
}

Halcyra::Task<bool> is_descendant_of(WebKitDom::Document& document, std::optional<WebKitDom::Node> element,
                                     std::string_view selector) {
  // No element is an ordinary answer, given without a script call.
  if (!element) co_return false;
  try {
    GVariant* arguments = args("id", id_of(*element), "selector", str(selector));
    co_return (co_await document.call("return HalcyraDom.isDescendantOf(id, selector);", arguments))
        .to_bool();
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) throw;
    HLOG_WARNING("Problem traversing DOM: %s", e.what().c_str());
    co_return false;
  }
}

Halcyra::Task<std::string> html_to_flowed_text(WebKitDom::Document& document, WebKitDom::Node element) {
  GVariant* arguments = args("id", id_of(element));
  const auto parts = co_await document.call("return HalcyraDom.flowedParts(id);", arguments);
  log_lines(parts.get("log"));
  std::vector<std::string> quotes;
  const auto list = parts.get("quotes");
  // The order must be kept: the number in a placeholder is an index into this vector.
  for (unsigned i = 0, n = list.length(); i < n; ++i) quotes.push_back(list.at(i).to_string());
  co_return flowed_text_from_parts(parts.get("text").to_string(), quotes);
}
