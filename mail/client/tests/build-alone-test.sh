#!/bin/sh
# Building the mail program's target on its own leaves the settings schema it reads run uninstalled:
# the commands Ninja would run for the target from nothing are taken from the build tree, those that
# lay out the schema folder are run into a fresh folder, and the program's schema must then be there,
# compiled.
#   build-alone-test.sh BUILD_TREE SCHEMA_DIR
set -u
tree=$1 schemas=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mail-schemas.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
ninja -C "$tree" -t commands halcyra-mail >"$scratch/commands" || fail "ninja lists no commands for halcyra-mail"
# The copies of schema files and the compile of the folder, aimed at the scratch folder.
grep -e 'glib-compile-schemas' -e ' -E copy .*\.gschema\.xml' "$scratch/commands" >"$scratch/schema-commands"
[ -s "$scratch/schema-commands" ] || fail "building halcyra-mail lays out no schema folder"
mkdir "$scratch/schemas"
while read -r command; do
  sh -c "$(printf '%s\n' "$command" | sed "s|$schemas|$scratch/schemas|g")" || fail "$command"
done <"$scratch/schema-commands"
[ -f "$scratch/schemas/gschemas.compiled" ] || fail "building halcyra-mail alone does not compile the schema folder"
gsettings --schemadir "$scratch/schemas" get org.halcyra.mail window-width >/dev/null ||
  fail "the compiled folder holds no org.halcyra.mail"
echo "ok"
