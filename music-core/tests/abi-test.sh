#!/bin/sh
# Installs the library into a fresh prefix, builds the C test against it through its pkg-config file
# alone (as C, warnings as errors) and runs it.
#   abi-test.sh BUILD_DIR C_COMPILER EXTRA_CFLAGS TEST_SOURCE
set -eu
build=$1 cc=$2 extra=$3 source=$4
work=$(mktemp -d "${HALCYRA_TEST_TMPDIR:-${TMPDIR:-/tmp}}/sonque-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --component sonque-core --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name sonque-core.pc)
[ -n "$pc" ] || { echo "no sonque-core.pc installed"; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
flags=$(pkg-config --cflags --libs sonque-core)
libdir=$(pkg-config --variable=libdir sonque-core)
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $extra -o "$work/abi-test" "$source" $flags -Wl,-rpath,"$libdir"
# The installed schemas, compiled as a player's installation would.
glib-compile-schemas "$work/prefix/share/glib-2.0/schemas"
export GSETTINGS_SCHEMA_DIR="$work/prefix/share/glib-2.0/schemas" GSETTINGS_BACKEND=memory
"$work/abi-test"
