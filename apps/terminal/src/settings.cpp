/*
 * Defines the two shared settings pointers, both null until assigned.
 */
#include "apps/terminal/src/settings.h"

namespace Halcyra::Terminal {

std::shared_ptr<SavedState> saved_state;
std::shared_ptr<Settings> settings;

}  // namespace Halcyra::Terminal
