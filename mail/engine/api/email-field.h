#pragma once
// The field groups of an email record, as single bits combined with bitwise or.
#include <array>
#include <cstdint>
#include <string>

namespace Mirel {

enum class EmailField : uint32_t {
  NONE = 0,
  DATE = 1 << 0,
  ORIGINATORS = 1 << 1,
  RECEIVERS = 1 << 2,
  REFERENCES = 1 << 3,
  SUBJECT = 1 << 4,
  HEADER = 1 << 5,
  BODY = 1 << 6,
  PROPERTIES = 1 << 7,
  PREVIEW = 1 << 8,
  FLAGS = 1 << 9,
  ENVELOPE = 0x1F,
  ALL = 0x3FF,
};

constexpr EmailField operator|(EmailField a, EmailField b) { return EmailField(uint32_t(a) | uint32_t(b)); }
constexpr EmailField operator&(EmailField a, EmailField b) { return EmailField(uint32_t(a) & uint32_t(b)); }
constexpr EmailField operator~(EmailField a) { return EmailField(~uint32_t(a) & uint32_t(EmailField::ALL)); }

namespace EmailFieldUtil {

// Every bit of `other` is in `self`; an empty `other` is always fulfilled.
constexpr bool is_all_set(EmailField self, EmailField other) { return (self & other) == other; }
constexpr bool fulfills(EmailField self, EmailField other) { return is_all_set(self, other); }
constexpr bool require(EmailField self, EmailField other) { return is_all_set(self, other); }
constexpr bool is_any_set(EmailField self, EmailField other) { return (self & other) != EmailField::NONE; }
constexpr bool fulfills_any(EmailField self, EmailField other) { return is_any_set(self, other); }
constexpr bool requires_any(EmailField self, EmailField other) { return is_any_set(self, other); }
constexpr EmailField set(EmailField self, EmailField other) { return self | other; }
constexpr EmailField clear(EmailField self, EmailField other) { return self & ~other; }

// The ten single groups in ascending order.
constexpr std::array<EmailField, 10> all() {
  return {EmailField::DATE,    EmailField::ORIGINATORS, EmailField::RECEIVERS, EmailField::REFERENCES,
          EmailField::SUBJECT, EmailField::HEADER,      EmailField::BODY,      EmailField::PROPERTIES,
          EmailField::PREVIEW, EmailField::FLAGS};
}

// The value names of the single groups set, joined with ", ".
std::string to_list_string(EmailField self);
// The nick ("date", "envelope", "all", ...), or "" for a value that has none.
std::string to_string(EmailField field);

}  // namespace EmailFieldUtil
}  // namespace Mirel
