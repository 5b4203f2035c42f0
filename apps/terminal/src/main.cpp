#include "apps/terminal/src/halcyra-terminal-app.h"

int main(int argc, char** argv) { return Halcyra::Terminal::main(argc, argv); }
