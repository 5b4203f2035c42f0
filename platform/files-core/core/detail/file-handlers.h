#pragma once
// The installed question and error handlers (internal; main loop only).
#include "platform/files-core/core/vindle-file-operations.h"

namespace Vindle::FileOperations::detail {

struct Handlers {
  ConflictHandler conflict;
  ErrorHandler error;
  ConfirmHandler confirm;
};
Handlers& handlers();

}  // namespace Vindle::FileOperations::detail
