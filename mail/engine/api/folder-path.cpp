/*
 * Builds mailbox paths, joins them into text, and compares, hashes and orders them with GLib's
 * Unicode functions. Each path keeps shared pointers to its ancestors, root first, and a child
 * copies that list and adds its maker. Equality, hash() and compare_to() have to agree, so hashing
 * and case-blind equality both lower-case, and compare_to() asks operator== before accepting a
 * tie. After construction only the cached hash and full-path text change, the first through an
 * atomic, the second under a mutex.
 */
#include "mail/engine/api/folder-path.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "mail/engine/api/folder-root.h"

namespace Mirel {

namespace {

struct GFree {
  void operator()(char* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

// Names come from servers: GLib's Unicode operations must only see valid UTF-8.
std::string valid(const std::string& s) {
  if (g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return s;
  // The returned string copies the text before the temporary GChars frees GLib's buffer. Invalid
  // bytes become U+FFFD, so differently broken names can end up as the same text.
  return GChars(g_utf8_make_valid(s.data(), gssize(s.size()))).get();
}

std::string down(const std::string& s) {
  auto v = valid(s);
  return GChars(g_utf8_strdown(v.data(), gssize(v.size()))).get();
}

bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// As down(a) == down(b), without the copies where both are plain ASCII (another script's letters may
// lower-case into ASCII, so a mixed pair takes the full way).
bool equal_down(const std::string& a, const std::string& b) {
  if (is_ascii(a) && is_ascii(b))
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
  // For example, the Kelvin sign U+212A lower-cases to ASCII "k", so a name holding it can equal a
  // plain ASCII one.
  return down(a) == down(b);
}

// Folding goes further than down(): "ß" becomes "ss". Only ordering uses it; equality and hashing
// use down().
std::string casefold(const std::string& s) {
  auto v = valid(s);
  return GChars(g_utf8_casefold(v.data(), gssize(v.size()))).get();
}

std::string normalize(const std::string& s) {
  auto v = valid(s);
  // The default mode decomposes, so "é" as one code point and as "e" plus a combining accent give
  // the same bytes. Null means GLib could not normalise the text.
  GChars n(g_utf8_normalize(v.data(), gssize(v.size()), G_NORMALIZE_DEFAULT));
  return n ? std::string(n.get()) : v;
}

int collate(const std::string& a, const std::string& b) {
  return g_utf8_collate(valid(a).c_str(), valid(b).c_str());
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

FolderPath::FolderPath(std::string basename, bool case_sensitive)
    : basename_(std::move(basename)), case_sensitive_(case_sensitive) {}

FolderPath::FolderPath(std::vector<std::shared_ptr<FolderPath>> ancestors, std::string basename,
                       bool case_sensitive)
    : ancestors_(std::move(ancestors)), basename_(std::move(basename)), case_sensitive_(case_sensitive) {}

// With "" stored as none, get_fullpath() without an argument returns none below the root instead
// of names run together.
FolderRoot::FolderRoot(std::string basename, std::optional<std::string> default_separator,
                       bool case_sensitive, bool default_case_sensitivity)
    : FolderPath(std::move(basename), case_sensitive),
      default_separator_(default_separator && !default_separator->empty() ? std::move(default_separator)
                                                                          : std::nullopt),
      default_case_sensitivity_(default_case_sensitivity) {}

std::shared_ptr<FolderPath> FolderPath::get_child(const std::string& basename,
                                                  Trillian case_sensitive) const {
  auto ancestors = ancestors_;
  // A child of root/A gets the ancestors [root, A], the order get_root() and get_parent() rely on.
  // shared_from_this() throws if no shared_ptr owns this path.
  ancestors.push_back(std::const_pointer_cast<FolderPath>(shared_from_this()));
  // An unknown value is settled into a plain bool here, from the root's default and not from the
  // parent's own rule.
  bool sensitive = to_boolean(case_sensitive, get_root()->get_default_case_sensitivity());
  return std::shared_ptr<FolderPath>(new FolderPath(std::move(ancestors), basename, sensitive));
}

std::shared_ptr<FolderPath> FolderPath::get_parent() const {
  return ancestors_.empty() ? nullptr : ancestors_.back();
}

std::shared_ptr<FolderRoot> FolderPath::get_root() const {
  // Only FolderRoot can make a path without ancestors, so element 0 is always one.
  if (ancestors_.empty())
    return std::static_pointer_cast<FolderRoot>(std::const_pointer_cast<FolderPath>(shared_from_this()));
  return std::static_pointer_cast<FolderRoot>(ancestors_.front());
}

std::shared_ptr<FolderPath> FolderPath::get_folder_at(int index) const {
  // For root/A/B, indexes 0 and 1 come from the ancestors, 2 is this path itself and 3 gives null.
  if (index < 0 || index > int(ancestors_.size())) return nullptr;
  if (index == int(ancestors_.size())) return std::const_pointer_cast<FolderPath>(shared_from_this());
  return ancestors_[index];
}

std::vector<std::string> FolderPath::as_list() const {
  std::vector<std::string> names;
  names.reserve(ancestors_.size() + 1);
  for (const auto& a : ancestors_) names.push_back(a->basename_);
  names.push_back(basename_);
  return names;
}

bool FolderPath::has_same_parent(const FolderPath& other) const {
  auto mine = get_parent(), theirs = other.get_parent();
  if (!mine || !theirs) return !mine && !theirs;
  return *mine == *theirs;
}

bool FolderPath::has_default_separator() const { return get_root()->get_default_separator().has_value(); }

std::optional<std::string> FolderPath::get_fullpath(const std::optional<std::string>& separator) const {
  auto sep = separator ? separator : get_root()->get_default_separator();
  // A root may go on without a separator: it has no ancestors, so the loop that dereferences sep
  // does not run.
  if (!sep && !is_root()) return std::nullopt;
  std::lock_guard lock(cache_lock_);
  if (fullpath_cache_ && cache_separator_ == sep) return fullpath_cache_;
  std::string text;
  for (const auto& a : ancestors_) text += a->basename_ + *sep;
  text += basename_;
  fullpath_cache_ = text;
  cache_separator_ = sep;
  return text;
}

std::string FolderPath::to_string() const {
  return *get_fullpath(get_root()->get_default_separator().value_or("/"));
}

bool FolderPath::operator==(const FolderPath& other) const {
  if (this == &other) return true;
  if (get_path_length() != other.get_path_length()) return false;
  for (size_t i = 0; i < size_t(get_path_length()); ++i) {
    const auto& a = element(i);
    const auto& b = other.element(i);
    if (a.case_sensitive_ || b.case_sensitive_) {
      if (a.basename_ != b.basename_) return false;
    } else if (!equal_down(a.basename_, b.basename_)) {
      return false;
    }
  }
  return true;
}

// Every element is hashed from its lower-cased name, whatever its case rule: two paths that are equal
// under the rules above then always hash alike, also when one spells an element case-sensitively
// and the other does not.
uint32_t FolderPath::hash() const {
  uint64_t cached = hash_.load(std::memory_order_relaxed);
  // kNoHash is 2^32, outside the 32-bit range, so a real hash of 0 is cached as well. Relaxed
  // ordering is enough because racing threads compute the same number from names that do not
  // change.
  if (cached != kNoHash) return uint32_t(cached);
  uint32_t h = 0;
  for (size_t i = 0; i < size_t(get_path_length()); ++i) h ^= g_str_hash(down(element(i).basename_).c_str());
  hash_.store(h, std::memory_order_relaxed);
  return h;
}

namespace {
int compare_paths(const FolderPath& a, const FolderPath& b, bool case_rule, bool normalise) {
  if (&a == &b) return 0;
  auto as = a.as_list(), bs = b.as_list();
  size_t common = std::min(as.size(), bs.size());
  for (size_t i = 0; i < common; ++i) {
    std::string x = normalise ? normalize(as[i]) : as[i];
    std::string y = normalise ? normalize(bs[i]) : bs[i];
    bool sensitive = case_rule && (a.get_folder_at(int(i))->get_case_sensitive() ||
                                   b.get_folder_at(int(i))->get_case_sensitive());
    int r = sensitive ? collate(x, y) : collate(casefold(x), casefold(y));
    if (r != 0) return sign(r);
  }
  return sign(int(as.size()) - int(bs.size()));
}
}  // namespace

int FolderPath::compare_to(const FolderPath& other) const {
  int r = compare_paths(*this, other, true, false);
  if (r != 0 || *this == other) return r;
  // Collation can call distinct names equal (a precomposed and a decomposed accent); a sorted set
  // keyed by this order would then drop one of two different folders, so such ties fall back to the
  // bytes of the names.
  auto as = as_list(), bs = other.as_list();
  // A tie in compare_paths() implies equal lengths, so one index fits both lists. Example:
  // case-insensitive "straße" and "strasse" fold alike but are not equal; at the fifth character
  // byte 0xC3 is above 0x73, so the result is 1.
  for (size_t i = 0; i < as.size(); ++i)
    if (int c = std::strcmp(as[i].c_str(), bs[i].c_str()); c != 0) return sign(c);
  return 0;
}

// There is no tie-break here, so 0 does not imply operator==: case-sensitive "Work" and "WORK"
// compare as 0.
int FolderPath::compare_normalized_ci(const FolderPath& a, const FolderPath& b) {
  return compare_paths(a, b, false, true);
}

}  // namespace Mirel
