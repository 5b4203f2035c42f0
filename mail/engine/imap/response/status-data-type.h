#pragma once
// The STATUS items, used to ask for them and to read the answer.
#include <memory>
#include <vector>

namespace Mirel::Imap {

class AtomParameter;
class StringParameter;

enum class StatusDataType { MESSAGES = 0, RECENT = 1, UIDNEXT = 2, UIDVALIDITY = 3, UNSEEN = 4 };

// All five, in this order.
std::vector<StatusDataType> status_data_type_all();
// The wire word and nick ("messages", "uidnext", ...).
const char* status_data_type_to_string(StatusDataType type);
std::shared_ptr<AtomParameter> status_data_type_to_parameter(StatusDataType type);
// Any case; PARSE_ERROR "Unknown status data type \"%s\"" for another word.
StatusDataType status_data_type_from_parameter(const StringParameter& stringp);

}  // namespace Mirel::Imap
