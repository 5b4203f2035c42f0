/*
 * Keeps one table of factories for the whole program, built empty at the first call.
 */
#include "photos/pages/photo/photo-page-commands.h"

PhotoPageCommands& PhotoPageCommands::get() {
  static PhotoPageCommands commands;
  return commands;
}
