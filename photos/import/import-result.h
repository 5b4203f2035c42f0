#pragma once
// What the import makes of an `ImportResult`: its text for the user, whether it stops the import,
// and which result an error of the file system, the camera or the image loader stands for.
#include <glibmm/error.h>

#include <string>

#include "photos/photo/photo-import.h"

// Translated; a value outside the enumeration is "Imported failed (N)".
std::string import_result_to_string(ImportResult result);
// USER_ABORT, DISK_FAILURE, DISK_FULL.
bool import_result_is_abort(ImportResult result);
// DISK_FAILURE, DISK_FULL.
bool import_result_is_nonuser_abort(ImportResult result);
// File and I/O errors map on their own; the camera's and the image loader's by code; anything
// else is `default_result`.
ImportResult import_result_convert_error(const Glib::Error& error, ImportResult default_result);
