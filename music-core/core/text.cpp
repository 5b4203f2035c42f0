#include "text.h"

namespace Sonque::Text {

namespace {
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Locales whose lower case of "I" is not "i" (Turkic dotless i) need the full mapping for ASCII too.
bool ascii_lowering_matches_locale() {
  static const bool matches = [] {
    char* lower = g_utf8_strdown("I", -1);
    bool same = g_strcmp0(lower, "i") == 0;
    g_free(lower);
    return same;
  }();
  return matches;
}
}  // namespace

bool is_blank(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (!ascii_space(*p)) return false;
  return true;
}

char* locale_to_utf8(const char* text) {
  if (!text) return nullptr;
  return g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr);
}

char* make_valid(const char* text) {
  if (!text) return g_strdup("");
  return g_utf8_make_valid(text, -1);
}

void append_lower(std::string_view text, std::string& out) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii && ascii_lowering_matches_locale()) {
    size_t at = out.size();
    out.append(text);
    for (size_t i = at; i < out.size(); ++i) out[i] = g_ascii_tolower(out[i]);
    return;
  }
  // g_utf8_strdown trusts its input: a truncated sequence would make it step over the end.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  out.append(lower);
  g_free(lower);
  g_free(valid);
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string take(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace Sonque::Text
