#pragma once
// Argument checks and invariants of the data framework. A failed argument check is a caller's slip:
// it logs a critical naming the operation and the condition and the operation answers a neutral
// value. A broken invariant means the model is no longer trustworthy, so it ends the process.
#include <glib.h>

#include "common/log.h"

#define CORE_RETURN_IF_FAIL(expr)                                   \
  do {                                                              \
    if (!(expr)) {                                                  \
      HLOG_CRITICAL("%s: assertion '%s' failed", G_STRFUNC, #expr); \
      return;                                                       \
    }                                                               \
  } while (0)

#define CORE_RETURN_VAL_IF_FAIL(expr, val)                          \
  do {                                                              \
    if (!(expr)) {                                                  \
      HLOG_CRITICAL("%s: assertion '%s' failed", G_STRFUNC, #expr); \
      return (val);                                                 \
    }                                                               \
  } while (0)

#define CORE_ASSERT(expr)                                                    \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

#define CORE_ASSERT_MSG(expr, msg)                     \
  do {                                                 \
    if (!(expr)) HLOG_FATAL("%s: %s", G_STRFUNC, msg); \
  } while (0)
