#pragma once
// A folder held in memory whose announcements the test makes, as the engine's folders make them.
#include "mail/engine/app/tests/memory-account.h"

namespace NotificationTest {

class AnnouncingFolder : public Mirel::AppTest::MailFolder {
 public:
  using MailFolder::MailFolder;
  using Mirel::Folder::notify_email_appended;
  using Mirel::Folder::notify_email_flags_changed;
  using Mirel::Folder::notify_email_locally_appended;
  using Mirel::Folder::notify_email_removed;
};

}  // namespace NotificationTest
