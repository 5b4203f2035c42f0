#pragma once
// What the playlist kinds of this library share with their base: the queue and the signals.
#include "media-queue.h"
#include "sonque-playlist.h"

namespace Sonque::PlaylistBase {

MediaQueue& queue(SonquePlaylist* self);
void emit_media_added(SonquePlaylist* self, GPtrArray* medias);
void emit_media_removed(SonquePlaylist* self, GPtrArray* medias);
void emit_updated(SonquePlaylist* self, const char* old_name);
void emit_cleared(SonquePlaylist* self);

}  // namespace Sonque::PlaylistBase
