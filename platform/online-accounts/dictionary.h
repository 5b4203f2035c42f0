#pragma once
// The named values the accounts and sign-on services hand over (settings, login parameters, the reply
// of an authentication), and typed reads of them. The values come from other programs' files and
// replies: a read of the wrong type or out of range is absent, never an error.
#include <glibmm/variant.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Halcyra::OnlineAccounts {

using Dictionary = std::map<std::string, Glib::VariantBase>;

// An a{sv} variant as a dictionary; anything else gives an empty one.
Dictionary dictionary_from_variant(const Glib::VariantBase& variant);
Glib::VariantBase dictionary_to_variant(const Dictionary& dictionary);

std::optional<std::string> string_value(const Glib::VariantBase& value);
// Any integer type whose value fits.
std::optional<uint16_t> uint16_value(const Glib::VariantBase& value);
std::optional<bool> bool_value(const Glib::VariantBase& value);

std::optional<std::string> lookup_string(const Dictionary& dictionary, const std::string& key);
std::optional<uint16_t> lookup_uint16(const Dictionary& dictionary, const std::string& key);
std::optional<bool> lookup_bool(const Dictionary& dictionary, const std::string& key);

}  // namespace Halcyra::OnlineAccounts
