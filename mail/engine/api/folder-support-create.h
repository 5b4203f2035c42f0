#pragma once
// A folder in which messages can be created (drafts, sent copies). Only folders implement it;
// callers test a folder with dynamic_cast before calling.
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>

#include <memory>
#include <optional>

#include "common/task.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel {

class FolderSupportCreate {
 public:
  virtual ~FolderSupportCreate() = default;

  // The new message's identifier, or none (always none where the folder's properties say creation
  // never returns one). `id` names a message the new one replaces.
  virtual Halcyra::Task<std::shared_ptr<EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags> flags,
      std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
