/*
 * Names a service for storage and for display; whatever isn't SMTP is named IMAP.
 */
#include "mail/engine/api/service.h"

#include <glib.h>

namespace Mirel {

std::string to_string(Service service) { return service == Service::SMTP ? "smtp" : "imap"; }

std::string user_label(Service service) {
  return g_dgettext("halcyra-mail", service == Service::SMTP ? "SMTP" : "IMAP");
}

}  // namespace Mirel
