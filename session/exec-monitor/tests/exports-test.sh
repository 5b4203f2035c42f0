#!/bin/sh
# The library defines exactly the exec monitor's operations as dynamic symbols.
#   exports-test.sh LIBRARY
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' exec_monitor_get_type exec_monitor_handle_msg exec_monitor_handle_pid \
  exec_monitor_start exec_monitor_start_internal exec_monitor_stop | sort)
if [ "$symbols" != "$expected" ]; then
  echo "exported:"; printf '%s\n' "$symbols"; echo "expected:"; printf '%s\n' "$expected"; exit 1
fi
echo "exports: $(printf '%s\n' "$symbols" | tr '\n' ' ')"
