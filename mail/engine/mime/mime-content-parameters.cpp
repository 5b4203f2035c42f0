/*
 * Keeps header parameters in a map whose ordering ignores ASCII case, so lookup, replacement and
 * removal all treat "Charset" and "charset" as one name without folding it themselves.
 */
#include "mail/engine/mime/mime-content-parameters.h"

#include "mail/engine/util/util-ascii.h"

namespace Mirel::Mime {

// The map takes two names as equal when neither sorts before the other, which here means they
// differ at most in case.
bool ContentParameters::NameLess::operator()(const std::string& a, const std::string& b) const {
  return Ascii::stricmp(a, b) < 0;
}

std::shared_ptr<ContentParameters> ContentParameters::create(const Map& params) {
  return std::make_shared<ContentParameters>(params);
}

std::shared_ptr<ContentParameters> ContentParameters::create_from_gmime(GMimeParamList* list) {
  auto params = std::make_shared<ContentParameters>();
  if (!list) return params;
  int length = g_mime_param_list_length(list);
  for (int i = 0; i < length; i++) {
    GMimeParam* param = g_mime_param_list_get_parameter_at(list, i);
    const char* name = g_mime_param_get_name(param);
    const char* value = g_mime_param_get_value(param);
    // An entry without a name is skipped; one without a value is kept with "".
    if (name) params->set_parameter(name, value ? value : "");
  }
  return params;
}

std::optional<std::string> ContentParameters::get_value(const std::string& attribute) const {
  auto it = params_.find(attribute);
  if (it == params_.end()) return std::nullopt;
  return it->second;
}

// False for an absent attribute, even when the value asked for is empty.
bool ContentParameters::has_value_ci(const std::string& attribute, const std::string& value) const {
  auto it = params_.find(attribute);
  return it != params_.end() && Ascii::stri_equal(it->second, value);
}

bool ContentParameters::has_value_cs(const std::string& attribute, const std::string& value) const {
  auto it = params_.find(attribute);
  return it != params_.end() && it->second == value;
}

bool ContentParameters::set_parameter(const std::string& attribute, const std::string& value) {
  auto it = params_.find(attribute);
  if (it != params_.end()) {
    // Only the value changes; the name keeps the spelling it was first stored with.
    it->second = value;
    return false;
  }
  params_.emplace(attribute, value);
  return true;
}

bool ContentParameters::remove_parameter(const std::string& attribute) {
  return params_.erase(attribute) > 0;
}

// Copies of the names, in the map's sorted order rather than the order they were set.
std::vector<std::string> ContentParameters::get_attributes() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : params_) names.push_back(name);
  return names;
}

}  // namespace Mirel::Mime
