/*
 * Builds a name and value pair from text or from a live source, and turns the value back into an
 * id; both parts are stripped before they are stored, compared or hashed.
 */
#include "photos/core/source-backlink.h"

#include <glib.h>

#include <cinttypes>

#include "common/printf.h"
#include "photos/core/data-source.h"
#include "photos/core/detail/check.h"

namespace {
std::string stripped(const std::string& s) {
  size_t start = 0;
  size_t end = s.size();
  while (start < end && g_ascii_isspace(s[start])) ++start;
  while (end > start && g_ascii_isspace(s[end - 1])) --end;
  return s.substr(start, end - start);
}
}  // namespace

bool SourceBacklink::validate_name_value(const std::string& name, const std::string& value) {
  return name.find_first_of("=|") == std::string::npos && value.find('|') == std::string::npos;
}

// The check runs on the unstripped arguments, but stripping removes only outer whitespace, so its
// result also holds for the stored parts.
SourceBacklink::SourceBacklink(const std::string& name, const std::string& value)
    : name_(stripped(name)), value_(stripped(value)) {
  CORE_ASSERT(validate_name_value(name, value));
}

// Type "tag" with id 12 gives "tag" and "12", which get_instance_id reads back as 12.
SourceBacklink SourceBacklink::from_source(const DataSource& source) {
  return SourceBacklink(source.get_typename(), Halcyra::format("%" PRId64, source.get_instance_id()));
}

// A value that does not start with a number reads as 0.
int64_t SourceBacklink::get_instance_id() const { return g_ascii_strtoll(value_.c_str(), nullptr, 0); }

std::string SourceBacklink::to_string() const {
  return Halcyra::format("Backlink %s=%s", name_.c_str(), value_.c_str());
}

size_t SourceBacklink::Hash::operator()(const SourceBacklink& b) const {
  return g_str_hash(b.name_.c_str()) ^ g_str_hash(b.value_.c_str());
}
