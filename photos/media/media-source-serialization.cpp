/*
 * Packs media into a flat run of 8-byte GDK atom handles and turns such a run back into media.
 * Packing records each handle in a process-wide set guarded by a mutex. Unpacking checks each
 * handle against that set before GDK is asked for its name, then resolves the name through the
 * registry.
 */
#include "photos/media/media-source-serialization.h"

#include <gdk/gdk.h>

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "photos/media/media-collection-registry.h"

namespace {

// GDK cannot tell a handle it made from any other 8 bytes, and naming a foreign one is undefined:
// only handles handed out here are named.
std::mutex handles_lock;
// Callers hold handles_lock while using the set. Nothing is erased from it.
std::unordered_set<uint64_t>& handed_out() {
  static std::unordered_set<uint64_t> handles;
  return handles;
}

static_assert(sizeof(GdkAtom) <= sizeof(uint64_t));

}  // namespace

std::vector<uint8_t> serialize_media_sources(const MediaSourceList& media) {
  std::vector<uint8_t> bytes;
  bytes.reserve(media.size() * sizeof(uint64_t));
  std::lock_guard<std::mutex> hold(handles_lock);
  for (const std::shared_ptr<MediaSource>& source : media) {
    GdkAtom atom = gdk_atom_intern(source->get_source_id().c_str(), FALSE);
    uint64_t handle = reinterpret_cast<uintptr_t>(atom);
    handed_out().insert(handle);
    size_t at = bytes.size();
    bytes.resize(at + sizeof handle);
    std::memcpy(bytes.data() + at, &handle, sizeof handle);
  }
  return bytes;
}

MediaSourceList unserialize_media_sources(std::span<const uint8_t> bytes) {
  MediaSourceList media;
  std::shared_ptr<MediaCollectionRegistry> registry = MediaCollectionRegistry::get_instance();
  // A trailing partial handle is ignored: 20 bytes are read at offsets 0 and 8, and offset 16
  // would need 24.
  for (size_t offset = 0; offset + sizeof(uint64_t) <= bytes.size(); offset += sizeof(uint64_t)) {
    uint64_t handle;
    // Copied rather than cast, since the incoming bytes need not be aligned for a 64-bit read.
    std::memcpy(&handle, bytes.data() + offset, sizeof handle);
    {
      std::lock_guard<std::mutex> hold(handles_lock);
      if (!handed_out().contains(handle)) continue;
    }
    gchar* name = gdk_atom_name(reinterpret_cast<GdkAtom>(static_cast<uintptr_t>(handle)));
    std::string source_id = name ? name : "";
    g_free(name);
    if (std::shared_ptr<MediaSource> source = registry ? registry->fetch_media(source_id) : nullptr)
      media.push_back(std::move(source));
  }
  return media;
}
