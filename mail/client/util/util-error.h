#pragma once
// What the window says of a failure the engine reports.
#include <glibmm/error.h>

#include <string>

// A full disk in the user's words, with the folder that could not grow; anything else as the engine
// says it.
std::string describe_error(const Glib::Error& error);
