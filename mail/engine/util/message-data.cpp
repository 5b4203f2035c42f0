/*
 * Value types compare, hash and print themselves here. String and 64-bit values compute their hash
 * on first use and keep it in an atomic, which string equality then uses. Block values hold a
 * shared buffer that is checked on construction.
 */
#include <cinttypes>

#include "common/printf.h"
#include "mail/engine/memory/empty-buffer.h"
#include "mail/engine/util/block-message-data.h"
#include "mail/engine/util/detail/precondition.h"
#include "mail/engine/util/int-message-data.h"
#include "mail/engine/util/int64-message-data.h"
#include "mail/engine/util/string-message-data.h"

namespace Mirel::MessageData {

bool StringMessageData::equal_to(const StringMessageData& other) const {
  if (this == &other) return true;
  // Differing hashes settle the answer without reading the text. Equal hashes can be a collision,
  // so the values decide.
  return hash() == other.hash() && value_ == other.value_;
}

uint32_t StringMessageData::hash() const {
  uint32_t hash = hash_.load(std::memory_order_relaxed);
  // A text whose real hash equals NOT_HASHED is simply hashed again on each call.
  if (hash == NOT_HASHED) {
    // Hashing stops at the first NUL, so texts differing only after one share a hash; equal_to
    // still tells them apart.
    hash = g_str_hash(value_.c_str());
    hash_.store(hash, std::memory_order_relaxed);
  }
  return hash;
}

std::string IntMessageData::to_string() const { return Halcyra::format("%i", value_); }

std::string Int64MessageData::to_string() const { return Halcyra::format("%" PRId64, value_); }

uint32_t Int64MessageData::hash() const {
  uint32_t hash = hash_.load(std::memory_order_relaxed);
  if (hash == NOT_HASHED) {
    hash = g_int64_hash(&value_);
    hash_.store(hash, std::memory_order_relaxed);
  }
  return hash;
}

namespace {
// Swaps a null buffer for the shared empty one, so to_string can use buffer_ without a test.
std::shared_ptr<const Memory::Buffer> checked(std::shared_ptr<const Memory::Buffer> buffer) {
  MIREL_RETURN_VAL_IF_FAIL(buffer != nullptr, "MIREL_MEMORY_IS_BUFFER (buffer)", Memory::EmptyBuffer::get_instance());
  return buffer;
}
}  // namespace

BlockMessageData::BlockMessageData(std::string data_name, std::shared_ptr<const Memory::Buffer> buffer)
    : data_name_(std::move(data_name)), buffer_(checked(std::move(buffer))) {}

std::string BlockMessageData::to_string() const {
  return Halcyra::format("%s (%" PRIu64 "b)", data_name_.c_str(), buffer_->get_size());
}

}  // namespace Mirel::MessageData
