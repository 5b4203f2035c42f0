#pragma once
// The Date header form nearly every mailer writes, "Mon, 7 Dec 2026 08:00:00 +0000" (RFC 5322 3.3,
// the day name optional), read without the general parser: it costs a third of turning a stored row
// into an email. Anything else (obsolete zones, two-digit years, comments, odd spacing, values out of
// range) is left to the general parser, which reads it as before.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Mirel::RFC822::Detail {

// The instant in seconds since the epoch, or nothing when `text` is not in the standard form.
std::optional<int64_t> parse_standard_date(std::string_view text);

}  // namespace Mirel::RFC822::Detail
