#include "files/libwidgets/protocols.h"

#include <glib.h>
#include <glib/gi18n-lib.h>

namespace Vindle {

namespace {

struct Scheme {
  const char* scheme;
  const char* name;
  const char* uri;
};

// N_() just marks a name for translation; g_dgettext() fetches the translated text when a row is
// used.
constexpr Scheme SCHEMES[] = {
    {"recent", N_("Recent"), "recent://"},
    {"trash", N_("Trash"), "trash://"},
    {"network", N_("Network"), "network://"},
    {"smb", N_("SMB"), "smb://"},
    {"ftp", N_("FTP"), "ftp://"},
    {"sftp", N_("SFTP"), "sftp://"},
    {"afp", N_("AFP"), "afp://"},
    {"dav", N_("DAV"), "dav://"},
    {"davs", N_("DAVS"), "davs://"},
    {"mtp", N_("MTP"), ""},
    {"file", N_("File System"), ""},
};

// Cuts white space from the end, and from the front just when `leading` is set; text of nothing
// but white space gives an empty string.
std::string trim(const std::string& text, bool leading) {
  const char* space = " \t\n\r\f\v";
  const auto end = text.find_last_not_of(space);
  if (end == std::string::npos) return {};
  const auto begin = leading ? text.find_first_not_of(space) : 0;
  return text.substr(begin, end + 1 - begin);
}

}  // namespace

std::string protocol_to_name(const std::string& text) {
  std::string bare = text;
  for (char& c : bare)
    if (c == ':' || c == '/') c = ' ';
  bare = trim(bare, false);
  for (const auto& s : SCHEMES)
    if (bare == s.scheme) return g_dgettext("halcyra-files", s.name);
  return text;
}

std::string name_to_protocol_uri(const std::string& name) {
  const std::string bare = trim(name, true);
  // A row whose URI is empty is passed over, so its name has no way back.
  for (const auto& s : SCHEMES)
    if (*s.uri && bare == g_dgettext("halcyra-files", s.name)) return s.uri;
  return {};
}

std::string sanitize_protocol(const std::string& text) {
  return name_to_protocol_uri(protocol_to_name(text));
}

}  // namespace Vindle
