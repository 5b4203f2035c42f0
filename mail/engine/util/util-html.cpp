/*
 * Converts between plain text and HTML in both directions. Escaping and whitespace replacement
 * turn text into markup, tag stripping runs regular expressions over a fragment, and whole
 * documents are parsed by libxml2 and their tree flattened into text. Tag stripping leaves
 * character references alone, so the decoder belongs after it. The set of line-breaking elements
 * is shared, built on first use and only read afterwards.
 */
#include "mail/engine/util/util-html.h"

#include <glibmm/regex.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "mail/engine/util/detail/util-log.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Html {

namespace {

using BreakingSet = std::unordered_set<std::string, Ascii::StriHash, Ascii::StriEqual>;

unsigned init_count = 0;

const BreakingSet& breaking_elements() {
  // Built on the first call, whoever makes it, so lookups do not depend on init() having run. Hash
  // and equality ignore ASCII case and accept a string_view directly.
  static const BreakingSet set = {
      "address", "blockquote", "br",    "caption", "center", "dd",    "del",   "dir",      "div",    "dl",
      "dt",      "embed",      "h1",    "h2",      "h3",     "h4",    "h5",    "h6",       "hr",     "img",
      "ins",     "li",         "map",   "menu",    "noscript", "object", "ol", "p",        "pre",    "script",
      "table",   "tbody",      "td",    "tfoot",   "th",     "thead", "tr",    "ul",
  };
  return set;
}

std::string replace_all(std::string str, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, or the loop would find matches without end.
  for (size_t at = str.find(from); at != std::string::npos; at = str.find(from, at + to.size()))
    str.replace(at, from.size(), to);
  return str;
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

void init() {
  if (init_count++ == 0) breaking_elements();
}

std::string escape_markup(std::string_view text) {
  // Given a length, the validation also rejects an embedded NUL, so such text gives "" too.
  if (text.empty() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return {};
  std::unique_ptr<char, decltype(&g_free)> escaped(g_markup_escape_text(text.data(), gssize(text.size())), g_free);
  return escaped.get();
}

std::string preserve_whitespace(std::string_view text) {
  if (text.empty()) return {};
  // Spaces go first because "<br />" holds one itself, and "\r\n" goes before its single
  // characters so that the pair makes one break: "a b\r\nc" gives "a&nbsp;b<br />c".
  std::string out = replace_all(std::string(text), " ", "&nbsp;");
  out = replace_all(std::move(out), "\r\n", "<br />");
  out = replace_all(std::move(out), "\n", "<br />");
  return replace_all(std::move(out), "\r", "<br />");
}

std::string remove_html_tags(std::string_view input) {
  std::string text(input);
  // For "<b>hi</b" the counts are 2 and 1, so a '>' is added; any other imbalance returns the
  // input untouched.
  auto opening = std::count(text.begin(), text.end(), '<');
  auto closing = std::count(text.begin(), text.end(), '>');
  if (opening == closing + 1)
    text += '>';  // closes a tag cut off at the end
  else if (opening != closing)
    return std::string(input);
  try {
    // Script and style go before the general tag pattern, which would remove their tags and leave
    // their content behind as text.
    for (const char* pattern : {"<script[^>]*?>[\\s\\S]*?<\\/script>", "<style[^>]*?>[\\s\\S]*?<\\/style>", "<[^>]*>"}) {
      auto regex = Glib::Regex::create(pattern, Glib::REGEX_CASELESS);
      text = regex->replace(text.c_str(), -1, 0, "", static_cast<Glib::RegexMatchFlags>(0));
    }
  } catch (const Glib::Error& error) {
    Detail::debug_plain("util-html:131: Error stripping HTML tags: " + std::string(error.what()));
    return std::string(input);
  }
  return text;
}

std::string decode_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(at, amp - at));
    at = amp + 1;
    // The longest name HTML gives a character is 31 letters.
    const size_t semi = text.substr(0, std::min(text.size(), amp + 34)).find(';', at);
    gunichar c = 0;
    if (semi != std::string_view::npos && semi > at) {
      const std::string name(text.substr(at, semi - at));
      if (name[0] == '#') {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::string digits = name.substr(hex ? 2 : 1);
        // At most eight digits fit in 32 bits in either base, so stoul cannot throw on what passes
        // here.
        if (!digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos)
          c = gunichar(std::stoul(digits, nullptr, hex ? 16 : 10));
      } else if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
        c = entity->value;
      }
    }
    if (c == 0 || !g_unichar_validate(c)) {
      // Just the '&' is consumed and the scan goes on right behind it: in "a & b &lt; c" the first
      // candidate name, " b &lt", names nothing, yet "&lt;" is still decoded.
      out += '&';
      continue;
    }
    if (c == 0xA0) c = ' ';
    char utf8[6];
    out.append(utf8, size_t(g_unichar_to_utf8(c, utf8)));
    // Decoded output is not scanned again: "&amp;lt;" gives "&lt;".
    at = semi + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

bool element_needs_break(std::string_view element) { return breaking_elements().contains(element); }

void recurse_html_nodes_for_text(_xmlNode* node, std::string& text) {
  // Depth first with an explicit stack: hostile documents nest deeper than a thread's stack allows.
  std::vector<xmlNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    xmlNode* n = pending.back();
    pending.pop_back();
    // The sibling lies under the children pushed later, so it waits until their whole subtree is
    // done: "<p>a</p><p>b</p>" gives "\na\nb".
    if (n->next) pending.push_back(n->next);
    if (n->type == XML_TEXT_NODE) {
      if (n->content) text += reinterpret_cast<const char*>(n->content);
    } else if (n->type == XML_ELEMENT_NODE && n->name &&
               element_needs_break(reinterpret_cast<const char*>(n->name))) {
      text += '\n';
    }
    // Children come before the following siblings.
    if (n->children) pending.push_back(n->children);
  }
}

std::string html_to_text(std::string_view html, const std::string& encoding) {
  if (html.empty()) return {};
  constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOBLANKS |
                          HTML_PARSE_NONET | HTML_PARSE_COMPACT;
  static_assert(options == 0x10961);
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(html.data(), int(std::min<size_t>(html.size(), INT32_MAX)), "", encoding.c_str(), options));
  if (!doc) return {};
  std::string text;
  recurse_html_nodes_for_text(xmlDocGetRootElement(doc.get()), text);
  return text;
}

}  // namespace Mirel::Html
