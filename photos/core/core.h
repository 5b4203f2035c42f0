#pragma once
// The data framework's unit operations and its one numeric helper.
namespace Core {

// Called in the program's unit order; the framework keeps no process state to set up, so these do
// nothing and init never fails.
void preconfigure();
void init();
void terminate();

}  // namespace Core

double degrees_to_radians(double degrees);
