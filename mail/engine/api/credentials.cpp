#include "mail/engine/api/credentials.h"

#include <glib.h>

namespace Mirel {

size_t Credentials::hash() const { return g_str_hash((user_.value_or("") + pass_.value_or("")).c_str()); }

}  // namespace Mirel
