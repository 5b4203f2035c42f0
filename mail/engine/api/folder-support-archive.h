#pragma once
// A folder that can archive messages. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportArchive {
 public:
  virtual ~FolderSupportArchive() = default;

  // A revokable that undoes the archiving, or none.
  virtual Halcyra::Task<std::shared_ptr<Revokable>> archive_email_async(
      Folder::IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
