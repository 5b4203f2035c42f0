#pragma once
// A folder that can be emptied at once. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportEmpty {
 public:
  virtual ~FolderSupportEmpty() = default;

  virtual Halcyra::Task<void> empty_folder_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
