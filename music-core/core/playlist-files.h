#pragma once
// The import of chosen playlist files, apart from the dialog that chooses them.
#include <glib.h>

#include <string>
#include <vector>

namespace Sonque::PlaylistFiles {

// Reads each file by its extension into a new table (see sonque-playlists-utils.h); NULL with the
// "not-recognized" error for a file that is neither .m3u nor .pls.
GHashTable* read_files(const std::vector<std::string>& filenames, GError** error);

}  // namespace Sonque::PlaylistFiles
