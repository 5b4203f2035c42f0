#pragma once
// A folder that can copy messages to another folder. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportCopy {
 public:
  virtual ~FolderSupportCopy() = default;

  virtual Halcyra::Task<void> copy_email_async(Folder::IdList ids, std::shared_ptr<FolderPath> destination,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
