/*
 * Ties a set of lookup answers to one header image. find() compares that image with the file's
 * present header, and keep() adopts a new image only after dropping the answers held under the old
 * one.
 */
#include "looked-up-rows.h"

namespace Vindle {

std::optional<LookedUpRows::Header> LookedUpRows::read_header(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return std::nullopt;
  Header header;
  // A short read (a new, empty file) is no header.
  if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK)
    return std::nullopt;
  // Bytes 18 and 19 are the read and write format versions: 2 is WAL.
  if (header[18] == 2 || header[19] == 2) return std::nullopt;
  return header;
}

std::optional<LookedUpRows::Row> LookedUpRows::find(sqlite3* db, const std::string& uri) {
  if (!header_) return std::nullopt;
  // A header that cannot be read comes back as nullopt, which never equals the engaged header_, so
  // it clears too.
  if (read_header(db) != header_) {
    clear();
    return std::nullopt;
  }
  auto it = rows_.find(uri);
  if (it == rows_.end()) return std::nullopt;
  return it->second;
}

void LookedUpRows::keep(sqlite3* db, const std::string& uri, Row row) {
  const auto header = read_header(db);
  if (!header) {
    clear();
    return;
  }
  if (header != header_) {
    clear();
    header_ = header;
  }
  size_t size = uri.size();
  for (const auto& value : row) size += value.size();
  if (size > max_bytes) return;
  // header_ stays, so the new row is still valid: a 4097th row ends up alone.
  if (rows_.size() >= max_rows || bytes_ + size > max_bytes) {
    rows_.clear();
    bytes_ = 0;
  }
  // A uri already present keeps its old row and is not counted twice.
  if (rows_.try_emplace(uri, std::move(row)).second) bytes_ += size;
}

void LookedUpRows::clear() {
  header_.reset();
  rows_.clear();
  bytes_ = 0;
}

}  // namespace Vindle
