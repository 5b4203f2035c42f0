#pragma once
// The address of a sender's image at an avatar service. Asking one tells it, for every message shown,
// whose mail the user reads, so there is none unless the user names a host.
#include <string>

namespace Mirel::RFC822 {
class MailboxAddress;
}

namespace Gravatar {

// What the service returns for an address without an image.
enum class Default { NOT_FOUND = 0, MYSTERY_MAN, IDENTICON, MONSTER_ID, WAVATAR, RETRO };

// No host: avatars are off. A user who wants them names one (the public service is "secure.gravatar.com").
inline constexpr const char* DEFAULT_HOST = "";

const char* default_to_param(Default kind);
// Empty when `host` is empty.
std::string get_image_uri(const Mirel::RFC822::MailboxAddress& address, Default kind, int size,
                          const std::string& host = DEFAULT_HOST);

}  // namespace Gravatar
