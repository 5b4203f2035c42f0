#pragma once
// The markup of every alert: the title bold and larger, a line break, then the body. The title is
// always escaped; the body when `should_escape`, else it is markup of the caller's own.
#include <string>

std::string build_alert_body_text(const std::string& title, const std::string& body, bool should_escape);
