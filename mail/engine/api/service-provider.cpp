/*
 * Turns providers into stored names and translated labels, and text back into a provider. Parsing
 * walks get_providers and compares with to_string, so a new provider must be added to both before
 * its name can be read back.
 */
#include "mail/engine/api/service-provider.h"

#include <glib.h>

#include <memory>

namespace Mirel {

namespace {
const char* tr(const char* text) { return g_dgettext("halcyra-mail", text); }
}  // namespace

std::vector<ServiceProvider> get_providers() {
  return {ServiceProvider::GMAIL, ServiceProvider::YAHOO, ServiceProvider::OUTLOOK, ServiceProvider::OTHER};
}

std::string to_string(ServiceProvider provider) {
  switch (provider) {
    case ServiceProvider::GMAIL:
      return "GMAIL";
    case ServiceProvider::YAHOO:
      return "YAHOO";
    case ServiceProvider::OUTLOOK:
      return "OUTLOOK";
    case ServiceProvider::OTHER:
      return "OTHER";
  }
  return "OTHER";
}

std::optional<ServiceProvider> service_provider_from_string(const std::string& text) {
  // g_utf8_strup needs valid UTF-8, so invalid bytes are replaced first; text that held some then
  // matches no name. The g_free deleters release both buffers on either return.
  std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), gssize(text.size())),
                                                 &g_free);
  std::unique_ptr<char, decltype(&g_free)> upper(g_utf8_strup(valid.get(), -1), &g_free);
  for (auto provider : get_providers())
    if (to_string(provider) == upper.get()) return provider;
  return std::nullopt;
}

std::string get_display_name(ServiceProvider provider) {
  switch (provider) {
    case ServiceProvider::GMAIL:
      return tr("Gmail");
    case ServiceProvider::YAHOO:
      return tr("Yahoo! Mail");
    case ServiceProvider::OUTLOOK:
      return tr("Outlook.com");
    case ServiceProvider::OTHER:
      return tr("Other");
  }
  // Only a value outside the enumeration gets here.
  return tr("Other");
}

}  // namespace Mirel
