/*
 * Derives the action type from the stored mode on each read and signals it on each change; any
 * mode other than "photo" counts as VIDEO.
 */
#include "apps/photobooth/core/backend-settings.h"

namespace Flarn::Backend {

Settings::Settings() : Obsidra::Services::Settings("org.halcyra.flarn.settings") {
  mode.signal_notify().connect([this] { action_type_changed_.emit(get_action_type()); });
}

Utils::ActionType Settings::get_action_type() const {
  return mode.get() == "photo" ? Utils::ActionType::PHOTO : Utils::ActionType::VIDEO;
}

void Settings::set_action_type(Utils::ActionType type) {
  mode.set(type == Utils::ActionType::VIDEO ? "video" : "photo");
}

}  // namespace Flarn::Backend
