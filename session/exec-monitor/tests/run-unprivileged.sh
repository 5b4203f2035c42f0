#!/bin/sh
# Runs PROGRAM as a user other than root (the nobody account when started as root), which is how
# the listener's refusal to run without the rights is seen.
#   run-unprivileged.sh PROGRAM
set -eu
if [ "$(id -u)" = 0 ]; then
  # The sanitizer runtimes write nowhere that nobody cannot; leaks of GLib's type system are not ours.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$1"
fi
exec "$1"
