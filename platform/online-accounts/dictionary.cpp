/*
 * Converts between a{sv} variants and a map, and reads typed values from them. The lookup
 * functions chain find() with the matching reader, so a missing key, an empty wrapper and a wrong
 * type all come back as no value. Conversions copy the keys but share the values by reference
 * count.
 */
#include "platform/online-accounts/dictionary.h"

namespace Halcyra::OnlineAccounts {

namespace {
// Borrows the pointer without a new reference; it is null for an empty wrapper.
GVariant* unboxed(const Glib::VariantBase& value) { return const_cast<GVariant*>(value.gobj()); }
}  // namespace

Dictionary dictionary_from_variant(const Glib::VariantBase& variant) {
  Dictionary out;
  GVariant* v = const_cast<GVariant*>(variant.gobj());
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_VARDICT)) return out;
  GVariantIter iter;
  g_variant_iter_init(&iter, v);
  const char* key = nullptr;
  GVariant* value = nullptr;
  // "&s" lends the key out of the variant, and the map makes its own copy; a repeated key keeps
  // the last value.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value))
    out[key] = Glib::VariantBase(value, false);  // takes the reference the iterator handed out
  return out;
}

Glib::VariantBase dictionary_to_variant(const Dictionary& dictionary) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // Empty wrappers are left out, as a null pointer cannot be packed as a value.
  for (const auto& [key, value] : dictionary)
    if (value.gobj())
      g_variant_builder_add(&builder, "{sv}", key.c_str(), const_cast<GVariant*>(value.gobj()));
  // The builder's result is floating; sinking it leaves one reference, which false passes to the
  // wrapper.
  return Glib::VariantBase(g_variant_ref_sink(g_variant_builder_end(&builder)), false);
}

std::optional<std::string> string_value(const Glib::VariantBase& value) {
  GVariant* v = unboxed(value);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(v, nullptr));
}

std::optional<uint16_t> uint16_value(const Glib::VariantBase& value) {
  GVariant* v = unboxed(value);
  if (!v) return std::nullopt;
  // Wide enough for each type below, as the unsigned 64-bit case is capped at 1048576, still above
  // 65535 and so still refused.
  int64_t n = 0;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT16))
    n = g_variant_get_uint16(v);
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT16))
    n = g_variant_get_int16(v);
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32))
    n = g_variant_get_uint32(v);
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
    n = g_variant_get_int32(v);
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64))
    n = int64_t(std::min<guint64>(g_variant_get_uint64(v), 1u << 20));
  else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64))
    n = g_variant_get_int64(v);
  else
    return std::nullopt;
  // An INT32 of 993 passes, while -1 and 65536 are refused instead of wrapping to 65535 and 0.
  if (n < 0 || n > 0xFFFF) return std::nullopt;
  return uint16_t(n);
}

std::optional<bool> bool_value(const Glib::VariantBase& value) {
  GVariant* v = unboxed(value);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return bool(g_variant_get_boolean(v));
}

namespace {
const Glib::VariantBase* find(const Dictionary& dictionary, const std::string& key) {
  auto it = dictionary.find(key);
  // Points into the dictionary, so it is good only while the entry stays.
  return it == dictionary.end() ? nullptr : &it->second;
}
}  // namespace

std::optional<std::string> lookup_string(const Dictionary& d, const std::string& key) {
  auto v = find(d, key);
  return v ? string_value(*v) : std::nullopt;
}
std::optional<uint16_t> lookup_uint16(const Dictionary& d, const std::string& key) {
  auto v = find(d, key);
  return v ? uint16_value(*v) : std::nullopt;
}
std::optional<bool> lookup_bool(const Dictionary& d, const std::string& key) {
  auto v = find(d, key);
  return v ? bool_value(*v) : std::nullopt;
}

}  // namespace Halcyra::OnlineAccounts
