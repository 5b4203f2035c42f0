#pragma once
// Whether a captive portal stands between this computer and the internet.
#include <gio/gio.h>
#include <giomm/cancellable.h>

#include <string>

#include "common/task.h"

namespace ConnectivityProbe {

// Anything but full connectivity of `monitor` counts as a portal without a request. Otherwise a GET
// of `check_uri` decides: 200 (a portal answering with its own page) or a redirect (to the portal's
// login page, which is not followed) is a portal; 204, any other status, a transport failure, or no
// answer within `timeout_ms` (at the test time scale) is not.
Halcyra::Task<bool> is_captive_portal(GNetworkMonitor* monitor, std::string check_uri, unsigned timeout_ms,
                                      Glib::RefPtr<Gio::Cancellable> cancellable = {});

}  // namespace ConnectivityProbe
