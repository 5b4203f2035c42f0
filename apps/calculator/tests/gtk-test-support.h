#pragma once
// What the window tests share: toolkit set-up, waiting on the main loop with a bound, synthesised keys,
// and a screenshot of the X display.
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <string>

#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace CalculatorTest {

using Halcyra::Test::init_gtk;

using Halcyra::Test::press_key;
using Halcyra::Test::run_until;
using Halcyra::Test::type_text;

}  // namespace CalculatorTest
