// Arbitrary header text as addresses, envelope names, message ids, dates and subjects.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace {
// RFC 5322 atext runs joined by single dots; bytes of 8 bits pass, as in UTF-8 addresses.
bool is_dot_atom(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  static const std::string specials = "!#$%&'*+-/=?^_`{|}~";
  char previous = 0;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    bool ok = u >= 0x80 || std::isalnum(u) || specials.find(c) != std::string::npos ||
              (c == '.' && previous != '.');
    if (!ok) return false;
    previous = c;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Mirel::RFC822;
  static const bool quiet = (g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize,
                                                      gpointer) { return G_LOG_WRITER_HANDLED; },
                                                   nullptr, nullptr),
                             true);
  (void)quiet;
  init();
  std::string text(reinterpret_cast<const char*>(data), size);
  auto list = MailboxAddresses::create_from_rfc822_string(text);
  // What we write as header text must read back as the same addresses, for addresses a header can
  // carry as written: a local part and a domain that are dot-atoms (the parser also accepts broken
  // ones holding quotes, commas or angle brackets, which the writer passes on as they are).
  bool whole = true;
  for (const auto& a : *list) whole = whole && is_dot_atom(a->get_mailbox()) && is_dot_atom(a->get_domain());
  auto again = MailboxAddresses::create_from_rfc822_string(list->to_rfc822_string());
  if (whole && !again->equal_to(*list)) __builtin_trap();
  list->to_string();
  list->hash();
  for (const auto& a : *list) {
    a->is_valid();
    a->is_noreply();
    a->get_short_address();
  }
  auto imap = MailboxAddress::create_imap(text, std::nullopt, "box", "example.org");
  imap->to_rfc822_string();
  MessageIDList::create_from_rfc822_string(text)->to_rfc822_string();
  try {
    Date::create(text)->serialize();
  } catch (const Glib::Error&) {
  }
  Subject::create_decode(text)->strip_prefixes();
  return 0;
}
