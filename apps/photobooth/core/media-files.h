#pragma once
// Where the booth's photos and videos go and what they are called.
#include <string>

namespace Flarn::Utils {

enum class ActionType { PHOTO = 0, VIDEO = 1 };

// The "Webcam" folder inside the user's videos or pictures folder (the home folder stands in for a
// special folder the user has not configured).
std::string get_media_directory(bool is_video);

// The media folder joined with "<base name>.ogv" or "<base name>.jpg". A missing media folder is made
// with one directory creation (its parent is never made); a failure there is left to the writer.
std::string build_media_filename(const std::string& base_name, bool is_video);

// A path that does not exist yet: the local date and time ("%F%H:%M:%S"), then "-1", "-2", ... until
// the name is free.
std::string get_new_media_filename(bool is_video);

}  // namespace Flarn::Utils
