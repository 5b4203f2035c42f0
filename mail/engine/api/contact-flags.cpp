/*
 * Converts a contact's flags to one line of text and back.
 */
#include "mail/engine/api/contact-flags.h"

#include <glib.h>

namespace Mirel {

const NamedFlag& ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES() {
  static const NamedFlag flag("ALWAYSLOADREMOTEIMAGES");
  return flag;
}

// Writes a blank after each name, then trims the ends: flags A and B give "A B ", which becomes "A
// B".
std::string ContactFlags::serialize() const {
  std::string out;
  for (const auto& flag : get_all()) out += flag.serialize() + " ";
  size_t begin = 0, end = out.size();
  while (begin < end && g_ascii_isspace(out[begin])) ++begin;
  while (end > begin && g_ascii_isspace(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::shared_ptr<ContactFlags> ContactFlags::deserialize(const std::string& str) {
  auto flags = create();
  // Without this return the loop would add one flag with an empty name.
  if (str.empty()) return flags;
  size_t start = 0;
  while (true) {
    // For "A B" the first blank is at 1, giving "A"; the search from 2 finds none, so the rest,
    // "B", is the last piece.
    size_t blank = str.find(' ', start);
    flags->add(NamedFlag(str.substr(start, blank == std::string::npos ? std::string::npos : blank - start)));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return flags;
}

}  // namespace Mirel
