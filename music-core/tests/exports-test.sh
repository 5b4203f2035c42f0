#!/bin/sh
# The shared library defines no dynamic symbol outside the sonque_* families.
#   exports-test.sh LIBRARY
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $NF}')
[ -n "$symbols" ] || { echo "no exported symbols in $1"; exit 1; }
others=$(printf '%s\n' "$symbols" | grep -v '^sonque_' || true)
if [ -n "$others" ]; then
  echo "exported outside the sonque_* families:"; printf '%s\n' "$others"; exit 1
fi
for wanted in sonque_media_get_type sonque_media_UNKNOWN sonque_smart_playlist_analyse_all sonque_library_get_medias \
  sonque_pipeline_new sonque_equalizer_preset_new_from_string sonque_settings_main_get_default \
  sonque_file_utils_get_new_destination sonque_media_content_types sonque_libraries_manager \
  sonque_album_save_cover_pixbuf sonque_device_manager_get_default sonque_time_utils_pretty_length; do
  printf '%s\n' "$symbols" | grep -qx "$wanted" || { echo "missing: $wanted"; exit 1; }
done
echo "$(printf '%s\n' "$symbols" | wc -l) symbols, all sonque_*"
