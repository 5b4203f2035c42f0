#pragma once
// The client's date formats: how times are shown follows the desktop's clock format.
namespace Date {

enum class ClockFormat { TWELVE_HOURS = 0, TWENTY_FOUR_HOURS = 1, LOCALE_DEFAULT = 2 };

// Counted: every init() is matched by one terminate(); the formats live while the count is above 0.
void init();
void terminate();
unsigned init_count();

}  // namespace Date
