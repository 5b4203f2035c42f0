#include "photos/library/library-window.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/startup.h"

int main(int argc, char** argv) {
  AppWindowSeam::set_library_window_factory([] { return std::make_unique<LibraryWindow>(); });
  Startup::program_main(argc, argv);
  return 0;
}
