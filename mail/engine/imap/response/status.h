#pragma once
// The status word of a status response.
#include <memory>
#include <string>

namespace Mirel::Imap {

class AtomParameter;
class StringParameter;

enum class Status { OK = 0, NO = 1, BAD = 2, PREAUTH = 3, BYE = 4 };

// The lower-case wire word ("ok", "no", ...).
const char* status_to_string(Status status);
// "MIREL_IMAP_STATUS_OK", ... for messages.
const char* status_value_name(Status status);
std::shared_ptr<AtomParameter> status_to_parameter(Status status);
// PARSE_ERROR "Unrecognized status response \"%s\"" for any other word.
Status status_from_parameter(const StringParameter& param);
// The same test without raising.
bool status_from_text(std::string_view text, Status& status);

}  // namespace Mirel::Imap
