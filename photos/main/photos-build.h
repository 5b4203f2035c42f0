/*
 * Keeps the program's fixed texts as compile-time constants; being inline, they can be included by
 * several source files without clashing definitions.
 */
#pragma once
// Settings of the build: the version, the project's links and credits.
namespace PhotosBuild {

inline constexpr const char* VERSION = "0.2";
inline constexpr const char* HOME_URL = "https://halcyra.org/photos";
inline constexpr const char* BUG_URL = "https://halcyra.org/photos/issues";
inline constexpr const char* HELP_URL = "https://halcyra.org/photos/help";
inline constexpr const char* ABOUT_HELP_URL = "https://halcyra.org/photos/help/about";
inline constexpr const char* TRANSLATE_URL = "https://halcyra.org/photos/translate";
inline constexpr const char* WIKI_URL = "https://halcyra.org/photos/wiki";
inline constexpr const char* RIGHTS = "Copyright 2014 The Halcyra Developers";
// The list has no closing null entry, so code that walks it must take the length from the array
// type, and code that needs a null-terminated list must add the end itself.
inline constexpr const char* AUTHORS[] = {"Ada Lindqvist", "Bruno Okafor", "Chiara Vendel", "Dmitri Halloran",
                                          "Esme Takahara"};

}  // namespace PhotosBuild
