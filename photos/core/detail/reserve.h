#pragma once
// Growing a hash table once for a batch of insertions.
#include <algorithm>
#include <cstddef>

namespace PhotosCoreDetail {

// Makes room for `more` entries; unlike a plain reserve it never shrinks the table, so calling it for
// every single insertion costs nothing. It grows at least to twice the present size: batches that
// mostly hit keys already there (the same media on many tags) would otherwise rehash on every call.
template <class Table>
void reserve_more(Table& table, std::size_t more) {
  const std::size_t needed = table.size() + more;
  if (more > 1 && needed > table.bucket_count() * table.max_load_factor())
    table.reserve(std::max(needed, 2 * table.size()));
}

}  // namespace PhotosCoreDetail
