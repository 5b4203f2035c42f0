#pragma once
// Limits that callers are bound to respect: breaking one is a programming error that ends the process.
#include "common/log.h"

#define MIREL_MEMORY_ASSERT(cond, text)                  \
  do {                                                   \
    if (!(cond)) HLOG_FATAL("assertion failed: (%s)", text); \
  } while (0)
