#pragma once
// The few container operations the engine needs everywhere and the standard library lacks, and the
// rotate-XOR hashes that feed in-memory hash tables (nothing stored or exchanged uses them).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Mirel::Collection {

// A map from each key to the set of its values.
template <class K, class V, class KHash = std::hash<K>, class KEqual = std::equal_to<K>,
          class VHash = std::hash<V>, class VEqual = std::equal_to<V>>
using HashMultiMap = std::unordered_map<K, std::unordered_set<V, VHash, VEqual>, KHash, KEqual>;

template <class C>
bool is_empty(const C* collection) {
  return !collection || collection->empty();
}
template <class C>
bool is_empty(const std::shared_ptr<C>& collection) {
  return is_empty(collection.get());
}

template <class C>
std::vector<typename C::value_type> to_array_list(const C& collection) {
  return std::vector<typename C::value_type>(collection.begin(), collection.end());
}

// A later element with an equal key replaces an earlier one.
template <class C, class KeyFn>
auto to_hash_map(const C& collection, KeyFn key_fn) {
  using V = typename C::value_type;
  using K = std::decay_t<std::invoke_result_t<KeyFn, const V&>>;
  std::unordered_map<K, V> map;
  for (const auto& element : collection) map.insert_or_assign(key_fn(element), element);
  return map;
}

template <class C, class T>
void add_all_array(C& collection, std::span<const T> array) {
  for (const auto& element : array) collection.insert(collection.end(), element);
}

template <class T>
std::vector<T> array_list_wrap(std::span<const T> array) {
  return std::vector<T>(array.begin(), array.end());
}

template <class C>
std::optional<typename C::value_type> get_first(const C& collection) {
  if (collection.empty()) return std::nullopt;
  return *collection.begin();
}

template <class C, class Pred>
std::optional<typename C::value_type> find_first(const C& collection, Pred pred) {
  for (const auto& element : collection)
    if (pred(element)) return element;
  return std::nullopt;
}

// Membership is decided by the second set's own equality.
template <class A, class B>
bool are_sets_equal(const A& a, const B& b) {
  if (a.size() != b.size()) return false;
  for (const auto& element : a)
    if (!b.contains(element)) return false;
  return true;
}

template <class C, class Pred>
C& remove_if(C& collection, Pred pred) {
  std::erase_if(collection, pred);
  return collection;
}

template <class Dest, class Src>
void map_set_all(Dest& dest, const Src& src) {
  for (const auto& [key, value] : src) dest.insert_or_assign(key, value);
}

template <class MultiMap, class K, class Values>
void multi_map_set_all(MultiMap& map, const K& key, const Values& values) {
  auto& set = map[key];
  for (const auto& value : values) set.insert(value);
}

template <class Map, class Keys>
void map_unset_all_keys(Map& map, const Keys& keys) {
  for (const auto& key : keys) map.erase(key);
}

// Every value maps to each key under which it was stored.
template <class K, class V, class KH, class KE, class VH, class VE>
HashMultiMap<V, K, VH, VE, KH, KE> reverse_multi_map(const HashMultiMap<K, V, KH, KE, VH, VE>& map) {
  HashMultiMap<V, K, VH, VE, KH, KE> reversed;
  for (const auto& [key, values] : map)
    for (const auto& value : values) reversed[value].insert(key);
  return reversed;
}

constexpr uint32_t rotate_xor(uint32_t hash, uint8_t byte) { return ((hash << 4) | (hash >> 28)) ^ byte; }

// 0 for no memory or no bytes.
inline uint32_t hash_memory(const void* ptr, size_t bytes) {
  if (!ptr || bytes == 0) return 0;
  auto p = static_cast<const uint8_t*>(ptr);
  uint32_t hash = p[0];
  for (size_t i = 1; i < bytes; i++) hash = rotate_xor(hash, p[i]);
  return hash;
}

// Hashes the bytes up to the first raw byte equal to `terminator`, each passed through `transform`.
template <class Transform>
uint32_t hash_memory_stream(const void* ptr, uint8_t terminator, Transform transform) {
  uint32_t hash = 0;
  for (auto p = static_cast<const uint8_t*>(ptr); *p != terminator; p++) hash = rotate_xor(hash, transform(*p));
  return hash;
}
inline uint32_t hash_memory_stream(const void* ptr, uint8_t terminator) {
  return hash_memory_stream(ptr, terminator, [](uint8_t b) { return b; });
}

// Over the value's 8 bytes in host order.
inline uint32_t int64_hash(int64_t value) { return hash_memory(&value, sizeof value); }
inline uint32_t int64_hash_func(const int64_t* value) { return value ? int64_hash(*value) : 0; }
inline bool int64_equal_func(const int64_t* a, const int64_t* b) { return *a == *b; }

// For containers keyed by 64-bit numbers.
struct Int64Hash {
  size_t operator()(int64_t value) const { return int64_hash(value); }
};

}  // namespace Mirel::Collection
