#pragma once
// A list of row ids bound as one parameter: `column IN (SELECT value FROM json_each(?))` reads the
// JSON array bound in its place. The statement's text stays the same whatever the list, so each
// connection prepares it once, instead of parsing a new statement for every list (and pushing the
// kept ones out).
#include <cstdint>
#include <string>
#include <vector>

namespace Mirel::ImapDB::IdArray {

#define MIREL_IMAPDB_IN_ID_ARRAY " IN (SELECT value FROM json_each(?))"

// The array to bind: "[1,2,3]".
inline std::string text(const std::vector<int64_t>& ids) {
  std::string out;
  out.reserve(ids.size() * 8 + 2);
  out += '[';
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

}  // namespace Mirel::ImapDB::IdArray
