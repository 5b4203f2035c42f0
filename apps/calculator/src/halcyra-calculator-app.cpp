#include "apps/calculator/src/halcyra-calculator-app.h"

#include <glib/gi18n-lib.h>

#include <clocale>

#include "apps/calculator/src/main-window.h"

namespace Halcyra::Calculator {

HalcyraCalculatorApp::HalcyraCalculatorApp()
    : Obsidra::Application("org.halcyra.calculator", Gio::APPLICATION_FLAGS_NONE) {
  // The scanner's and the result's radix follow the user's locale.
  std::setlocale(LC_ALL, "");
  program_name = _("Calculator");
  exec_name = "halcyra-calculator";
  app_years = "2014-2016";
  app_icon = "accessories-calculator";
  build_data_dir = "/usr/share";
  build_pkg_data_dir = "/usr/share/halcyra-calculator";
  app_description = "An orvane app for simple calculation.";
  build_version = "0.1.1.1";
  build_version_info = "First Release";
  app_launcher = "org.halcyra.calculator.desktop";
  about_authors = {"Halcyra Developers"};
  about_comments = "";
  about_translators = _("translator-credits");
  about_license_type = 3;
  // The project, bug, help and translation pages are left to the deployment.
}

Glib::RefPtr<HalcyraCalculatorApp> HalcyraCalculatorApp::create() {
  return Glib::RefPtr<HalcyraCalculatorApp>(new HalcyraCalculatorApp());
}

void HalcyraCalculatorApp::on_activate() {
  auto* window = new MainWindow();
  // A window is deleted when it closes; the application quits after the last one.
  window->signal_hide().connect([window] { delete window; });
  add_window(*window);
  window->present();
  window_made_.emit(*window);
}

int main(int argc, char** argv) {
  auto app = HalcyraCalculatorApp::create();
  return app->run(argc, argv);
}

}  // namespace Halcyra::Calculator
