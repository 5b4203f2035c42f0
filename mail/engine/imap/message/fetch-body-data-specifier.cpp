/*
 * Writes the label of a FETCH body section for a request and parses the label a server answers
 * with, so that both end up as the same type. The factories and the parser alike normalize the
 * header field names and check that they fit the section; on a mismatch a factory returns null,
 * while the parser throws a parse error. The hash rests on the response form of the label, built
 * once in the constructor. That form leaves out the peek flag and the byte count, so a request and
 * its answer get the same key.
 */
#include "mail/engine/imap/message/fetch-body-data-specifier.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <set>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

namespace {

using SectionPart = FetchBodyDataSpecifier::SectionPart;

// Unlike isspace(), this does not depend on the locale and is well defined for bytes of 0x80 and
// above held in a signed char.
bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
}

std::string trim(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && is_blank(text[start])) ++start;
  while (end > start && is_blank(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

// Trims, lowercases and drops empty names; the set removes duplicates and sorts. Labels that list
// the same fields in another order or case therefore get the same key: "To", " from ", "TO" become
// "from", "to". No list stays no list, while a list of blanks becomes an empty one, and
// preconditions_hold tells these apart.
std::optional<std::vector<std::string>> normalize_field_names(
    const std::optional<std::vector<std::string>>& names) {
  if (!names) return std::nullopt;
  std::set<std::string> sorted;
  for (const auto& name : *names) {
    std::string clean = Ascii::strdown(trim(name));
    if (!clean.empty()) sorted.insert(std::move(clean));
  }
  return std::vector<std::string>(sorted.begin(), sorted.end());
}

bool takes_field_names(SectionPart part) {
  return part == SectionPart::HEADER_FIELDS || part == SectionPart::HEADER_FIELDS_NOT;
}

// Names have to be there exactly when the section is one of the two that take them. A request with
// a start also needs a count above zero; a response is exempt, as its label carries no count. A
// negative start means no subset.
bool preconditions_hold(SectionPart part, int subset_start, int subset_count,
                        const std::optional<std::vector<std::string>>& normalized, bool is_response) {
  const bool has_names = normalized && !normalized->empty();
  if (takes_field_names(part) != has_names) return false;
  // An empty list passes the test above, since it has no names; for a section without field names
  // only an absent list will do.
  if (!takes_field_names(part) && normalized) return false;
  if (!is_response && subset_start >= 0 && subset_count <= 0) return false;
  return true;
}

// Common path of the three factories. Broken preconditions are logged as a GLib critical and give
// null, so callers have to be ready for a null result.
std::shared_ptr<FetchBodyDataSpecifier> make(SectionPart part, std::vector<int> part_number, int subset_start,
                                             int subset_count,
                                             const std::optional<std::vector<std::string>>& names,
                                             bool is_peek, bool is_response) {
  auto normalized = normalize_field_names(names);
  if (!preconditions_hold(part, subset_start, subset_count, normalized, is_response)) {
    g_return_if_fail_warning(nullptr, G_STRFUNC,
                             "field names fit the section and a subset start has a count");
    return nullptr;
  }
  return std::make_shared<FetchBodyDataSpecifier>(part, std::move(part_number), subset_start, subset_count,
                                                  std::move(normalized), is_peek, is_response);
}

// A decimal number as C's %d reads it: blanks, an optional sign, digits; clamped to the int range.
bool scan_int(std::string_view text, size_t& pos, int& out) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  bool negative = false;
  // Either sign is stepped over, but only "-" sets the flag.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const size_t digits_start = pos;
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Growth stops once the value is past INT_MAX, so no run of digits can overflow the long long,
    // yet all digits are still consumed. Eleven nines stop at 9999999999, and the clamp below
    // makes that 2147483647.
    if (value < static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // A lone sign or no digits at all is a failure; pos has by then moved past the blanks and the
  // sign.
  if (pos == digits_start) return false;
  if (negative) value = -value;
  out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return true;
}

}  // namespace

// Expects names that are already normalized and checked, because it does neither itself. A
// response has its count forced to -1, whatever was passed.
FetchBodyDataSpecifier::FetchBodyDataSpecifier(SectionPart section_part, std::vector<int> part_number,
                                               int subset_start, int subset_count,
                                               std::optional<std::vector<std::string>> field_names,
                                               bool is_peek, bool is_response)
    : section_part_(section_part),
      part_number_(std::move(part_number)),
      subset_start_(subset_start),
      subset_count_(is_response ? -1 : subset_count),
      field_names_(std::move(field_names)),
      is_peek_(is_peek) {
  // Runs in the body, when the members it reads are set. Whoever lets the section, part number,
  // start or names change later has to rebuild this key too.
  hashable_ = serialize_response();
}

std::shared_ptr<FetchBodyDataSpecifier> FetchBodyDataSpecifier::create(
    SectionPart section_part, std::vector<int> part_number, int subset_start, int subset_count,
    std::optional<std::vector<std::string>> field_names) {
  return make(section_part, std::move(part_number), subset_start, subset_count, field_names, false, false);
}

std::shared_ptr<FetchBodyDataSpecifier> FetchBodyDataSpecifier::create_peek(
    SectionPart section_part, std::vector<int> part_number, int subset_start, int subset_count,
    std::optional<std::vector<std::string>> field_names) {
  return make(section_part, std::move(part_number), subset_start, subset_count, field_names, true, false);
}

std::shared_ptr<FetchBodyDataSpecifier> FetchBodyDataSpecifier::create_response(
    SectionPart section_part, std::vector<int> part_number, int subset_start,
    std::optional<std::vector<std::string>> field_names) {
  return make(section_part, std::move(part_number), subset_start, -1, field_names, false, true);
}

// section_part_deserialize compares lowercased input with these names, so they have to stay
// lowercase.
const char* FetchBodyDataSpecifier::section_part_serialize(SectionPart part) {
  switch (part) {
    case SectionPart::NONE:
      return "";
    case SectionPart::HEADER:
      return "header";
    case SectionPart::HEADER_FIELDS:
      return "header.fields";
    case SectionPart::HEADER_FIELDS_NOT:
      return "header.fields.not";
    case SectionPart::MIME:
      return "mime";
    case SectionPart::TEXT:
      return "text";
  }
  return "";
}

FetchBodyDataSpecifier::SectionPart FetchBodyDataSpecifier::section_part_deserialize(
    const std::string& value) {
  // A label without a section name is valid, as in "body[]" or "body[1.2]".
  if (value.empty()) return SectionPart::NONE;
  const std::string lower = Ascii::strdown(value);
  for (SectionPart part : {SectionPart::HEADER, SectionPart::HEADER_FIELDS, SectionPart::HEADER_FIELDS_NOT,
                           SectionPart::MIME, SectionPart::TEXT})
    if (lower == section_part_serialize(part)) return part;
  throw_error(Error::PARSE_ERROR, Halcyra::format("Invalid SectionPart name \"%s\"", value.c_str()));
}

std::string FetchBodyDataSpecifier::serialize_part_number() const {
  if (part_number_.empty()) return "";
  std::string text;
  for (size_t i = 0; i < part_number_.size(); ++i) {
    if (i > 0) text.push_back('.');
    text += Halcyra::format("%d", part_number_[i]);
  }
  // The dot joins the number to the section name that the caller appends: "1.2." and then
  // "header", but plain "1.2" when there is no name.
  if (section_part_ != SectionPart::NONE) text.push_back('.');
  return text;
}

std::string FetchBodyDataSpecifier::serialize_field_names() const {
  if (!field_names_ || field_names_->empty()) return "";
  // Only the request form obeys this switch: "header.fields (from to)" with the blank,
  // "header.fields(from to)" without it.
  std::string text = request_header_fields_space_ ? " (" : "(";
  for (size_t i = 0; i < field_names_->size(); ++i) {
    if (i > 0) text.push_back(' ');
    text += (*field_names_)[i];
  }
  text.push_back(')');
  return text;
}

std::string FetchBodyDataSpecifier::serialize_request() const {
  std::string subset;
  // Start 0 with count 100 gives "<0.100>", a start without a count gives "<0>", and without a
  // start there is no suffix, whatever the count.
  if (subset_count_ >= 0) {
    if (subset_start_ >= 0) subset = Halcyra::format("<%d.%d>", subset_start_, subset_count_);
  } else if (subset_start_ >= 0) {
    subset = Halcyra::format("<%d>", subset_start_);
  }
  // A peek at the from and to headers of part 1.2, first 100 bytes, reads
  // "body.peek[1.2.header.fields (from to)]<0.100>" when the blank is switched on.
  return Halcyra::format(is_peek_ ? "body.peek[%s%s%s]%s" : "body[%s%s%s]%s", serialize_part_number().c_str(),
                         section_part_serialize(section_part_), serialize_field_names().c_str(),
                         subset.c_str());
}

std::string FetchBodyDataSpecifier::serialize_response() const {
  // The equality key: built with the blank whatever the request form says.
  std::string names;
  if (field_names_ && !field_names_->empty()) {
    names = " (";
    for (size_t i = 0; i < field_names_->size(); ++i) {
      if (i > 0) names.push_back(' ');
      names += (*field_names_)[i];
    }
    names.push_back(')');
  }
  const std::string subset = subset_start_ >= 0 ? Halcyra::format("<%d>", subset_start_) : std::string();
  // The request "body.peek[1.2.header.fields (from to)]<0.100>" has the key
  // "body[1.2.header.fields (from to)]<0>", and so does the answer to it.
  return Halcyra::format("body[%s%s%s]%s", serialize_part_number().c_str(),
                         section_part_serialize(section_part_), names.c_str(), subset.c_str());
}

std::shared_ptr<AtomParameter> FetchBodyDataSpecifier::to_request_parameter() const {
  return AtomParameter::create(serialize_request());
}

uint32_t FetchBodyDataSpecifier::hash() const { return Ascii::str_hash(hashable_); }

// Looks at the prefix alone, so true is no promise that deserialize_response will accept the text:
// "body[text" passes here and throws there for want of a "]".
bool FetchBodyDataSpecifier::is_fetch_body_data_specifier(const StringParameter& stringp) {
  // Asked of every item of every FETCH answer: no copies.
  std::string_view text = stringp.get_ascii();
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  auto starts = [&](std::string_view prefix) {
    return text.size() >= prefix.size() && Ascii::stri_equal(text.substr(0, prefix.size()), prefix);
  };
  return starts("body[") || starts("body.peek[");
}

std::shared_ptr<FetchBodyDataSpecifier> FetchBodyDataSpecifier::deserialize_response(
    const StringParameter& stringp) {
  // Kept as received for the error messages, since the working copy loses its case and its quotes.
  const std::string param_text = stringp.to_string();
  std::string text;
  // Quotes go wherever they stand, so names sent as ("from" "to") match the bare ones of a
  // request.
  for (char ch : stringp.as_lower())
    if (ch != '"') text.push_back(ch);
  text = trim(text);

  // The section up to the first "]" (empty for the whole message), then a suffix of non-blanks. A
  // server may echo the request's ".peek".
  static constexpr std::string_view PREFIX = "body[";
  static constexpr std::string_view PEEK_PREFIX = "body.peek[";
  // Zero means that neither prefix matched; a real match is at least 5.
  size_t open_bracket = 0;
  if (text.compare(0, PREFIX.size(), PREFIX) == 0)
    open_bracket = PREFIX.size();
  else if (text.compare(0, PEEK_PREFIX.size(), PEEK_PREFIX) == 0)
    open_bracket = PEEK_PREFIX.size();
  // A missing prefix and a missing "]" both end as npos and share the error below.
  const size_t close = open_bracket ? text.find(']', open_bracket) : std::string::npos;
  if (close == std::string::npos)
    throw_error(Error::PARSE_ERROR, Halcyra::format("%s is not a FETCH body data type", param_text.c_str()));
  const std::string section = text.substr(open_bracket, close - open_bracket);
  std::string suffix;
  {
    size_t pos = close + 1;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    // The suffix ends at the next blank, and whatever comes after that is ignored.
    size_t end = pos;
    while (end < text.size() && !is_blank(text[end])) ++end;
    suffix = text.substr(pos, end - pos);
  }

  std::string part_and_name = section;
  std::optional<std::string> names_text;
  const size_t open = section.find('(');
  if (open != std::string::npos) {
    // "%[^(](%[^)])": a name before "(" and at least one character other than ")" after it.
    const size_t names_end = section.find(')', open + 1);
    // Without a ")" the names run to the end of the section.
    const std::string inside =
        section.substr(open + 1, names_end == std::string::npos ? std::string::npos : names_end - open - 1);
    if (open == 0 || inside.empty())
      throw_error(Error::PARSE_ERROR, Halcyra::format("%s: malformed part/header names", param_text.c_str()));
    part_and_name = section.substr(0, open);
    names_text = inside;
  }

  std::vector<int> part_number;
  std::string section_name;
  // Numbers count as part numbers only until the first piece that is not one. "1.2.header.fields"
  // gives 1 and 2, then "header" and "fields", joined again with their dot.
  bool in_name = false;
  size_t start = 0;
  while (true) {
    const size_t dot = part_and_name.find('.', start);
    const std::string piece =
        part_and_name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!in_name && Ascii::is_numeric(piece)) {
      size_t pos = 0;
      int value = 0;
      scan_int(piece, pos, value);
      part_number.push_back(value);
    } else {
      if (in_name) section_name.push_back('.');
      section_name += piece;
      in_name = true;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The trim matters when a blank stood before the "(": "header.fields (from)" leaves
  // "header.fields " here.
  const SectionPart part = section_part_deserialize(trim(section_name));

  std::optional<std::vector<std::string>> field_names;
  if (names_text) {
    std::vector<std::string> names;
    const std::string trimmed = trim(*names_text);
    size_t from = 0;
    // With "<=" an empty text still yields one empty name, and doubled blanks yield more of them.
    // Normalizing drops these, so a label with only blanks between its parentheses ends up without
    // names and is refused below.
    while (from <= trimmed.size()) {
      const size_t blank = trimmed.find(' ', from);
      names.push_back(trimmed.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    field_names = std::move(names);
  }

  int subset_start = -1;
  if (!suffix.empty()) {
    // Starts behind the "<" and reads up to the first character that is no digit, so "<0>" and
    // "<0.100>" both give 0.
    size_t pos = 1;
    int origin = 0;
    if (suffix.front() != '<' || !scan_int(suffix, pos, origin))
      throw_error(Error::PARSE_ERROR, Halcyra::format("Improperly formed octet \"%s\" in %s", suffix.c_str(),
                                                      param_text.c_str()));
    // scan_int accepts a sign, so "<-5>" gets as far as this test; -1 in particular would
    // otherwise read as no subset.
    if (origin < 0)
      throw_error(Error::PARSE_ERROR,
                  Halcyra::format("Invalid octet count %d in %s", origin, param_text.c_str()));
    subset_start = origin;
  }

  // A label whose names do not fit its section would break the constructor's rules; a server's
  // mistake, so it is refused like any other bad label.
  const auto normalized = normalize_field_names(field_names);
  if (!preconditions_hold(part, subset_start, -1, normalized, true))
    throw_error(Error::PARSE_ERROR, Halcyra::format("%s: header names do not fit section \"%s\"",
                                                    param_text.c_str(), section_part_serialize(part)));
  // Built directly, not through make(), which would answer a bad label with a log entry and null.
  // The peek flag is false even when the server echoed ".peek".
  return std::make_shared<FetchBodyDataSpecifier>(part, std::move(part_number), subset_start, -1, normalized,
                                                  false, true);
}

}  // namespace Mirel::Imap
