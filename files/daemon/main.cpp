// halcyra-files-daemon: owns "org.halcyra.files.db" on the session bus and serves the metadata table.
#include <giomm/dbusownname.h>
#include <giomm/init.h>
#include <glibmm/main.h>

#include <cstdlib>
#include <memory>

#include "common/log.h"
#include "daemon-log.h"
#include "tags.h"

int main() {
  Gio::init();
  Vindle::install_log_writer();

  auto loop = Glib::MainLoop::create();
  std::shared_ptr<Vindle::Tags> tags;
  int status = EXIT_SUCCESS;

  // The object is exported as soon as the connection exists, before the name is requested, so no
  // caller can reach the name while the object is missing.
  Gio::DBus::own_name(
      Gio::DBus::BUS_TYPE_SESSION, Vindle::Tags::bus_name,
      [&tags](const Glib::RefPtr<Gio::DBus::Connection>& connection, const Glib::ustring&) {
        tags = Vindle::Tags::create();
        try {
          tags->register_object(connection);
        } catch (const Glib::Error& error) {
          VINDLE_EXIT_WITH_ERROR("Could not register service");
        }
      },
      {},
      [&loop, &status](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) {
        HLOG_CRITICAL("Could not aquire name.");
        status = 255;
        loop->quit();
      });

  loop->run();
  return status;
}
