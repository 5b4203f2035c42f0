/*
 * Empty lifecycle hooks and a degree conversion.
 */
#include "photos/core/core.h"

namespace Core {

void preconfigure() {}
void init() {}
void terminate() {}

}  // namespace Core

// 180 gives about 3.14159.
double degrees_to_radians(double degrees) { return degrees * 0.017453292519943295; }
