/*
 * Builds the HTTPS address of an avatar image from a mail address, a host, a fallback picture and
 * a size; no request is made here.
 */
#include "mail/client/util/util-gravatar.h"

#include <glib.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/util/util-string.h"

namespace Gravatar {

const char* default_to_param(Default kind) {
  switch (kind) {
    case Default::NOT_FOUND: return "404";
    case Default::MYSTERY_MAN: return "mm";
    case Default::IDENTICON: return "identicon";
    case Default::MONSTER_ID: return "monsterid";
    case Default::WAVATAR: return "wavatar";
    case Default::RETRO: return "retro";
  }
  // The switch names each enumerator, so only a number cast to Default gets here.
  HLOG_FATAL("Gravatar::default_to_param: unknown kind %d", int(kind));
}

std::string get_image_uri(const Mirel::RFC822::MailboxAddress& address, Default kind, int size,
                          const std::string& host) {
  if (host.empty()) return {};
  // The service keys images by the MD5 of the trimmed, lower-cased address.
  gchar* trimmed = g_strstrip(g_strdup(address.get_address().c_str()));
  // Spellings that differ just in case must give one digest, or the lookup would miss the image.
  const std::string lower = Mirel::String::down(trimmed);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, lower.c_str(), -1);
  std::string uri = Halcyra::format("https://%s/avatar/%s?d=%s&s=%d", host.c_str(), digest,
                                    default_to_param(kind), size);
  g_free(digest);
  // g_strstrip works in place and returns the pointer it was given, so this frees the whole copy.
  g_free(trimmed);
  return uri;
}

}  // namespace Gravatar
