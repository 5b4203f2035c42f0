#pragma once
// A folder that can change the flags of its messages. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportMark {
 public:
  virtual ~FolderSupportMark() = default;

  // Either flag set may be none.
  virtual Halcyra::Task<void> mark_email_async(Folder::IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                               std::shared_ptr<EmailFlags> flags_to_remove,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
