#pragma once
// The photo program's start-up, its two modes and its shutdown: the command line, logging, the
// application object, the folders, the text domain and resources, then library mode (the library in
// "photo.db", a single instance) or direct-edit mode (one file, an in-memory database).
#include <functional>
#include <string>
#include <vector>

namespace Startup {

// The whole program; returns when it has ended (panics end the process with status 1 instead).
void program_main(int argc, char** argv);
void library_exec(const std::vector<std::string>& mounts);
void editing_exec(const std::string& filename);

// The units above the database that both modes start next (the plug-ins, then the extensions that
// register with them); the program sets them before program_main.
void set_extension_units_init(std::function<void()> init);
// Library mode's units above the import pipeline (the library monitor and the metadata writer):
// `init` once the library is loaded, before "init-done"; `terminate` when the main loop has ended.
void set_library_units(std::function<void()> init, std::function<void()> terminate);

// Direct-edit mode's units for the file it opens: `init` after the shared units, before the window;
// `terminate` when the main loop has ended.
void set_direct_units(std::function<void(const std::string& path)> init, std::function<void()> terminate);

// Whether library mode found a first instance and handed over to it.
bool was_already_running();

}  // namespace Startup
