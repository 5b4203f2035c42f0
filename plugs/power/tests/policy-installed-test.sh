#!/bin/sh
# Installing the plug puts its polkit action, naming the helper it guards, where polkit reads
# actions, and the module beside that helper.
#   policy-installed-test.sh BUILD_DIR HELPER_PATH
set -eu
build=$1 helper=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/power-policy.XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work" cmake --install "$build" --component power-plug >/dev/null
policy="$work$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/share/polkit-1/actions/org.halcyra.settara.power.policy"
[ -f "$policy" ] || { echo "no polkit action file at $policy"; find "$work"; exit 1; }
grep -q '<action id="org.halcyra.settara.power.administration">' "$policy" || { echo "action id missing"; exit 1; }
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$helper</annotate>" "$policy" ||
  { echo "helper path missing"; cat "$policy"; exit 1; }
[ -f "$work$(dirname "$helper")/libsettara-plug-power.so" ] || { echo "module not beside the helper"; find "$work"; exit 1; }
echo "polkit action and module installed"
