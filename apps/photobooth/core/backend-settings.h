#pragma once
// The booth's remembered mode ("photo" or "video"), kept in step with its schema key.
#include <glibmm/ustring.h>
#include <sigc++/signal.h>

#include "apps/photobooth/core/media-files.h"
#include "platform/obsidra/services/settings.h"

namespace Flarn::Backend {

class Settings : public Obsidra::Services::Settings {
 public:
  Settings();

  Utils::ActionType get_action_type() const;
  void set_action_type(Utils::ActionType type);
  Glib::ustring get_mode() const { return mode.get(); }
  void set_mode(const Glib::ustring& value) { mode.set(value); }

  // After every change of "mode", with the action type it now gives.
  sigc::signal<void(Utils::ActionType)>& signal_action_type_changed() { return action_type_changed_; }

  Key<Glib::ustring> mode{*this, "mode"};

 private:
  sigc::signal<void(Utils::ActionType)> action_type_changed_;
};

}  // namespace Flarn::Backend
