/*
 * Decodes the items of a FETCH list directly from a line's flat token array, so that no parameter
 * objects are needed. fetch_tokens_decodable checks the whole list first, accepting it when each
 * name is in token_item's table and each value has the token shape its reader expects.
 * decode_fetch_token_item then turns one name and value pair into a typed object and files it in
 * the FetchedData. It repeats none of the shape checks, so it must be given pairs from an accepted
 * list. Both walk by index: a token's `end` is the index of its next sibling, which steps over
 * nested lists whole.
 */
#include "mail/engine/imap/response/detail/fetch-token-reader.h"

#include <optional>
#include <string_view>
#include <vector>

#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/rfc822-values.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/fetched-data.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap::Detail {

namespace {

constexpr int ENVELOPE_FIELDS = 10;
constexpr int ADDRESS_FIELDS = 4;

// The items read from tokens, by their wire word (any letter case, whole word).
std::optional<FetchDataSpecifier> token_item(std::string_view word) {
  // An item added here also needs a case in is_item_value, or its default refuses the whole list,
  // and one in decode_fetch_token_item, or nothing is stored for it.
  static constexpr FetchDataSpecifier ITEMS[] = {
      FetchDataSpecifier::UID, FetchDataSpecifier::FLAGS, FetchDataSpecifier::INTERNALDATE,
      FetchDataSpecifier::ENVELOPE, FetchDataSpecifier::RFC822_SIZE};
  for (auto item : ITEMS) {
    const std::string_view wire = fetch_data_specifier_to_string(item);
    if (wire.size() == word.size() && Ascii::stri_equal(word, wire)) return item;
  }
  return std::nullopt;
}

bool is_nil_text(std::string_view text) { return Ascii::stri_equal(text, NilParameter::VALUE); }

// The indices of the first `count` children of the list at `index`; false when it has fewer.
bool children(const TokenLine& line, uint32_t index, uint32_t* out, int count) {
  const Token& list = line.tokens[index];
  // Extra children are allowed and ignored: an address of five fields passes a request for four.
  if (list.size < static_cast<uint32_t>(count)) return false;
  uint32_t at = TokenLine::first_child(index);
  // Following `end` reaches siblings and not descendants. If the child at 8 is a list whose `end`
  // is 12, the next index written is 12.
  for (int i = 0; i < count; ++i, at = line.tokens[at].end) out[i] = at;
  return true;
}

// A field that get_as_string reads: a string, or a literal short enough to be read as one.
bool is_string_field(const TokenLine& line, uint32_t index) {
  const Token& token = line.tokens[index];
  if (token.is_string()) return true;
  // For a literal, `offset` is an index into line.literals, where its bytes are kept.
  return token.kind == TokenKind::LITERAL &&
         line.literals[token.offset]->get_size() <= ListParameter::MAX_STRING_LITERAL_LENGTH;
}

// A NIL word, quoted or not (a literal never is one).
bool is_nil_field(const TokenLine& line, uint32_t index) {
  const Token& token = line.tokens[index];
  return token.is_string() && is_nil_text(line.text_of(token));
}

// An address list field: a list of addresses, each a list of at least four string fields, or NIL.
bool is_address_list_field(const TokenLine& line, uint32_t index) {
  if (is_nil_field(line, index)) return true;
  const Token& list = line.tokens[index];
  if (list.kind != TokenKind::LIST) return false;
  // An empty list never enters the loop and is accepted; addresses() turns it into an empty set.
  for (uint32_t at = TokenLine::first_child(index); at < list.end; at = line.tokens[at].end) {
    uint32_t fields[ADDRESS_FIELDS] = {};
    if (line.tokens[at].kind != TokenKind::LIST || !children(line, at, fields, ADDRESS_FIELDS)) return false;
    for (uint32_t field : fields)
      if (!is_string_field(line, field)) return false;
  }
  return true;
}

bool is_envelope(const TokenLine& line, uint32_t index) {
  uint32_t fields[ENVELOPE_FIELDS] = {};
  if (line.tokens[index].kind != TokenKind::LIST || !children(line, index, fields, ENVELOPE_FIELDS))
    return false;
  // Fields 0, 1, 8 and 9 are the date, subject, in-reply-to and message id, and 2 to 7 are the
  // address lists. envelope() reads by these same positions, so the two must change together. NIL
  // passes here too, because a NIL word is itself a string token.
  for (int i : {0, 1, 8, 9})
    if (!is_string_field(line, fields[i])) return false;
  for (int i = 2; i <= 7; ++i)
    if (!is_address_list_field(line, fields[i])) return false;
  return true;
}

// Judges token kinds and not values. Whether a number is in range or a date parses is left to the
// decode step, where a failure costs one item instead of sending the whole list to the parameter
// path.
bool is_item_value(const TokenLine& line, FetchDataSpecifier item, uint32_t index) {
  const Token& value = line.tokens[index];
  switch (item) {
    case FetchDataSpecifier::UID:
    case FetchDataSpecifier::RFC822_SIZE:
      return value.kind == TokenKind::NUMBER;
    case FetchDataSpecifier::INTERNALDATE:
      return value.kind == TokenKind::QUOTED;
    case FetchDataSpecifier::FLAGS:
      if (value.kind != TokenKind::LIST) return false;
      // A single flag that is not a string token refuses the list; an empty flag list is accepted.
      for (uint32_t at = TokenLine::first_child(index); at < value.end; at = line.tokens[at].end)
        if (!line.tokens[at].is_string()) return false;
      return true;
    case FetchDataSpecifier::ENVELOPE:
      return is_envelope(line, index);
    default:
      return false;
  }
}

// A string field's text as get_as_string reads it.
std::string field_text(const TokenLine& line, uint32_t index) {
  const Token& token = line.tokens[index];
  if (token.kind == TokenKind::LITERAL) return line.literals[token.offset]->get_valid_utf8();
  return std::string(line.text_of(token));
}

// get_as_nullable_string and get_as_empty_string.
std::optional<std::string> nullable_field(const TokenLine& line, uint32_t index) {
  // NIL becomes nullopt while an empty quoted string stays an empty string, so callers can tell
  // them apart. empty_field gives the same result for both.
  if (is_nil_field(line, index)) return std::nullopt;
  return field_text(line, index);
}
std::string empty_field(const TokenLine& line, uint32_t index) {
  if (is_nil_field(line, index)) return {};
  return field_text(line, index);
}

// NIL yields an empty set, not null, because a token that is not a list skips the loop. A caller
// that wants null for NIL has to test for it first, as envelope() does for some fields.
std::shared_ptr<RFC822::MailboxAddresses> addresses(const TokenLine& line, uint32_t index) {
  std::vector<std::shared_ptr<RFC822::MailboxAddress>> addrs;
  const Token& list = line.tokens[index];
  if (list.kind == TokenKind::LIST) {
    addrs.reserve(list.size);
    for (uint32_t at = TokenLine::first_child(index); at < list.end; at = line.tokens[at].end) {
      uint32_t f[ADDRESS_FIELDS] = {};
      // The result can be ignored because is_address_list_field has already found four fields in
      // each address. Without that check the indices would stay 0 and point at the line's first
      // token.
      children(line, at, f, ADDRESS_FIELDS);
      auto name = nullable_field(line, f[0]);
      auto route = nullable_field(line, f[1]);
      addrs.push_back(
          RFC822::MailboxAddress::create_imap(name, route, empty_field(line, f[2]), empty_field(line, f[3])));
    }
  }
  return RFC822::MailboxAddresses::create(std::move(addrs));
}

std::shared_ptr<MessageData> envelope(const TokenLine& line, uint32_t index) {
  uint32_t f[ENVELOPE_FIELDS] = {};
  children(line, index, f, ENVELOPE_FIELDS);
  // In the order of the parameter decoder, whose date may log.
  const auto date = nullable_field(line, f[0]);
  const std::string subject = empty_field(line, f[1]);
  auto sent = date ? decode_envelope_date(*date) : nullptr;
  // NIL is treated in two ways here: from, sender and reply-to become empty sets, while to, cc and
  // bcc become null. An empty list still gives an empty set for all six.
  auto from = addresses(line, f[2]);
  auto sender = addresses(line, f[3]);
  auto reply_to = addresses(line, f[4]);
  auto to = is_nil_field(line, f[5]) ? nullptr : addresses(line, f[5]);
  auto cc = is_nil_field(line, f[6]) ? nullptr : addresses(line, f[6]);
  auto bcc = is_nil_field(line, f[7]) ? nullptr : addresses(line, f[7]);
  const auto in_reply_to = nullable_field(line, f[8]);
  const auto message_id = nullable_field(line, f[9]);
  auto in_reply_to_ids =
      in_reply_to ? RFC822::MessageIDList::create_from_rfc822_string(*in_reply_to) : nullptr;
  // An empty message id counts as absent, like NIL. An empty in-reply-to is still handed to the id
  // list parser.
  auto id = message_id && !message_id->empty() ? RFC822::MessageID::create(*message_id) : nullptr;
  return std::make_shared<Envelope>(std::move(sent), RFC822::Subject::create_decode(subject), std::move(from),
                                    std::move(sender), std::move(reply_to), std::move(to), std::move(cc),
                                    std::move(bcc), std::move(in_reply_to_ids), std::move(id));
}

}  // namespace

// `index` must be that of a list token. The answer covers the whole list, so one name outside the
// table, such as a body section, refuses all of it. An empty list is accepted and has nothing to
// decode.
bool fetch_tokens_decodable(const TokenLine& line, uint32_t index) {
  const Token& list = line.tokens[index];
  // With an odd count the last name would have no value, and name.end would point past the list.
  if (list.size % 2 != 0) return false;
  for (uint32_t at = TokenLine::first_child(index); at < list.end;) {
    const Token& name = line.tokens[at];
    if (!name.is_string()) return false;
    auto item = token_item(line.text_of(name));
    if (!item || !is_item_value(line, *item, name.end)) return false;
    // Steps over the value to the next name: with a name at 1 and a list value at 2 whose `end` is
    // 6, the next name is at 6.
    at = line.tokens[name.end].end;
  }
  return true;
}

void decode_fetch_token_item(const TokenLine& line, uint32_t name, FetchedData& fetched) {
  // Dereferenced unchecked, which holds only for a name that fetch_tokens_decodable accepted.
  const FetchDataSpecifier item = *token_item(line.text_of(name));
  const uint32_t value = line.tokens[name].end;
  std::shared_ptr<MessageData> data;
  switch (item) {
    case FetchDataSpecifier::UID:
      data = UID::create_checked(StringParameter::text_as_int64(line.text_of(value)));
      break;
    case FetchDataSpecifier::RFC822_SIZE:
      data = RFC822Size::create(StringParameter::text_as_int64(line.text_of(value), 0, INT64_MAX));
      break;
    case FetchDataSpecifier::INTERNALDATE:
      data = InternalDate::decode(std::string(line.text_of(value)));
      break;
    case FetchDataSpecifier::FLAGS: {
      std::vector<std::shared_ptr<MessageFlag>> flags;
      flags.reserve(line.tokens[value].size);
      for (uint32_t at = TokenLine::first_child(value); at < line.tokens[value].end; at = line.tokens[at].end)
        flags.push_back(MessageFlag::create(std::string(line.text_of(at))));
      data = MessageFlags::create(flags);
      break;
    }
    case FetchDataSpecifier::ENVELOPE:
      data = envelope(line, value);
      break;
    default:
      // Leaves before the store below, so no null value enters the map; FetchedData::to_string
      // dereferences each one.
      return;
  }
  // Reached only once the value is built, so an item that throws leaves the map as it was. A
  // repeated item replaces the earlier value.
  fetched.get_data_map()[item] = std::move(data);
}

}  // namespace Mirel::Imap::Detail
