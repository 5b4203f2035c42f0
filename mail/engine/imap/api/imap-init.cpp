#include "mail/engine/imap/api/imap-init.h"

#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/message/message-flag.h"
#include "mail/engine/imap/response/mailbox-attribute.h"

namespace Mirel::Imap {

namespace {
unsigned calls = 0;
}

void init() {
  if (calls++ > 0) return;
  MessageFlag::init();
  MailboxAttribute::init();
  Tag::init();
}

unsigned init_count() { return calls; }

}  // namespace Mirel::Imap
