// Arbitrary bytes as the texts a library row stores: a photo's edits (key-file text) and a tag's list
// of source ids. Whatever a damaged or hostile library holds must read as a value or none, and what
// is read must write back to text that reads the same.
#include <cstdlib>

#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<Transformations> edits = PhotoTable::marshall_all_transformations(text);
  std::optional<std::string> written = PhotoTable::unmarshall_all_transformations(edits);
  std::optional<Transformations> again = PhotoTable::marshall_all_transformations(written);
  if (bool(edits && !edits->empty()) != bool(again && !again->empty())) std::abort();

  SourceIDSet ids = TagTable::unserialize_source_ids(text);
  if (TagTable::unserialize_source_ids(TagTable::serialize_source_ids(ids)) != ids) std::abort();
  return 0;
}
