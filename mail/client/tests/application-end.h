#pragma once
// The end of a case that ran the mail application in its own process: it exits as the program does,
// then ends as the end of a run ends it, so that its actions leave the bus (the export holds the
// application) and it goes, with its controller and every dialog the controller kept.
#include <gtest/gtest.h>

#include "mail/client/application/application.h"
#include "tests/support/main-loop.h"

namespace MailClientTest {

inline void end_application(Glib::RefPtr<Mirel::Application>& app, int timeout_ms = 30000) {
  if (!app) return;
  if (!app->get_is_destroyed()) {
    app->exit(0);
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return app->get_is_destroyed(); }, timeout_ms));
  }
  if (app->is_registered()) g_signal_emit_by_name(app->gobj(), "shutdown");
  Halcyra::Test::drain_main_loop();
  app.reset();
}

}  // namespace MailClientTest
