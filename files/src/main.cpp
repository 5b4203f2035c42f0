#include <glib/gi18n-lib.h>

#include <clocale>

#include "files/src/application.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  textdomain("halcyra-files");
  g_set_application_name("halcyra-files");
  g_set_prgname("halcyra-files");
  auto application = Vindle::Application::create();
  return application->run(argc, argv);
}
