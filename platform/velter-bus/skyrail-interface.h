#pragma once
// The window manager's panel interface on the session bus: the wire contract both sides speak.
namespace Velter {

inline constexpr const char* SKYRAIL_INTERFACE_NAME = "org.halcyra.velter.SkyrailInterface";
inline constexpr const char* SKYRAIL_INTERFACE_PATH = "/org/halcyra/velter/SkyrailInterface";

inline constexpr const char* SKYRAIL_INTERFACE_XML = R"(<node>
  <interface name="org.halcyra.velter.SkyrailInterface">
    <method name="Initialize">
      <arg type="i" name="monitor" direction="in"/>
      <arg type="i" name="panel_height" direction="in"/>
    </method>
    <method name="RememberFocusedWindow"/>
    <method name="RestoreFocusedWindow"/>
    <signal name="StateChanged">
      <arg type="i" name="state"/>
      <arg type="u" name="animation_duration"/>
    </signal>
  </interface>
</node>)";

}  // namespace Velter
