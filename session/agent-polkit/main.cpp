/*
 * Installs the session's log writer, then runs the agent and returns its exit code.
 */
#include "agent.h"
#include "session/session-log.h"

int main(int argc, char** argv) {
  Halcyra::Session::install_log_writer();
  return Ag::main(argc, argv);
}
