#include "mail/engine/imap/response/status.h"

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/response/detail/word-match.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {
constexpr std::string_view WORDS[] = {"ok", "no", "bad", "preauth", "bye"};
constexpr const char* VALUE_NAMES[] = {"MIREL_IMAP_STATUS_OK", "MIREL_IMAP_STATUS_NO",
                                       "MIREL_IMAP_STATUS_BAD", "MIREL_IMAP_STATUS_PREAUTH",
                                       "MIREL_IMAP_STATUS_BYE"};
}  // namespace

const char* status_to_string(Status status) { return WORDS[static_cast<int>(status)].data(); }

const char* status_value_name(Status status) { return VALUE_NAMES[static_cast<int>(status)]; }

std::shared_ptr<AtomParameter> status_to_parameter(Status status) {
  return AtomParameter::create(status_to_string(status));
}

bool status_from_text(std::string_view text, Status& status) {
  // Asked of most lines read: by length first.
  text = Detail::as_c_string(text, 7);
  if (text.size() < 2 || text.size() > 7) return false;
  for (int i = 0; i < 5; ++i) {
    if (Detail::is_word(text, WORDS[i])) {
      status = static_cast<Status>(i);
      return true;
    }
  }
  return false;
}

Status status_from_parameter(const StringParameter& param) {
  Status status;
  if (!status_from_text(param.get_ascii(), status))
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Unrecognized status response \"%s\"", param.to_string().c_str()));
  return status;
}

}  // namespace Mirel::Imap
