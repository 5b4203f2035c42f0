#include "photos/main/startup.h"

int main(int argc, char** argv) {
  Startup::program_main(argc, argv);
  return 0;
}
