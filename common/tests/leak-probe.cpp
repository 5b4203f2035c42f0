// Leaks one allocation on purpose: run through run-test it must fail, or leak checking is off.
#include <cstdlib>

int* volatile kept;

int main() {
  kept = new int[16];
  kept = nullptr;
  return 0;
}
