#pragma once
// The one polkit permission of the module, for changing lid-close actions. It is obtained without
// blocking; whoever needs it asks and is called back once it is there (or has failed).
#include <giomm/permission.h>
#include <sigc++/slot.h>

namespace Power {

inline constexpr const char* permission_action_id = "org.halcyra.settara.power.administration";

// The permission if it has been obtained, else empty.
Glib::RefPtr<Gio::Permission> current_permission();

// Calls `done` with the permission once it is there: at once when it already is, else after asking
// the polkit authority (a failure logs a critical and gives empty; the next request asks again).
// Connect trackable slots: a receiver that dies meanwhile is not called.
void request_permission(const sigc::slot<void(const Glib::RefPtr<Gio::Permission>&)>& done);

// Tests: forgets the permission, as a fresh module would have none.
void reset_permission_for_tests();

}  // namespace Power
