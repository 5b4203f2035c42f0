#pragma once
// A folder that can delete messages. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportRemove {
 public:
  virtual ~FolderSupportRemove() = default;

  virtual Halcyra::Task<void> remove_email_async(Folder::IdList ids,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
