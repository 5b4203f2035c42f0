/*
 * Builds mailbox addresses from plain or IMAP envelope parts and writes them back as text. Names
 * from IMAP are decoded once, on creation, so name_ holds readable text from then on. The get_
 * methods give that text as it is, for display, while the to_rfc822_ methods strip control
 * characters and quote where header syntax asks for it. Equality and hash look at the address
 * alone.
 */
#include "mail/engine/rfc822/rfc822-mailbox-address.h"

#include <glib.h>
#include <gmime/gmime.h>

#include <cstring>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/rfc822/detail/plain-header-text.h"
#include "mail/engine/rfc822/detail/rfc822-i18n.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::RFC822 {

namespace {

// RFC 2047 words must not hold blanks, but some servers' envelopes carry them; a blank inside a
// Q-encoded word stands for "_".
std::string repair_encoded_words(std::string text) {
  // Each pass handles one word: "=?UTF-8?Q?a b?=" becomes "=?UTF-8?Q?a_b?=". A word with no
  // closing "?=" is taken to reach the end of the text.
  size_t search = 0;
  while (true) {
    size_t start = text.find("=?", search);
    if (start == std::string::npos) break;
    size_t close = text.find("?=", start + 2);
    size_t end = close == std::string::npos ? text.size() : close + 2;
    std::string word = text.substr(start, end - start);
    if (word.find(' ') != std::string::npos) {
      std::string repaired = word;
      for (char& c : repaired)
        if (c == ' ') c = '_';
      // One byte replaces one byte, so the text keeps its length and `end` still points behind
      // this word after the replacement.
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + repaired.size()))
        text.replace(at, word.size(), repaired);
    }
    search = end;
  }
  return text;
}

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast keeps bytes from 0x80 up, which would be negative and dropped where char is signed.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// RFC 5322 atext; 8-bit bytes pass, as UTF-8 in headers (RFC 6532).
bool is_atext(char c) {
  auto u = static_cast<unsigned char>(c);
  // strchr also finds the zero that ends its list, so a zero byte has to be ruled out before the
  // call.
  return u >= 0x80 || g_ascii_isalnum(c) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
}

bool is_dot_atom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  // The first byte is known not to be a dot, so text[i - 1] is read only from the second byte on.
  // "a.b" passes, "a..b" fails at its second dot.
  for (size_t i = 0; i < text.size(); ++i)
    if (!is_atext(text[i]) && !(text[i] == '.' && text[i - 1] != '.')) return false;
  return true;
}

// Words of atext between single blanks, which a phrase may hold unquoted.
bool is_plain_phrase(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (char c : text)
    if (!is_atext(c) && c != ' ') return false;
  return true;
}

bool is_quoted_string(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\') {
      // An escape that takes the closing quote leaves the string open.
      if (++i + 1 >= text.size()) return false;
    } else if (text[i] == '"') {
      return false;
    }
  }
  return true;
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Escapes the two bytes that have a meaning inside a quoted string: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// Printable ASCII without quotes, escapes or encoded words: what decoding would give back unchanged.
bool is_plain_name(const std::string& name) {
  // Bytes from 0x80 up fail either way: they are below 0x20 where char is signed and above 0x7e
  // where it is not.
  for (char ch : name)
    if (ch < 0x20 || ch > 0x7e || ch == '"' || ch == '\\') return false;
  return name.find("=?") == std::string::npos;
}

std::string decode_imap_name(const std::string& name) {
  // Most display names; a fetch of many envelopes would otherwise spend its time here.
  if (is_plain_name(name)) return name;
  // From here the order matters: bytes become UTF-8, the quotes come off, and blanks inside
  // encoded words are mended before decoding, because the decoder splits the text at blanks.
  init();
  std::string text =
      g_utf8_validate(name.data(), name.size(), nullptr)
          ? name
          : Mime::take_string(g_mime_utils_decode_8bit(parser_options(), name.data(), name.size()));
  // GMime removes the quotes in place, so it needs a writable copy.
  Mime::OwnedCString unquoted(g_strdup(text.c_str()));
  g_mime_utils_unquote_string(unquoted.get());
  text = repair_encoded_words(unquoted.get());
  return Detail::decode_header_text(text);
}

}  // namespace

MailboxAddress::MailboxAddress(std::optional<std::string> name, std::optional<std::string> source_route,
                               std::string mailbox, std::string domain, std::string address)
    : name_(std::move(name)),
      source_route_(std::move(source_route)),
      mailbox_(std::move(mailbox)),
      domain_(std::move(domain)),
      address_(std::move(address)) {}

MailboxAddress::MailboxAddress(std::optional<std::string> name, std::string address)
    : name_(std::move(name)), address_(std::move(address)) {
  int at = Ascii::index_of(address_, '@');
  // With no "@", or with one as the first byte, mailbox_ and domain_ stay empty and only address_
  // carries the text.
  if (at > 0) {
    mailbox_ = address_.substr(0, at);
    domain_ = address_.substr(at + 1);
  }
}

std::shared_ptr<MailboxAddress> MailboxAddress::create(std::optional<std::string> name, std::string address) {
  return std::make_shared<MailboxAddress>(std::move(name), std::move(address));
}

std::shared_ptr<MailboxAddress> MailboxAddress::create_imap(const std::optional<std::string>& name,
                                                            std::optional<std::string> source_route,
                                                            std::string mailbox, std::string domain) {
  std::optional<std::string> decoded;
  if (name) decoded = decode_imap_name(*name);
  // Has to be built before mailbox and domain are moved into the constructor below. The source
  // route is stored but is no part of the address.
  std::string address = Halcyra::format("%s@%s", mailbox.c_str(), domain.c_str());
  return std::shared_ptr<MailboxAddress>(new MailboxAddress(std::move(decoded), std::move(source_route),
                                                            std::move(mailbox), std::move(domain),
                                                            std::move(address)));
}

bool MailboxAddress::is_valid_address(const std::string& address) {
  GError* error = nullptr;
  // Compiled on the first call and kept. `error` can be set only in that call, so after a failure
  // later calls log an empty reason and return false as well.
  static GRegex* regex = g_regex_new("[A-Z0-9._%+-]+@(?:[A-Z0-9-]+\\.)+[A-Z]{2,5}", G_REGEX_CASELESS,
                                     GRegexMatchFlags(0), &error);
  if (!regex) {
    HLOG_DEBUG("Regex error validating email address: %s", error ? error->message : "");
    if (error) g_error_free(error);
    return false;
  }
  return g_regex_match_full(regex, address.data(), address.size(), 0, GRegexMatchFlags(0), nullptr, nullptr);
}

bool MailboxAddress::is_noreply() const {
  // Only the mailbox is lowered; the items are compared as the translation gives them, so they
  // have to be in lower case. An item may match anywhere: "noreply" is found in "news-noreply-2".
  const std::string lower = String::down(mailbox_);
  std::string list = Detail::tr("no-reply;no_reply;noreply;do-not-reply;do_not_reply;donotreply");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    // An empty item (a stray ";" in a translation) would match every mailbox.
    if (!item.empty() && lower.find(item) != std::string_view::npos) return true;
    // After the last item this is one past the list's size, which ends the loop.
    start = end + 1;
  }
  return false;
}

std::string MailboxAddress::get_full_address() const {
  // An empty name counts as none, which avoids a result such as " <address>".
  if (String::is_empty(name_ ? std::string_view(*name_) : std::string_view())) return address_;
  return Halcyra::format("%s <%s>", name_->c_str(), address_.c_str());
}

std::string MailboxAddress::get_simple_address() const { return Halcyra::format("<%s>", address_.c_str()); }

std::string MailboxAddress::get_short_address() const {
  if (name_) return *name_;
  // A no-reply mailbox says nothing about the sender, so the domain stands in for it.
  return is_noreply() ? domain_ : mailbox_;
}

std::string MailboxAddress::to_rfc822_address() const {
  // Control characters cannot stand in a header: a line break would end it and start another.
  std::string address = without_controls(address_);
  // The domain holds no "@", so a quoted local part may.
  size_t at = address.rfind('@');
  if (at == std::string::npos || at == 0) return address;
  std::string_view local = std::string_view(address).substr(0, at);
  // A local part that is already quoted is kept, as quoting it again would make its quotes part of
  // the name. One such as "a b", with a bare blank, gets quotes.
  if (is_dot_atom(local) || is_quoted_string(local)) return address;
  return quote(local) + address.substr(at);
}

std::string MailboxAddress::to_rfc822_string() const {
  // Written with control characters, the whole mailbox would no longer parse and the recipient
  // would be lost.
  std::string name = name_ ? without_controls(*name_) : std::string();
  std::string address = to_rfc822_address();
  // Tested after stripping, so a name made only of control characters or blanks gives the bare
  // address.
  if (String::is_empty_or_whitespace(name)) return address;
  // A comma is not atext, so the name "Sales, North" is quoted; bare, it would read as two list
  // entries. The temporary from quote() lives until format() has returned.
  return Halcyra::format("%s <%s>", is_plain_phrase(name) ? name.c_str() : quote(name).c_str(),
                         address.c_str());
}

// Must stay in step with hash(): both ignore the name and work on address_ through the stri_
// functions, so that equal addresses share a hash.
bool MailboxAddress::equal_to(const MailboxAddress& other) const {
  return this == &other || String::stri_equal(address_, other.address_);
}

uint32_t MailboxAddress::hash() const { return String::stri_hash(address_); }

std::string MailboxAddress::list_to_string(const std::vector<std::shared_ptr<MailboxAddress>>& addrs,
                                           const std::string& empty,
                                           const std::function<std::string(const MailboxAddress&)>& fn) {
  if (addrs.empty()) return empty;
  if (addrs.size() == 1) return fn(*addrs[0]);
  std::string text;
  for (const auto& addr : addrs) {
    // The separator depends on the text so far, not on the position, so entries that fn turns into
    // nothing at the start leave no leading comma. The pointers must not be null.
    if (!text.empty()) text += ", ";
    text += fn(*addr);
  }
  return text;
}

}  // namespace Mirel::RFC822
