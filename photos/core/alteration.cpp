/*
 * Represents a change as one or more subject:detail pairs, matched without regard to ASCII case. A
 * single pair lives in two plain strings; adding another moves everything into a map from subject
 * to a set of details and empties the strings. Queries therefore look at map_ first to learn which
 * form they face. The factories feed their pairs through add_detail, which trims and checks them,
 * and compress merges two alterations into a new one.
 */
#include "photos/core/alteration.h"

#include <glib.h>

#include <unordered_map>
#include <unordered_set>

#include "photos/core/detail/check.h"

namespace {

// Changes only A to Z, whatever the locale, so bytes of non-ASCII text pass through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = g_ascii_tolower(c);
  return out;
}

// Must agree with AsciiCaseEqual: keys that compare equal, such as "Image" and "image", need the
// same hash, or lookups would miss them.
struct AsciiCaseHash {
  size_t operator()(const std::string& s) const { return std::hash<std::string>{}(ascii_lower(s)); }
};

struct AsciiCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    // The size check comes first because the bounded comparison alone would accept "ab" against
    // "abc".
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
  }
};

bool ascii_case_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Returns a view into the caller's text, so it must not outlive that text. Input of only spaces
// gives an empty view, which add_detail rejects.
std::string_view strip(std::string_view s) {
  while (!s.empty() && g_ascii_isspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && g_ascii_isspace(s.back())) s.remove_suffix(1);
  return s;
}

using DetailSet = std::unordered_set<std::string, AsciiCaseHash, AsciiCaseEqual>;

}  // namespace

struct Alteration::Map {
  std::unordered_map<std::string, DetailSet, AsciiCaseHash, AsciiCaseEqual> subjects;
};

// Defined below Map because destroying a unique_ptr needs the complete type.
Alteration::Alteration() = default;
Alteration::~Alteration() = default;

// The first pair goes into the strings. The second call builds the map, even if it repeats the
// first pair, and from then on pairs go straight into it. Both parts must be non-empty after
// trimming.
void Alteration::add_detail(std::string_view subject_in, std::string_view detail_in) {
  std::string_view subject = strip(subject_in);
  std::string_view detail = strip(detail_in);
  CORE_ASSERT(subject.length() > 0);
  CORE_ASSERT(detail.length() > 0);
  // Testing subject_ alone would not do, since it is also empty once the map is in use.
  if (!map_ && subject_.empty()) {
    subject_ = subject;
    detail_ = detail;
    return;
  }
  if (!map_) {
    map_ = std::make_unique<Map>();
    // The old pair must enter the map before the strings are cleared, or it would be lost.
    map_->subjects[subject_].insert(detail_);
    subject_.clear();
    detail_.clear();
  }
  // A subject already present keeps its first spelling, and a repeated detail changes nothing.
  map_->subjects[std::string(subject)].insert(std::string(detail));
}

void Alteration::add_all_to(Alteration& target) const {
  if (map_) {
    for (const auto& [subject, details] : map_->subjects)
      for (const auto& detail : details) target.add_detail(subject, detail);
  } else {
    target.add_detail(subject_, detail_);
  }
}

Alteration::Ptr Alteration::create(std::string_view subject, std::string_view detail) {
  std::shared_ptr<Alteration> a(new Alteration());
  a->add_detail(subject, detail);
  return a;
}

// Splits at commas, then each piece at its first colon. "image:a, metadata:b" gives two pairs,
// with the space trimmed by add_detail. An empty list returns null, while a piece without a colon,
// such as the one after a trailing comma, fails the assertion.
Alteration::Ptr Alteration::from_list(std::string_view list) {
  CORE_RETURN_VAL_IF_FAIL(list.length() > 0, nullptr);
  std::shared_ptr<Alteration> a(new Alteration());
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string_view piece =
        list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t colon = piece.find(':');
    CORE_ASSERT_MSG(colon != std::string_view::npos, "assertion failed: (subject_detail.length == 2)");
    a->add_detail(piece.substr(0, colon), piece.substr(colon + 1));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return a;
}

// Takes one pair per element; commas inside an element are not separators.
Alteration::Ptr Alteration::from_array(const std::vector<std::string>& array) {
  CORE_RETURN_VAL_IF_FAIL(array.size() > 0, nullptr);
  std::shared_ptr<Alteration> a(new Alteration());
  for (const auto& element : array) {
    std::string_view piece(element);
    size_t colon = piece.find(':');
    CORE_ASSERT_MSG(colon != std::string_view::npos, "assertion failed: (subject_detail.length == 2)");
    a->add_detail(piece.substr(0, colon), piece.substr(colon + 1));
  }
  return a;
}

// Requires map_ to be set. The arguments are not trimmed, so they must match apart from case.
bool Alteration::map_has(std::string_view subject, std::string_view detail) const {
  auto it = map_->subjects.find(std::string(subject));
  return it != map_->subjects.end() && it->second.count(std::string(detail)) > 0;
}

bool Alteration::has_subject(std::string_view subject) const {
  if (!map_) return ascii_case_equal(subject_, subject);
  return map_->subjects.count(std::string(subject)) > 0;
}

bool Alteration::has_detail(std::string_view subject, std::string_view detail) const {
  if (!map_) return ascii_case_equal(subject_, subject) && ascii_case_equal(detail_, detail);
  return map_has(subject, detail);
}

// An unknown subject gives nullopt in the single form but an empty vector in the map form, so
// callers have to handle both. The order of details from the map is unspecified.
std::optional<std::vector<std::string>> Alteration::get_details(std::string_view subject) const {
  if (!map_) {
    if (!ascii_case_equal(subject_, subject)) return std::nullopt;
    return std::vector<std::string>{detail_};
  }
  std::vector<std::string> details;
  auto it = map_->subjects.find(std::string(subject));
  if (it != map_->subjects.end()) details.assign(it->second.begin(), it->second.end());
  return details;
}

std::string Alteration::to_string() const {
  if (!map_) return subject_ + ":" + detail_;
  std::string out;
  // The maps are unordered, so equal alterations may print their pairs in different orders.
  for (const auto& [subject, details] : map_->subjects)
    for (const auto& detail : details) {
      if (!out.empty()) out += ", ";
      out += subject + ":" + detail;
    }
  return out;
}

bool Alteration::equals(const Alteration& other) const {
  if (this == &other) return true;
  if (!map_ && !other.map_)
    return ascii_case_equal(subject_, other.subject_) && ascii_case_equal(detail_, other.detail_);
  // The two forms never compare equal, so past this point both sides have maps.
  if (!map_ || !other.map_) return false;
  if (map_->subjects.size() != other.map_->subjects.size()) return false;
  for (const auto& [subject, details] : map_->subjects) {
    auto it = other.map_->subjects.find(subject);
    // With equal sizes, finding every detail of one side in the other is enough; no reverse check
    // is needed.
    if (it == other.map_->subjects.end() || it->second.size() != details.size()) return false;
    // Compared through the sets' own case-blind lookup; operator== would compare bytes.
    for (const auto& detail : details)
      if (it->second.count(detail) == 0) return false;
  }
  return true;
}

bool Alteration::contains_any(const Alteration& other) const {
  if (this == &other) return true;
  if (!map_ && !other.map_) return equals(other);
  if (map_ && other.map_) {
    // One shared pair is enough; a shared subject with different details is not.
    for (const auto& [subject, details] : other.map_->subjects)
      for (const auto& detail : details)
        if (map_has(subject, detail)) return true;
    return false;
  }
  // One single pair and one map: look the pair up in whichever holds the map.
  const Alteration& single = map_ ? other : *this;
  const Alteration& mapped = map_ ? *this : other;
  return mapped.map_has(single.subject_, single.detail_);
}

Alteration::Ptr Alteration::compress(const Alteration& other) const {
  // shared_from_this needs a shared_ptr owner, which the factories provide.
  if (equals(other)) return shared_from_this();
  std::shared_ptr<Alteration> merged(new Alteration());
  // Creating the map up front sends every pair straight into it, where duplicates from the two
  // sides collapse. Neither source is changed.
  merged->map_ = std::make_unique<Map>();
  add_all_to(*merged);
  other.add_all_to(*merged);
  return merged;
}
