#pragma once
// Header text decoded without GMime's general decoder where that can be done: it opens a charset
// converter for every text, and it joins the text of encoded words side by side before decoding, so
// base64 padding in one cuts off the rest. Folding, control characters, raw bytes that are not UTF-8,
// encoded words inside a word and broken encodings are left to the general decoder, which reads them
// as before.
#include <optional>
#include <string>
#include <string_view>

namespace Mirel::RFC822::Detail {

// Words between blanks, plain UTF-8 or encoded words in any charset the system converts, each well
// formed (base64 padding may be missing) and decoding to text that is shown as is; blanks between
// encoded words side by side are dropped. Nothing for any other text.
std::optional<std::string> decode_encoded_words(std::string_view raw);

// `raw` with each run of encoded words side by side in one charset, where a word but the last is B
// with padding or with its padding left out, rewritten as one B word of the run's bytes: GMime's
// parsers join such a run's text before decoding and lose the rest of it. Nothing when no run is.
std::optional<std::string> mend_split_encoded_words(std::string_view raw);

// Header text as it is shown: the forms above, anything else through GMime's general decoder.
std::string decode_header_text(const std::string& raw);

}  // namespace Mirel::RFC822::Detail
