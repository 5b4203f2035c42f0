#pragma once
// Texts users see go through the program's translation domain.
#include <glib.h>

#include <string>

namespace Mirel::RFC822::Detail {

inline const char* tr(const char* text) { return g_dgettext("halcyra-mail", text); }

// Fills "%s" (or "%1$s", "%2$s") of a translated template without handing the template to printf,
// since a translation is data.
std::string fill(const std::string& templ, const std::string& first, const std::string& second = {});

}  // namespace Mirel::RFC822::Detail
