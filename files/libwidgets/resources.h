#pragma once
// Data the file manager reads from its widgets library: the about credits and the image types whose
// pixel size is never read.
namespace Vindle {

// Read by the program as fixed-length arrays: nine authors and one artist, each list ending in null.
extern const char* const AUTHORS[10];
extern const char* const ARTISTS[2];
extern const char* const SKIP_IMAGES[3];

}  // namespace Vindle
