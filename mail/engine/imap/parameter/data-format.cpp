/*
 * Decides how a string can go on the wire and builds its quoted form. Both deciders scan byte by
 * byte with the same tests: a byte that only a literal can carry ends the scan at once, while one
 * that merely needs quotes raises the answer to REQUIRED and the scan goes on. Their loops are
 * separate, so a change to the rules in one has to be made in the other.
 */
#include "mail/engine/imap/parameter/data-format.h"

namespace Mirel::Imap::DataFormat {

namespace {

bool is_control(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

// Bytes that never travel outside a literal.
bool needs_literal(unsigned char ch) { return ch == '\r' || ch == '\n' || ch >= 0x80 || ch == 0; }

}  // namespace

const char* quoting_to_string(Quoting quoting) {
  switch (quoting) {
    case Quoting::REQUIRED:
      return "required";
    case Quoting::OPTIONAL:
      return "optional";
    case Quoting::UNALLOWED:
      return "unallowed";
  }
  return "unknown";
}

// `exceptions` lifts only bytes found in `set`: a control byte returns true before either is
// looked at.
bool is_special_char(char ch, std::string_view set, std::string_view exceptions) {
  auto u = static_cast<unsigned char>(ch);
  if (is_control(u)) return true;
  if (u >= 0x80) return false;
  return set.find(ch) != std::string_view::npos && exceptions.find(ch) == std::string_view::npos;
}

bool is_atom_special(char ch, std::string_view exceptions) {
  return is_special_char(ch, ATOM_SPECIALS, exceptions);
}

bool is_tag_special(char ch, std::string_view exceptions) {
  return is_special_char(ch, TAG_SPECIALS, exceptions);
}

Quoting is_quoting_required(std::string_view str) {
  if (str.empty()) return Quoting::REQUIRED;
  Quoting result = Quoting::OPTIONAL;
  for (char ch : str) {
    auto u = static_cast<unsigned char>(ch);
    // Tested before the atom check, since CR, LF and NUL are control bytes too and would otherwise
    // end as REQUIRED. A tab passes this test and gives REQUIRED.
    if (needs_literal(u)) return Quoting::UNALLOWED;
    // A backslash is not an atom byte in RFC 3501 (it is a quoted-special).
    if (ch == '\\' || is_atom_special(ch)) result = Quoting::REQUIRED;
  }
  return result;
}

// `a"b` gives `"a\"b"` with REQUIRED, `INBOX` gives `"INBOX"` with OPTIONAL, and an empty string
// gives `""` with REQUIRED.
Quoting convert_to_quoted(std::string_view str, std::string& quoted) {
  Quoting result = str.empty() ? Quoting::REQUIRED : Quoting::OPTIONAL;
  quoted.clear();
  quoted.reserve(str.size() + 2);
  quoted.push_back('"');
  for (char ch : str) {
    auto u = static_cast<unsigned char>(ch);
    if (needs_literal(u)) {
      quoted.clear();
      return Quoting::UNALLOWED;
    }
    if (ch == '"' || ch == '\\') {
      quoted.push_back('\\');
      result = Quoting::REQUIRED;
    } else if (is_atom_special(ch)) {
      result = Quoting::REQUIRED;
    }
    quoted.push_back(ch);
  }
  quoted.push_back('"');
  return result;
}

}  // namespace Mirel::Imap::DataFormat
