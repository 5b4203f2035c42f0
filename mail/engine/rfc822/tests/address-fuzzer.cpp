// Arbitrary header text as addresses, envelope names, message ids, dates and subjects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-subject.h"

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
  // What we write as header text must read back as the same addresses (for whole addresses: a
  // bare word without a domain is not one a header can carry on its own).
  bool whole = true;
  for (const auto& a : *list) whole = whole && !a->get_mailbox().empty() && !a->get_domain().empty();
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
