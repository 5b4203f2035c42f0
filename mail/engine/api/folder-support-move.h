#pragma once
// A folder that can move messages to another folder. Only folders implement it; callers test a folder with
// dynamic_cast before calling.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/revokable.h"

namespace Mirel {

class FolderSupportMove {
 public:
  virtual ~FolderSupportMove() = default;

  // A revokable that undoes the move, or none.
  virtual Halcyra::Task<std::shared_ptr<Revokable>> move_email_async(
      Folder::IdList ids, std::shared_ptr<FolderPath> destination,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
};

}  // namespace Mirel
