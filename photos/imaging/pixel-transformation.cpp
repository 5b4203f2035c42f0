/*
 * Logs a fatal error when compose_with reaches a type that does not override it.
 */
#include "photos/imaging/pixel-transformation.h"

#include "common/log.h"

void PixelTransformation::compose_with(const PixelTransformation&) {
  HLOG_FATAL("PixelTransformation: compose_with( ): this type of pixel transformation doesn't support composition.");
}
