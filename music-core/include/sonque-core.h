#pragma once
/* The music player's core library: records, libraries, playlists and smart playlists, settings, equalizer presets and the playback graph. */
#include "sonque-album.h"
#include "sonque-equalizer-preset.h"
#include "sonque-file-utils.h"
#include "sonque-libraries-manager.h"
#include "sonque-library.h"
#include "sonque-media.h"
#include "sonque-pipeline.h"
#include "sonque-playlist.h"
#include "sonque-settings.h"
#include "sonque-smart-playlist.h"
#include "sonque-smart-query.h"
#include "sonque-static-playlist.h"
