#pragma once
// Growing a hash table once for a batch of insertions.
#include <cstddef>

namespace PhotosCoreDetail {

// Makes room for `more` entries; unlike a plain reserve it never shrinks the table, so calling it for
// every single insertion costs nothing.
template <class Table>
void reserve_more(Table& table, std::size_t more) {
  const std::size_t needed = table.size() + more;
  if (more > 1 && needed > table.bucket_count() * table.max_load_factor()) table.reserve(needed);
}

}  // namespace PhotosCoreDetail
