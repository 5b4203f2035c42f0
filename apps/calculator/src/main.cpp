#include "apps/calculator/src/halcyra-calculator-app.h"

int main(int argc, char** argv) { return Halcyra::Calculator::main(argc, argv); }
