#pragma once
// The kind of an untagged data line.
#include <memory>
#include <string>

namespace Mirel::Imap {

class AtomParameter;
class StringParameter;
class RootParameters;

enum class ServerDataType {
  CAPABILITY = 0,
  EXISTS = 1,
  EXPUNGE = 2,
  FETCH = 3,
  FLAGS = 4,
  LIST = 5,
  LSUB = 6,
  RECENT = 7,
  SEARCH = 8,
  STATUS = 9,
  XLIST = 10,
};

// The nick, also the wire word ("capability", ...).
const char* server_data_type_to_string(ServerDataType type);
const char* server_data_type_value_name(ServerDataType type);
std::shared_ptr<AtomParameter> server_data_type_to_parameter(ServerDataType type);
// Any case; "expunged" is EXPUNGE too. PARSE_ERROR "\"%s\" is not a valid server data type".
ServerDataType server_data_type_from_parameter(const StringParameter& param);
// The word at position 1 (CAPABILITY, FLAGS, LIST, LSUB, SEARCH, STATUS, XLIST) or else at
// position 2 (EXISTS, EXPUNGE, FETCH, RECENT); PARSE_ERROR "\"%s\" unrecognized server data".
ServerDataType server_data_type_from_response(const RootParameters& root);

}  // namespace Mirel::Imap
