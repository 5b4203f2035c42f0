#include "apps/photobooth/src/flarn-application.h"

int main(int argc, char** argv) { return Flarn::Application::main(argc, argv); }
