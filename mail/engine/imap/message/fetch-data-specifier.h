#pragma once
// The simple FETCH data items, their wire words and the decoders of their answers.
#include <memory>
#include <string>

namespace Mirel::Imap {

class AtomParameter;
class FetchDataDecoder;
class StringParameter;

enum class FetchDataSpecifier {
  UID = 0,
  FLAGS = 1,
  INTERNALDATE = 2,
  ENVELOPE = 3,
  BODYSTRUCTURE = 4,
  BODY = 5,
  RFC822 = 6,
  RFC822_HEADER = 7,
  RFC822_SIZE = 8,
  RFC822_TEXT = 9,
  FAST = 10,
  ALL = 11,
  FULL = 12,
};

// The wire word ("uid", "rfc822.size", ...).
const char* fetch_data_specifier_to_string(FetchDataSpecifier item);
// The registered nick ("rfc822-size").
const char* fetch_data_specifier_nick(FetchDataSpecifier item);
std::shared_ptr<AtomParameter> fetch_data_specifier_to_parameter(FetchDataSpecifier item);
// Any letter case; PARSE_ERROR "\"%s\" is not a valid fetch-command data item" for another word.
FetchDataSpecifier fetch_data_specifier_from_parameter(const StringParameter& strparam);
// A new decoder of the item's answer; null for BODYSTRUCTURE, BODY, FAST, ALL and FULL.
std::unique_ptr<FetchDataDecoder> fetch_data_specifier_get_decoder(FetchDataSpecifier item);

}  // namespace Mirel::Imap
