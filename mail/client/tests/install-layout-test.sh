#!/bin/sh
# Installs the mail program's folder of the build tree under a fresh DESTDIR with the prefix /usr and
# checks what a package would hold: the program with its compiled-in resources, the settings schema and
# both desktop entries with their icon.
#   install-layout-test.sh BUILD_FOLDER BINDIR DATADIR
set -u
build=$1 bindir=$2 datadir=$3
dest=$(mktemp -d "${TMPDIR:-/tmp}/mail-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 || { cat "$dest.log"; rm -f "$dest.log"; fail "install"; }
rm -f "$dest.log"
root=$dest/usr
[ -x "$root/$bindir/halcyra-mail" ] || fail "no program in $bindir"
schema=$root/$datadir/glib-2.0/schemas/org.halcyra.mail.gschema.xml
[ -f "$schema" ] || fail "no schema"
glib-compile-schemas --strict --dry-run "$(dirname "$schema")" || fail "the installed schema does not compile"
for entry in halcyra-mail.desktop halcyra-mail-autostart.desktop; do
  [ -f "$root/$datadir/applications/$entry" ] || fail "no $entry"
done
grep -q '^Exec=halcyra-mail --hidden$' "$root/$datadir/applications/halcyra-mail-autostart.desktop" ||
  fail "the autostart entry does not start the program hidden"
# Each entry's icon is installed where the desktop looks it up by name, and is a picture.
for entry in halcyra-mail.desktop halcyra-mail-autostart.desktop; do
  icon=$(sed -n 's/^Icon=//p' "$root/$datadir/applications/$entry")
  svg=$root/$datadir/icons/hicolor/scalable/apps/$icon.svg
  [ -f "$svg" ] || fail "$entry names the icon '$icon', which is not installed"
  gdk-pixbuf-csource "$svg" >/dev/null 2>&1 || fail "the installed icon $svg does not load"
done
# Two bundles, one section each: the UI definitions and the database upgrade scripts.
resources=""
for section in $(gresource sections "$root/$bindir/halcyra-mail"); do
  resources="$resources
$(gresource --section "$section" list "$root/$bindir/halcyra-mail")"
done
for r in /io/orvane/halcyra-mail/ui/app_menu.interface /io/orvane/halcyra-mail/ui/accelerators.ui \
         /io/orvane/halcyra-mail/sql/version-001.sql; do
  echo "$resources" | grep -qx "$r" || fail "no resource $r"
done
echo "installed layout complete"
