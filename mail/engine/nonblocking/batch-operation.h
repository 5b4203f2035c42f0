#pragma once
// One unit of work in a Batch.
#include <giomm/cancellable.h>

#include <memory>

#include "common/task.h"
#include "mail/engine/common/base-object.h"

namespace Mirel::Nonblocking {

class BatchOperation : public BaseObject {
 public:
  // The result object, or null; failures are raised.
  virtual Halcyra::Task<std::shared_ptr<BaseObject>> execute_async(
      Glib::RefPtr<Gio::Cancellable> cancellable) = 0;

 protected:
  BatchOperation() = default;
};

}  // namespace Mirel::Nonblocking
