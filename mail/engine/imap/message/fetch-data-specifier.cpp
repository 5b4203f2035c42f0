/*
 * Translates between the simple FETCH items and their words through one fixed table, ITEMS. Going
 * out, an item's enum value serves directly as the row number, and the wire word found there also
 * becomes the atom parameter. Coming in, a word is compared with row after row, and one that
 * matches none raises an error.
 */
#include "mail/engine/imap/message/fetch-data-specifier.h"

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

struct ItemNames {
  FetchDataSpecifier item;
  const char* wire;
  const char* nick;
};

// Row order must follow the enum's values, because the wire word and the nick are both fetched by
// index: RFC822_SIZE is 8 and takes the ninth row. A new enum item needs its row at the same
// position.
constexpr ItemNames ITEMS[] = {
    {FetchDataSpecifier::UID, "uid", "uid"},
    {FetchDataSpecifier::FLAGS, "flags", "flags"},
    {FetchDataSpecifier::INTERNALDATE, "internaldate", "internaldate"},
    {FetchDataSpecifier::ENVELOPE, "envelope", "envelope"},
    {FetchDataSpecifier::BODYSTRUCTURE, "bodystructure", "bodystructure"},
    {FetchDataSpecifier::BODY, "body", "body"},
    {FetchDataSpecifier::RFC822, "rfc822", "rfc822"},
    {FetchDataSpecifier::RFC822_HEADER, "rfc822.header", "rfc822-header"},
    {FetchDataSpecifier::RFC822_SIZE, "rfc822.size", "rfc822-size"},
    {FetchDataSpecifier::RFC822_TEXT, "rfc822.text", "rfc822-text"},
    {FetchDataSpecifier::FAST, "fast", "fast"},
    {FetchDataSpecifier::ALL, "all", "all"},
    {FetchDataSpecifier::FULL, "full", "full"},
};

}  // namespace

const char* fetch_data_specifier_to_string(FetchDataSpecifier item) {
  return ITEMS[static_cast<int>(item)].wire;
}

const char* fetch_data_specifier_nick(FetchDataSpecifier item) { return ITEMS[static_cast<int>(item)].nick; }

std::shared_ptr<AtomParameter> fetch_data_specifier_to_parameter(FetchDataSpecifier item) {
  return AtomParameter::create(fetch_data_specifier_to_string(item));
}

FetchDataSpecifier fetch_data_specifier_from_parameter(const StringParameter& strparam) {
  const std::string& word = strparam.get_ascii();
  for (const auto& names : ITEMS) {
    const std::string_view wire = names.wire;
    // Whole words must match, so "RFC822.SIZE" with 11 characters passes over the 6-character
    // "rfc822" row and goes on to its own.
    if (wire.size() == word.size() && Ascii::stri_equal(word, wire)) return names.item;
  }
  throw_error(Error::PARSE_ERROR,
              Halcyra::format("\"%s\" is not a valid fetch-command data item", strparam.to_string().c_str()));
}

}  // namespace Mirel::Imap
