#pragma once
// FETCH items decoded straight from a line's tokens, for the common items of a listing (UID, FLAGS,
// INTERNALDATE, RFC822.SIZE, ENVELOPE) in the shapes servers send them. The values are the ones the
// parameter decoders make, by the same constructors; any other line is left to those decoders.
#include <memory>
#include <string>

#include "mail/engine/imap/parameter/detail/parameter-tokens.h"

namespace Mirel::RFC822 {
class Date;
}

namespace Mirel::Imap {
class FetchedData;
}

namespace Mirel::Imap::Detail {

// Whether every item of the FETCH list at `index` can be read from the tokens. Looks, builds nothing.
bool fetch_tokens_decodable(const TokenLine& line, uint32_t index);
// Decodes the item whose name is the token `name` (its value follows it) into `fetched`. Raises what
// the item's parameter decoder would raise.
void decode_fetch_token_item(const TokenLine& line, uint32_t name, FetchedData& fetched);

// The sent date of an envelope, or null (logged) when no parser understands it.
std::shared_ptr<RFC822::Date> decode_envelope_date(const std::string& text);

}  // namespace Mirel::Imap::Detail
