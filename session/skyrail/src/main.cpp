#include "session/skyrail/src/skyrail-app.h"

int main(int argc, char** argv) { return Skyrail::skyrail_main(argc, argv); }
