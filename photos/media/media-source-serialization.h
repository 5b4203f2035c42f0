#pragma once
// The byte form in which dragged media travel inside one running program: each source id interned
// as a GDK atom, whose handle is stored in 8 bytes in the machine's byte order. The handles mean
// something only to the process that interned them.
#include <cstdint>
#include <span>
#include <vector>

#include "photos/media/media-source.h"

std::vector<uint8_t> serialize_media_sources(const MediaSourceList& media);

// Empty for fewer than 8 bytes; otherwise the media the whole handles name, in their order, found
// through the media collection registry. Handles this program did not hand out (the bytes come from
// a drop, which any program can make) and ids that no longer name a media source are skipped.
MediaSourceList unserialize_media_sources(std::span<const uint8_t> bytes);
