#pragma once
// The platform's standard critical for a failed argument check, naming the check as written.
#include <glib.h>

#define MIREL_RETURN_VAL_IF_FAIL(cond, text, val)           \
  do {                                                      \
    if (G_UNLIKELY(!(cond))) {                              \
      g_return_if_fail_warning(nullptr, G_STRFUNC, text);   \
      return val;                                           \
    }                                                       \
  } while (0)
