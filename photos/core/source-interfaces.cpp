#include "photos/core/source-interfaces.h"

#include <glibmm/ustring.h>

#include "photos/util/string-utilities.h"

std::optional<std::string> Indexable::prepare_indexable_string(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  // Decomposed first, so that an accent is a mark of its own that can be dropped.
  return string_remove_diacritics(Glib::ustring(*text).lowercase().normalize(Glib::NORMALIZE_NFD));
}

std::optional<std::string> Indexable::prepare_indexable_strings(
    const std::vector<std::optional<std::string>>& texts) {
  std::string out;
  bool appended = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i] || texts[i]->empty()) continue;
    out += Glib::ustring(*texts[i]).lowercase();
    appended = true;
    if (i + 1 < texts.size()) out += ' ';
  }
  if (!appended) return std::nullopt;
  return out;
}
