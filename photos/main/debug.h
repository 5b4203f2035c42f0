#pragma once
// The photo program's log: lines of its own code in its own format ("L 4711 2016-03-01 09:05:03
// [MSG] file.cpp:12: text"), to the log file in library mode or to the console, for the levels the
// environment switches on. Lines of other domains (the toolkit's, the libraries') keep GLib's
// default handling, and so do error-level lines, which end the process.
#include <glib.h>

#include <cstdio>
#include <string>

namespace Debug {

// "L" in library mode (which opens the log file), "V" in direct-edit mode. Called once.
void init(const std::string& app_version_prefix);
// The log file stays open to the end of the process.
inline void terminate() {}

// Whether any of the level bits is written.
bool is_enabled(GLogLevelFlags levels);
// One line of the program's format, flushed.
void log(std::FILE* stream, const char* prefix, const std::string& message);

}  // namespace Debug
