/*
 * Binds each stored key to a typed member, so the terminal code reads a value with get() and
 * stores one by assignment.
 */
#pragma once
// The terminal's two process-wide settings objects: preferences and saved window state.
#include <memory>
#include <vector>

#include "platform/obsidra/services/settings.h"
#include "platform/obsidra/widgets/dynamic-notebook.h"

namespace Halcyra::Terminal {

enum class HalcyraTerminalWindowState { NORMAL = 0, MAXIMIZED = 1, FULLSCREEN = 2 };
// Matches the values of VTE's cursor shape.
enum class cursor_shape { BLOCK = 0, IBEAM = 1, UNDERLINE = 2 };

// Written by the window as it is moved, resized or closed, and read when the next one is built.
class SavedState : public Obsidra::Services::Settings {
 public:
  SavedState() : Settings("org.halcyra.terminal.saved-state") {}
  Key<int> window_width{*this, "window-width"};
  Key<int> window_height{*this, "window-height"};
  Key<HalcyraTerminalWindowState> window_state{*this, "window-state"};
  // One working directory per open terminal; emptied when the last tab is closed on its own.
  Key<std::vector<Glib::ustring>> tabs{*this, "tabs"};
  // -1 here or in opening_y makes the window open centred.
  Key<int> opening_x{*this, "opening-x"};
  Key<int> opening_y{*this, "opening-y"};
};

class Settings : public Obsidra::Services::Settings {
 public:
  Settings() : Obsidra::Services::Settings("org.halcyra.terminal.settings") {}
  // Read when a tab is created, so a change affects later tabs only.
  Key<int> scrollback_lines{*this, "scrollback-lines"};
  Key<bool> follow_last_tab{*this, "follow-last-tab"};
  Key<bool> remember_tabs{*this, "remember-tabs"};
  Key<bool> alt_changes_tab{*this, "alt-changes-tab"};
  Key<bool> audible_bell{*this, "audible-bell"};
  Key<bool> natural_copy_paste{*this, "natural-copy-paste"};
  Key<bool> unsafe_paste_alert{*this, "unsafe-paste-alert"};
  // For the three colour keys, empty or unparsable text gives fully transparent black.
  Key<Glib::ustring> foreground{*this, "foreground"};
  Key<Glib::ustring> background{*this, "background"};
  Key<Glib::ustring> cursor_color{*this, "cursor-color"};
  Key<Terminal::cursor_shape> cursor_shape{*this, "cursor-shape"};
  // Up to 16 colours separated by colons; "#111111:#222222" sets the first two and leaves the
  // other 14 at their defaults.
  Key<Glib::ustring> palette{*this, "palette"};
  // Empty means the user's login shell, or /bin/sh if there is none.
  Key<Glib::ustring> shell{*this, "shell"};
  Key<Glib::ustring> encoding{*this, "encoding"};
  Key<Glib::ustring> font{*this, "font"};
  Key<bool> allow_bold{*this, "allow-bold"};
  Key<bool> save_exited_tabs{*this, "save-exited-tabs"};
  Key<Obsidra::Widgets::DynamicNotebook::TabBarBehavior> tab_bar_behavior{*this, "tab-bar-behavior"};
};

// The process-wide objects, made by the application and kept until the process ends.
extern std::shared_ptr<SavedState> saved_state;
extern std::shared_ptr<Settings> settings;

}  // namespace Halcyra::Terminal
