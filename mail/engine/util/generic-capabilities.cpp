/*
 * Splits announced capability words into a name and its settings and stores them in a multi-map.
 * Parsing cuts the name off at the first name separator, cuts the rest at the value separator, and
 * passes each piece to add_capability, which turns empty settings into null ones. Lookups and the
 * log text read the same map, so they see that normalised form.
 */
#include "mail/engine/util/generic-capabilities.h"

#include "common/log.h"

namespace Mirel {

namespace {
// Returns at least one piece, and empty ones between adjacent separators. The separator must not
// be empty, or the search would match at the same place forever; the constructor ensures this by
// resetting an empty value separator.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
    pieces.push_back(text.substr(from, at - from));
  pieces.push_back(text.substr(from));
  return pieces;
}
}  // namespace

GenericCapabilities::GenericCapabilities(std::string name_separator, std::optional<std::string> value_separator)
    : name_separator_(std::move(name_separator)), value_separator_(std::move(value_separator)) {
  if (name_separator_.empty()) HLOG_FATAL("name separator of capabilities must not be empty");
  if (value_separator_ && value_separator_->empty()) value_separator_.reset();
}

void GenericCapabilities::add_capability(const std::string& name, const Setting& setting) {
  capabilities_[name].insert(setting && !setting->empty() ? setting : std::nullopt);
}

bool GenericCapabilities::parse_and_add_capability(const std::string& text) {
  if (text.empty()) return false;
  size_t at = text.find(name_separator_);
  if (at == std::string::npos) {
    add_capability(text);
    return true;
  }
  // With "=" as name separator, "AUTH=PLAIN" gives AUTH and PLAIN. With a space for both
  // separators, "AUTH PLAIN LOGIN" gives AUTH with the two settings PLAIN and LOGIN.
  std::string name = text.substr(0, at);
  std::string settings = text.substr(at + name_separator_.size());
  if (value_separator_) {
    auto pieces = split(settings, *value_separator_);
    if (settings.empty() || pieces.size() < 2) {
      add_capability(name, settings);
    } else {
      for (const auto& piece : pieces) add_capability(name, piece);
    }
  } else {
    add_capability(name, settings);
  }
  return true;
}

bool GenericCapabilities::has_capability(const std::string& name) const { return capabilities_.contains(name); }

bool GenericCapabilities::has_setting(const std::string& name, const Setting& setting) const {
  auto found = capabilities_.find(name);
  if (found == capabilities_.end()) return false;
  // Asking without a setting only tests the name, even if it holds no null setting.
  if (!setting || setting->empty()) return true;
  return found->second.contains(setting);
}

std::vector<GenericCapabilities::Setting> GenericCapabilities::get_settings(const std::string& name) const {
  auto found = capabilities_.find(name);
  if (found == capabilities_.end()) return {};
  return std::vector<Setting>(found->second.begin(), found->second.end());
}

std::vector<std::string> GenericCapabilities::get_all_names() const {
  std::vector<std::string> names;
  for (const auto& [name, settings] : capabilities_) names.push_back(name);
  return names;
}

std::string GenericCapabilities::to_string() const {
  std::vector<std::string> items;
  for (const auto& [name, settings] : capabilities_) {
    if (settings.empty()) items.push_back(name);
    for (const auto& setting : settings) {
      // A null setting prints as the bare name, others as the quoted name, separator and setting.
      if (!setting || setting->empty())
        items.push_back(name);
      else
        items.push_back("\"" + name + name_separator_ + *setting + "\"");
    }
  }
  const std::string joiner = value_separator_ ? *value_separator_ : " ";
  std::string out;
  for (size_t i = 0; i < items.size(); i++) out += (i ? joiner : std::string()) + items[i];
  return out;
}

}  // namespace Mirel
