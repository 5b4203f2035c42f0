#pragma once
// The address of a sender's image at the public avatar service.
#include <string>

namespace Mirel::RFC822 {
class MailboxAddress;
}

namespace Gravatar {

// What the service returns for an address without an image.
enum class Default { NOT_FOUND = 0, MYSTERY_MAN, IDENTICON, MONSTER_ID, WAVATAR, RETRO };

inline constexpr const char* DEFAULT_HOST = "secure.gravatar.com";

const char* default_to_param(Default kind);
std::string get_image_uri(const Mirel::RFC822::MailboxAddress& address, Default kind, int size,
                          const std::string& host = DEFAULT_HOST);

}  // namespace Gravatar
