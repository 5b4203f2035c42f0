/*
 * Converts parsed FETCH values into the objects that describe a message. FetchDataDecoder::decode
 * picks a handler by the parameter's kind; the base handlers all raise TYPE_ERROR, and each
 * subclass overrides those its item can carry. That error also steers decode, which tries one
 * reading of an ambiguous value and moves on to the next when it is refused. Block items pass a
 * literal's buffer on untouched, while the envelope decoder reads its list by position. Decoders
 * hold nothing but their item, and fetch_data_specifier_get_decoder makes a new one on each call.
 */
#include "mail/engine/imap/response/fetch-data-decoder.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/envelope.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/rfc822-values.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/detail/fetch-token-reader.h"
#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822.h"

namespace Mirel::Imap {

namespace {

// The error code matters as much as the text: decode catches TYPE_ERROR, and no other code, as
// "try another reading". Being noreturn lets the base handlers end without a return value.
[[noreturn]] void refuse(FetchDataSpecifier item, const char* kind) {
  throw_error(Error::TYPE_ERROR, Halcyra::format("%s does not accept a %s parameter",
                                                 fetch_data_specifier_to_string(item), kind));
}

// A quoted "NIL" is ordinary text, for instance a message body of those three letters, but
// NilParameter::is_nil ignores quotes, so the class is checked first.
bool is_bare_nil(const StringParameter& stringp) {
  return !dynamic_cast<const QuotedStringParameter*>(&stringp) && NilParameter::is_nil(stringp);
}

// A bare NIL and "" give the same empty buffer. This is how the header decoder copes with the word
// NIL: decode_nil refuses it, decode falls through to decode_string, and the result is an empty
// header instead of the letters N, I, L.
std::shared_ptr<const Memory::Buffer> string_bytes(const StringParameter& stringp) {
  if (is_bare_nil(stringp) || stringp.is_empty()) return Memory::EmptyBuffer::get_instance();
  return Memory::StringBuffer::create(stringp.get_ascii());
}

// Each entry is itself a list in the fixed order name, route, mailbox, domain. An absent name or
// route stays nullopt, so it can be told from an empty one; mailbox and domain have no such
// distinction and are passed as plain text.
std::shared_ptr<RFC822::MailboxAddresses> parse_addresses(const ListParameter& listp) {
  std::vector<std::shared_ptr<RFC822::MailboxAddress>> addrs;
  for (int i = 0; i < listp.get_size(); ++i) {
    auto fields = listp.get_as_empty_list(i);
    auto name = fields->get_as_nullable_string(0);
    auto route = fields->get_as_nullable_string(1);
    auto mailbox = fields->get_as_empty_string(2);
    auto domain = fields->get_as_empty_string(3);
    addrs.push_back(RFC822::MailboxAddress::create_imap(
        name ? std::optional(name->get_ascii()) : std::nullopt,
        route ? std::optional(route->get_ascii()) : std::nullopt, mailbox->get_ascii(), domain->get_ascii()));
  }
  return RFC822::MailboxAddresses::create(std::move(addrs));
}

}  // namespace

namespace Detail {

std::shared_ptr<RFC822::Date> decode_envelope_date(const std::string& text) {
  // A Date header no parser understands is common in the wild; the message is still worth listing,
  // so it goes on without a date.
  try {
    return RFC822::Date::create(text);
  } catch (const Glib::Error& err) {
    // Only errors of the RFC822 domain mean an unreadable date; anything else goes on to the
    // caller.
    if (!RFC822::error_domain().matches(err)) throw;
    HLOG_DEBUG("Envelope without a date: %s", err.what().c_str());
  }
  return nullptr;
}

}  // namespace Detail

// The order of the checks counts: the server's bare word NIL arrives as a string parameter, so it
// has to be caught in the string branch, ahead of the NilParameter test at the end.
std::shared_ptr<MessageData> FetchDataDecoder::decode(const std::shared_ptr<Parameter>& param) {
  if (auto* stringp = param->as_string_parameter()) {
    if (is_bare_nil(*stringp)) {
      // A block item's NIL and a string item's word NIL are told apart by what each accepts.
      try {
        return decode_nil(*NilParameter::get_instance());
      } catch (const Glib::Error& err) {
        // A refusal leads on to decode_string with the word itself; any other error means the item
        // took the NIL and failed, and must not be hidden by a second attempt.
        if (!is_error(err, Error::TYPE_ERROR)) throw;
      }
    }
    return decode_string(*stringp);
  }
  if (auto* listp = param->as_list_parameter()) return decode_list(*listp);
  if (auto literalp = std::dynamic_pointer_cast<LiteralParameter>(param)) {
    // Lets a server send a short value, such as a date, as a literal. A decoder that overrides
    // decode_literal must also override accepts_literal, or its small literals are turned into
    // text first and bytes that are not valid UTF-8 are lost.
    if (!accepts_literal() && literalp->get_size() <= ListParameter::MAX_STRING_LITERAL_LENGTH) {
      try {
        return decode_string(*literalp->coerce_to_string_parameter());
      } catch (const Glib::Error& err) {
        // After a refusal decode_literal runs and raises in its turn, so the final message names
        // the literal the server sent and not the string tried in its place.
        if (!is_error(err, Error::TYPE_ERROR)) throw;
      }
    }
    return decode_literal(*literalp);
  }
  if (auto nilp = std::dynamic_pointer_cast<NilParameter>(param)) return decode_nil(*nilp);
  throw_error(Error::TYPE_ERROR,
              Halcyra::format("%s does not accept a %s", fetch_data_specifier_to_string(data_item_),
                              param ? param->get_type_name() : "missing parameter"));
}

// The four defaults below make refusal the starting point: a new decoder accepts nothing until it
// overrides a handler.
std::shared_ptr<MessageData> FetchDataDecoder::decode_string(const StringParameter&) {
  refuse(data_item_, "string");
}
std::shared_ptr<MessageData> FetchDataDecoder::decode_list(const ListParameter&) {
  refuse(data_item_, "list");
}
std::shared_ptr<MessageData> FetchDataDecoder::decode_literal(const LiteralParameter&) {
  refuse(data_item_, "literal");
}
std::shared_ptr<MessageData> FetchDataDecoder::decode_nil(const NilParameter&) { refuse(data_item_, "nil"); }

// Text that is not a number raises in as_int64, before create_checked is reached.
std::shared_ptr<MessageData> UIDDecoder::decode_string(const StringParameter& stringp) {
  return UID::create_checked(stringp.as_int64());
}

std::shared_ptr<MessageData> MessageFlagsDecoder::decode_list(const ListParameter& listp) {
  return MessageFlags::from_list(listp);
}

std::shared_ptr<MessageData> InternalDateDecoder::decode_string(const StringParameter& stringp) {
  return InternalDate::decode(stringp.get_ascii());
}

// The bounds turn a negative size into 0, so "-5" is stored as 0; text that is not a number still
// raises.
std::shared_ptr<MessageData> RFC822SizeDecoder::decode_string(const StringParameter& stringp) {
  return RFC822Size::create(stringp.as_int64(0, INT64_MAX));
}

// The ten positions are fixed by the protocol, so the indexes must not be reordered. From, sender
// and reply-to fall back to empty lists, while to, cc and bcc stay null when the server sends NIL.
std::shared_ptr<MessageData> EnvelopeDecoder::decode_list(const ListParameter& listp) {
  auto date = listp.get_as_nullable_string(0);
  auto subject = listp.get_as_empty_string(1);
  auto from = listp.get_as_empty_list(2);
  auto sender = listp.get_as_empty_list(3);
  auto reply_to = listp.get_as_empty_list(4);
  auto to = listp.get_as_nullable_list(5);
  auto cc = listp.get_as_nullable_list(6);
  auto bcc = listp.get_as_nullable_list(7);
  auto in_reply_to = listp.get_as_nullable_string(8);
  auto message_id = listp.get_as_nullable_string(9);

  // A missing date and one that no parser understands both end as null, so a reader of the
  // envelope cannot tell them apart.
  auto sent = date ? Detail::decode_envelope_date(date->get_ascii()) : nullptr;
  auto from_addrs = parse_addresses(*from);
  auto sender_addrs = parse_addresses(*sender);
  auto reply_to_addrs = parse_addresses(*reply_to);
  auto to_addrs = to ? parse_addresses(*to) : nullptr;
  auto cc_addrs = cc ? parse_addresses(*cc) : nullptr;
  auto bcc_addrs = bcc ? parse_addresses(*bcc) : nullptr;
  auto in_reply_to_ids =
      in_reply_to ? RFC822::MessageIDList::create_from_rfc822_string(in_reply_to->get_ascii()) : nullptr;
  // An empty identifier counts as none, so both NIL and "" give null.
  auto id =
      message_id && !message_id->is_empty() ? RFC822::MessageID::create(message_id->get_ascii()) : nullptr;
  return std::make_shared<Envelope>(std::move(sent), RFC822::Subject::create_decode(subject->get_ascii()),
                                    std::move(from_addrs), std::move(sender_addrs), std::move(reply_to_addrs),
                                    std::move(to_addrs), std::move(cc_addrs), std::move(bcc_addrs),
                                    std::move(in_reply_to_ids), std::move(id));
}

std::shared_ptr<MessageData> RFC822HeaderDecoder::decode_string(const StringParameter& stringp) {
  return RFC822Header::create(string_bytes(stringp));
}
// The buffer is handed over without passing through a string, so bytes in any charset reach the
// header parser unchanged.
std::shared_ptr<MessageData> RFC822HeaderDecoder::decode_literal(const LiteralParameter& literalp) {
  return RFC822Header::create(literalp.get_buffer());
}

std::shared_ptr<MessageData> RFC822TextDecoder::decode_string(const StringParameter& stringp) {
  return RFC822Text::create(string_bytes(stringp));
}
std::shared_ptr<MessageData> RFC822TextDecoder::decode_literal(const LiteralParameter& literalp) {
  return RFC822Text::create(literalp.get_buffer());
}
// The only override of decode_nil: an absent text becomes an empty one, so callers get an object
// and not a null. The bare word NIL ends here too, through the first attempt in decode.
std::shared_ptr<MessageData> RFC822TextDecoder::decode_nil(const NilParameter&) {
  return RFC822Text::create(Memory::EmptyBuffer::get_instance());
}

std::shared_ptr<MessageData> RFC822FullDecoder::decode_string(const StringParameter& stringp) {
  return RFC822Full::create(string_bytes(stringp));
}
std::shared_ptr<MessageData> RFC822FullDecoder::decode_literal(const LiteralParameter& literalp) {
  return RFC822Full::create(literalp.get_buffer());
}

// The caller owns the decoder it gets.
std::unique_ptr<FetchDataDecoder> fetch_data_specifier_get_decoder(FetchDataSpecifier item) {
  switch (item) {
    case FetchDataSpecifier::UID:
      return std::make_unique<UIDDecoder>();
    case FetchDataSpecifier::FLAGS:
      return std::make_unique<MessageFlagsDecoder>();
    case FetchDataSpecifier::INTERNALDATE:
      return std::make_unique<InternalDateDecoder>();
    case FetchDataSpecifier::ENVELOPE:
      return std::make_unique<EnvelopeDecoder>();
    case FetchDataSpecifier::RFC822:
      return std::make_unique<RFC822FullDecoder>();
    case FetchDataSpecifier::RFC822_HEADER:
      return std::make_unique<RFC822HeaderDecoder>();
    case FetchDataSpecifier::RFC822_SIZE:
      return std::make_unique<RFC822SizeDecoder>();
    case FetchDataSpecifier::RFC822_TEXT:
      return std::make_unique<RFC822TextDecoder>();
    // Items without a decoder in this file give null instead of an error, so the result must be
    // checked before use.
    default:
      return nullptr;
  }
}

}  // namespace Mirel::Imap
