#pragma once
// The byte form in which dragged photos travel inside one running program: each photo's 64-bit row
// id, 8 bytes in the machine's byte order. The bytes never leave the process, so no byte order is
// fixed.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

// `photos` is any range of photo pointers whose get_photo_id() returns an id with a 64-bit `id`.
template <class PhotoRange>
std::vector<uint8_t> serialize_photo_ids(const PhotoRange& photos) {
  std::vector<uint8_t> bytes;
  for (const auto& photo : photos) {
    int64_t id = photo->get_photo_id().id;
    size_t at = bytes.size();
    bytes.resize(at + sizeof id);
    std::memcpy(bytes.data() + at, &id, sizeof id);
  }
  return bytes;
}

// None for fewer than 8 bytes; otherwise one id per 8 bytes, trailing bytes ignored.
template <class PhotoID>
std::optional<std::vector<PhotoID>> unserialize_photo_ids(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof(int64_t)) return std::nullopt;
  std::vector<PhotoID> ids;
  for (size_t offset = 0; offset + sizeof(int64_t) <= bytes.size(); offset += sizeof(int64_t)) {
    int64_t id;
    std::memcpy(&id, bytes.data() + offset, sizeof id);
    ids.push_back(PhotoID(id));
  }
  return ids;
}
