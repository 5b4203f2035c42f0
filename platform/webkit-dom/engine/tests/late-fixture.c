/* A library reached only through generated stubs, by the late-binding tests: functions whose
   arguments fill every register and the stack, floating-point ones, a variadic one. */
#include <stdarg.h>

double latefix_mix(int a, int b, int c, int d, int e, int f, int g, int h, double x0, double x1, double x2,
                   double x3, double x4, double x5, double x6, double x7, double x8) {
  return a + 10.0 * b + 100.0 * c + 1e3 * d + 1e4 * e + 1e5 * f + 1e6 * g + 1e7 * h + x0 + 2 * x1 + 3 * x2 +
         4 * x3 + 5 * x4 + 6 * x5 + 7 * x6 + 8 * x7 + 9 * x8;
}

/* The sum of `count` doubles. */
double latefix_sum(int count, ...) {
  va_list args;
  va_start(args, count);
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += va_arg(args, double);
  va_end(args);
  return sum;
}

int latefix_negate(int x) { return -x; }
