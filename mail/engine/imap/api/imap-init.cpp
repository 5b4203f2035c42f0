/*
 * Runs Tag::init() once, behind a call counter.
 */
#include "mail/engine/imap/api/imap-init.h"

#include "mail/engine/imap/command/tag.h"

namespace Mirel::Imap {

namespace {
// Not atomic, so init() belongs before other threads start.
unsigned calls = 0;
}

void init() {
  if (calls++ > 0) return;
  Tag::init();
}

unsigned init_count() { return calls; }

}  // namespace Mirel::Imap
