/*
 * Installs the log writer before the wallpaper setter runs, so its warnings go through it.
 */
#include "session/session-log.h"
#include "set-backdrop.h"

int main(int argc, char** argv) {
  Halcyra::Session::install_log_writer();
  return SetBackdrop::Brokkar::main(argc, argv);
}
