/*
 * Sets the program name and logger first, because run() logs, then returns its status.
 */
#include <glib.h>

#include "platform/obsidra/services/logger.h"
#include "user-alternatives.h"

int main(int argc, char** argv) {
  g_set_prgname("user-alternatives");
  Obsidra::Services::Logger::initialize("user-alternatives");
  return UserAlternatives::run(std::vector<std::string>(argv, argv + argc));
}
