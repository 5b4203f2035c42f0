/*
 * Keeps a group's settings as text in one map and converts them on the way in and out. Each setter
 * formats its value and overwrites the entry, so the map itself holds no types. Each getter looks
 * the text up through find, and a missing key leads to the caller's default before any parsing
 * starts. Whole numbers and points share read_int, while fractions go through GLib's locale-free
 * conversions.
 */
#include "key-value-map.h"

#include <glib.h>

#include <climits>
#include <cstdlib>

#include "common/printf.h"

namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads blanks, an optional sign and decimal digits from text[pos], like atoi, but saturates at the
// int range instead of overflowing on a stored text that was tampered with.
std::optional<int> read_int(const std::string& text, size_t& pos) {
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  size_t digits_start = pos;
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Once value exceeds 2147483648, further digits are consumed but no longer added, so it cannot
    // overflow a long long and pos still ends behind the number. For "(99999999999, 1)" get_point
    // therefore gets INT_MAX for x and finds the comma where it expects it.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // Blanks or a sign without a digit are no number: get_int turns that into 0, get_point into its
  // default.
  if (pos == digits_start) return std::nullopt;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

KeyValueMap::KeyValueMap(std::string group) : group_(std::move(group)) {}

std::shared_ptr<KeyValueMap> KeyValueMap::create(std::string group) {
  return std::make_shared<KeyValueMap>(std::move(group));
}

std::shared_ptr<KeyValueMap> KeyValueMap::copy() const { return std::make_shared<KeyValueMap>(*this); }

std::set<std::string> KeyValueMap::get_keys() const {
  std::set<std::string> keys;
  for (const auto& [key, value] : entries_) keys.insert(key);
  return keys;
}

bool KeyValueMap::has_key(const std::string& key) const { return entries_.count(key) > 0; }

// The pointer leads into the entry itself and spares a copy. Setting the key again changes the
// text behind it, so the getters read it at once and never hand it out.
const std::string* KeyValueMap::find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void KeyValueMap::set_string(const std::string& key, const std::string& value) { entries_[key] = value; }

void KeyValueMap::set_int(const std::string& key, int value) { entries_[key] = Halcyra::format("%i", value); }

// A plain printf would follow the locale: with a decimal comma 2.5 would become "2,5", which
// get_double would read as 2.
void KeyValueMap::set_double(const std::string& key, double value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  entries_[key] = g_ascii_dtostr(buffer, sizeof buffer, value);
}

// "%g" keeps six significant digits, so 1234567 is stored as "1.23457e+06" and reads back as
// 1234570.
void KeyValueMap::set_float(const std::string& key, float value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  entries_[key] = g_ascii_formatd(buffer, sizeof buffer, "%g", value);
}

void KeyValueMap::set_bool(const std::string& key, bool value) { entries_[key] = value ? "true" : "false"; }

void KeyValueMap::set_point(const std::string& key, Point value) {
  entries_[key] = Halcyra::format("(%d, %d)", value.x, value.y);
}

std::optional<std::string> KeyValueMap::get_string(const std::string& key, std::optional<std::string> def) const {
  const std::string* stored = find(key);
  return stored ? std::optional<std::string>(*stored) : def;
}

int KeyValueMap::get_int(const std::string& key, int def) const {
  const std::string* stored = find(key);
  if (!stored) return def;
  size_t pos = 0;
  return read_int(*stored, pos).value_or(0);
}

double KeyValueMap::get_double(const std::string& key, double def) const {
  const std::string* stored = find(key);
  return stored ? g_ascii_strtod(stored->c_str(), nullptr) : def;
}

float KeyValueMap::get_float(const std::string& key, float def) const {
  const std::string* stored = find(key);
  return stored ? static_cast<float>(g_ascii_strtod(stored->c_str(), nullptr)) : def;
}

bool KeyValueMap::get_bool(const std::string& key, bool def) const {
  const std::string* stored = find(key);
  return stored ? *stored == "true" : def;
}

KeyValueMap::Point KeyValueMap::get_point(const std::string& key, Point def) const {
  const std::string* stored = find(key);
  if (!stored) return def;
  // The pattern "(%d, %d)" as scanf reads it: the parenthesis first, the comma right after the first
  // number, blanks allowed before each number.
  const std::string& text = *stored;
  size_t pos = 0;
  if (pos >= text.size() || text[pos] != '(') return def;
  ++pos;
  std::optional<int> x = read_int(text, pos);
  if (!x || pos >= text.size() || text[pos] != ',') return def;
  ++pos;
  // For "(12, -7)" pos stands behind the comma here, and read_int skips the blank itself. What
  // follows the second number is not looked at, so "(12, -7" gives the same point.
  std::optional<int> y = read_int(text, pos);
  if (!y) return def;
  return Point{*x, *y};
}
