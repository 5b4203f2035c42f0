/*
 * Turns failures into ImportResult values, and those into user text and stop decisions. An error
 * is matched by its domain first and by its code second, and the two abort tests then work on the
 * result alone.
 */
#include "photos/import/import-result.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gi18n-lib.h>

#include "common/printf.h"

std::string import_result_to_string(ImportResult result) {
  switch (result) {
    case ImportResult::SUCCESS: return _("Success");
    case ImportResult::FILE_ERROR: return _("File error");
    case ImportResult::DECODE_ERROR: return _("Unable to decode file");
    case ImportResult::DATABASE_ERROR: return _("Database error");
    case ImportResult::USER_ABORT: return _("User aborted import");
    case ImportResult::NOT_A_FILE: return _("Not a file");
    case ImportResult::PHOTO_EXISTS: return _("File already exists in database");
    case ImportResult::UNSUPPORTED_FORMAT: return _("Unsupported file format");
    case ImportResult::NOT_AN_IMAGE: return _("Not an image file");
    case ImportResult::DISK_FAILURE: return _("Disk failure");
    case ImportResult::DISK_FULL: return _("Disk full");
    case ImportResult::CAMERA_ERROR: return _("Camera error");
    case ImportResult::FILE_WRITE_ERROR: return _("File write error");
    case ImportResult::PIXBUF_CORRUPT_IMAGE: return _("Corrupt image file");
  }
  // Reached only by a value without a case above, for example 99, which gives "Imported failed
  // (99)" in the untranslated text. With no default label, the compiler can warn when a new
  // enumerator lacks its text.
  return Halcyra::format(_("Imported failed (%d)"), static_cast<int>(result));
}

bool import_result_is_abort(ImportResult result) {
  return result == ImportResult::USER_ABORT || import_result_is_nonuser_abort(result);
}

bool import_result_is_nonuser_abort(ImportResult result) {
  return result == ImportResult::DISK_FAILURE || result == ImportResult::DISK_FULL;
}

ImportResult import_result_convert_error(const Glib::Error& error, ImportResult default_result) {
  const GError* e = error.gobj();
  if (!e) return default_result;
  // Codes are numbered separately in each domain, so the same number means different things in
  // G_FILE_ERROR and G_IO_ERROR: the domain has to be settled before the code is read.
  if (e->domain == G_FILE_ERROR) {
    switch (e->code) {
      case G_FILE_ERROR_NOSPC: return ImportResult::DISK_FULL;
      case G_FILE_ERROR_IO: return ImportResult::DISK_FAILURE;
      case G_FILE_ERROR_ISDIR: return ImportResult::NOT_A_FILE;
      case G_FILE_ERROR_ACCES:
      case G_FILE_ERROR_PERM: return ImportResult::FILE_WRITE_ERROR;
      // Within this domain and the next, an unlisted code becomes FILE_ERROR; default_result is
      // not used.
      default: return ImportResult::FILE_ERROR;
    }
  }
  if (e->domain == G_IO_ERROR) {
    switch (e->code) {
      case G_IO_ERROR_NO_SPACE: return ImportResult::DISK_FULL;
      // GIO's general code for errors with no more specific one: such an error counts as
      // DISK_FAILURE, and so as a non-user abort.
      case G_IO_ERROR_FAILED: return ImportResult::DISK_FAILURE;
      case G_IO_ERROR_IS_DIRECTORY: return ImportResult::NOT_A_FILE;
      // A cancelled operation is reported as the user's abort.
      case G_IO_ERROR_CANCELLED: return ImportResult::USER_ABORT;
      case G_IO_ERROR_READ_ONLY:
      case G_IO_ERROR_PERMISSION_DENIED: return ImportResult::FILE_WRITE_ERROR;
      default: return ImportResult::FILE_ERROR;
    }
  }
  // The domain is recognised by its registered name, whatever the code.
  if (e->domain == g_quark_from_static_string("gphoto_error-quark")) return ImportResult::CAMERA_ERROR;
  // Other loader codes, such as GDK_PIXBUF_ERROR_FAILED, fall through to default_result.
  if (e->domain == GDK_PIXBUF_ERROR) {
    if (e->code == GDK_PIXBUF_ERROR_CORRUPT_IMAGE) return ImportResult::PIXBUF_CORRUPT_IMAGE;
    if (e->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE) return ImportResult::UNSUPPORTED_FORMAT;
  }
  return default_result;
}
