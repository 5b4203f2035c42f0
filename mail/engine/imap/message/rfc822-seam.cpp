/*
 * Builds message header values (date, subject, addresses, message ids) from raw text with GMime,
 * and renders addresses and id lists as text again. Each factory that calls GMime first makes sure
 * the library is initialised, so callers need no setup step. Only an unreadable date raises an
 * error here.
 */
#include "mail/engine/imap/message/rfc822-seam.h"

#include <gmime/gmime.h>

#include <mutex>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"

namespace Mirel::Imap::Seam {

namespace {

void ensure_gmime() {
  static std::once_flag once;
  // GMime must be initialised before its decoders run; call_once makes concurrent first callers
  // wait until that is done.
  std::call_once(once, [] { g_mime_init(); });
}

// Takes ownership of a GLib-allocated string: copies it, then frees it. Null becomes an empty
// string, and g_free accepts null.
std::string take_string(char* str) {
  std::string value = str ? str : "";
  g_free(str);
  return value;
}

}  // namespace

std::shared_ptr<Date> Date::create(const std::string& rfc822) {
  ensure_gmime();
  GDateTime* dt = g_mime_utils_header_decode_date(rfc822.c_str());
  if (!dt)
    throw_error(Error::PARSE_ERROR, Halcyra::format("Unable to parse \"%s\": not ISO-8601 date", rfc822.c_str()));
  return std::make_shared<Date>(rfc822, Glib::wrap(dt));
}

std::shared_ptr<Subject> Subject::create_decode(const std::string& text) {
  ensure_gmime();
  if (text.empty()) return std::make_shared<Subject>("", "");
  // The decoded text comes first and the raw header second, so the original stays available.
  return std::make_shared<Subject>(take_string(g_mime_utils_header_decode_text(nullptr, text.c_str())), text);
}

MailboxAddress::MailboxAddress(std::optional<std::string> name, std::optional<std::string> source_route,
                               std::string mailbox, std::string domain)
    : name_(std::move(name)), source_route_(std::move(source_route)), mailbox_(std::move(mailbox)),
      domain_(std::move(domain)) {}

// Only the display name is decoded; route, mailbox and domain are passed on as received. A missing
// name stays missing, distinct from an empty one.
std::shared_ptr<MailboxAddress> MailboxAddress::create_imap(const std::optional<std::string>& name,
                                                            const std::optional<std::string>& source_route,
                                                            const std::string& mailbox, const std::string& domain) {
  ensure_gmime();
  std::optional<std::string> decoded;
  if (name) {
    std::string text = *name;
    // Invalid UTF-8 is repaired before decoding, so the bytes handed to GMime are valid.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
      text = take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    // Strips one enclosing pair of quotes, turning "Help Desk" in quotes into Help Desk. The size
    // check keeps a lone quote character from counting as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    decoded = take_string(g_mime_utils_header_decode_phrase(nullptr, text.c_str()));
  }
  return std::make_shared<MailboxAddress>(decoded, source_route, mailbox, domain);
}

// Without a domain the mailbox stands alone, with no trailing "@".
std::string MailboxAddress::get_address() const { return domain_.empty() ? mailbox_ : mailbox_ + "@" + domain_; }

std::string MailboxAddress::to_string() const {
  if (name_ && !name_->empty()) return *name_ + " <" + get_address() + ">";
  return get_address();
}

std::string MailboxAddresses::to_string() const {
  std::string text;
  for (const auto& addr : addrs_) {
    if (!text.empty()) text += ", ";
    text += addr->to_string();
  }
  return text;
}

std::shared_ptr<MessageIDList> MessageIDList::create_from_rfc822_string(const std::string& value) {
  ensure_gmime();
  std::vector<std::shared_ptr<MessageID>> ids;
  GMimeReferences* refs = g_mime_references_parse(nullptr, value.c_str());
  // A null result from the parser gives an empty list, not an error.
  if (refs) {
    for (int i = 0; i < g_mime_references_length(refs); ++i)
      ids.push_back(MessageID::create(g_mime_references_get_message_id(refs, i)));
    g_mime_references_free(refs);
  }
  return std::make_shared<MessageIDList>(std::move(ids));
}

std::string MessageIDList::to_string() const {
  std::string text;
  for (const auto& id : ids_) {
    if (!text.empty()) text += " ";
    // Angle brackets are added here, around ids held without them; several ids are separated by a
    // single space.
    text += "<" + id->get_value() + ">";
  }
  return text;
}

}  // namespace Mirel::Imap::Seam
