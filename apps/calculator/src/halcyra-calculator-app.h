#pragma once
// The calculator application: every activation opens one more window.
#include <glibmm/refptr.h>

#include "platform/obsidra/application.h"

namespace Halcyra::Calculator {

class MainWindow;

class HalcyraCalculatorApp : public Obsidra::Application {
 public:
  static Glib::RefPtr<HalcyraCalculatorApp> create();

  // Fires for each window that an activation made, once it is added.
  sigc::signal<void(MainWindow&)>& signal_window_made() { return window_made_; }

 protected:
  HalcyraCalculatorApp();
  void on_activate() override;

 private:
  sigc::signal<void(MainWindow&)> window_made_;
};

// The program entry: runs the application with the arguments and returns the exit status.
int main(int argc, char** argv);

}  // namespace Halcyra::Calculator
