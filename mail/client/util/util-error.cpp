/*
 * Gives the text to show for an error: its own message, or advice to free space when the database
 * or GIO reports a full disk.
 */
#include "mail/client/util/util-error.h"

#include <gio/gio.h>
#include <glib/gi18n.h>

#include "common/printf.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/db/database-error.h"

std::string describe_error(const Glib::Error& error) {
  if (!Mirel::is_disk_full(error) && !error.matches(G_IO_ERROR, G_IO_ERROR_NO_SPACE)) return error.what();
  const auto& dir = Mirel::Engine::get_instance()->get_user_data_dir();
  // Without a known data folder the advice is given without a path.
  if (!dir) return _("The disk is full: Mail cannot store any more. Free some space and try again.");
  return Halcyra::format(
      _("The disk is full: Mail cannot store any more in %s. Free some space and try again."),
      dir->get_path().c_str());
}
