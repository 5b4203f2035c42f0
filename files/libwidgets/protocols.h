#pragma once
// Display names of location schemes ("smb://" → "SMB") and back.
#include <string>

namespace Vindle {

// The display name of a bare scheme ("smb", "smb:", "smb://"); anything else comes back unchanged.
std::string protocol_to_name(const std::string& text);
// The URI prefix of a display name ("Network" → "network://"), or empty.
std::string name_to_protocol_uri(const std::string& name);
std::string sanitize_protocol(const std::string& text);

}  // namespace Vindle
