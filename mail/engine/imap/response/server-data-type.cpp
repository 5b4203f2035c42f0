#include "mail/engine/imap/response/server-data-type.h"

#include <optional>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/response/detail/server-data-type-detail.h"
#include "mail/engine/imap/response/detail/word-match.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

// Views of the literals, so their NUL-terminated bytes serve as C strings too.
constexpr std::string_view NICKS[] = {"capability", "exists", "expunge", "fetch",  "flags", "list",
                                      "lsub",       "recent", "search",  "status", "xlist"};
constexpr const char* VALUE_NAMES[] = {
    "MIREL_IMAP_SERVER_DATA_TYPE_CAPABILITY", "MIREL_IMAP_SERVER_DATA_TYPE_EXISTS",
    "MIREL_IMAP_SERVER_DATA_TYPE_EXPUNGE",    "MIREL_IMAP_SERVER_DATA_TYPE_FETCH",
    "MIREL_IMAP_SERVER_DATA_TYPE_FLAGS",      "MIREL_IMAP_SERVER_DATA_TYPE_LIST",
    "MIREL_IMAP_SERVER_DATA_TYPE_LSUB",       "MIREL_IMAP_SERVER_DATA_TYPE_RECENT",
    "MIREL_IMAP_SERVER_DATA_TYPE_SEARCH",     "MIREL_IMAP_SERVER_DATA_TYPE_STATUS",
    "MIREL_IMAP_SERVER_DATA_TYPE_XLIST"};

std::optional<ServerDataType> from_word(std::string_view text) {
  using T = ServerDataType;
  text = Detail::as_c_string(text, 10);
  // By length first: most words a line starts with (numbers, tags) are none of these.
  switch (text.size()) {
    case 4:
      if (Detail::is_word(text, "list")) return T::LIST;
      if (Detail::is_word(text, "lsub")) return T::LSUB;
      break;
    case 5:
      if (Detail::is_word(text, "fetch")) return T::FETCH;
      if (Detail::is_word(text, "flags")) return T::FLAGS;
      if (Detail::is_word(text, "xlist")) return T::XLIST;
      break;
    case 6:
      if (Detail::is_word(text, "exists")) return T::EXISTS;
      if (Detail::is_word(text, "recent")) return T::RECENT;
      if (Detail::is_word(text, "search")) return T::SEARCH;
      if (Detail::is_word(text, "status")) return T::STATUS;
      break;
    case 7:
      if (Detail::is_word(text, "expunge")) return T::EXPUNGE;
      break;
    case 8:
      if (Detail::is_word(text, "expunged")) return T::EXPUNGE;
      break;
    case 10:
      if (Detail::is_word(text, "capability")) return T::CAPABILITY;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool is_position_one_word(ServerDataType type) {
  switch (type) {
    case ServerDataType::CAPABILITY:
    case ServerDataType::FLAGS:
    case ServerDataType::LIST:
    case ServerDataType::LSUB:
    case ServerDataType::SEARCH:
    case ServerDataType::STATUS:
    case ServerDataType::XLIST:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* server_data_type_to_string(ServerDataType type) { return NICKS[static_cast<int>(type)].data(); }

const char* server_data_type_value_name(ServerDataType type) { return VALUE_NAMES[static_cast<int>(type)]; }

std::shared_ptr<AtomParameter> server_data_type_to_parameter(ServerDataType type) {
  return AtomParameter::create(server_data_type_to_string(type));
}

ServerDataType server_data_type_from_parameter(const StringParameter& param) {
  auto type = from_word(param.get_ascii());
  if (!type)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("\"%s\" is not a valid server data type", param.to_string().c_str()));
  return *type;
}

namespace Detail {

std::optional<ServerDataType> try_server_data_type_from_response(const RootParameters& root) {
  std::string_view word;
  if (root.get_string_text(1, word)) {
    auto type = from_word(word);
    if (type && is_position_one_word(*type)) return type;
  }
  if (root.get_string_text(2, word)) {
    auto type = from_word(word);
    if (type && !is_position_one_word(*type)) return type;
  }
  return std::nullopt;
}

}  // namespace Detail

ServerDataType server_data_type_from_response(const RootParameters& root) {
  auto type = Detail::try_server_data_type_from_response(root);
  if (!type)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("\"%s\" unrecognized server data", root.to_string().c_str()));
  return *type;
}

}  // namespace Mirel::Imap
