#pragma once
#include "mail/engine/common/base-object.h"
// Parameters of a MIME header value (charset=utf-8, name=...). Names ignore ASCII case, values do not.
#include <gmime/gmime.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Mirel::Mime {

class ContentParameters : public BaseObject {
 public:
  // Ordered by name ignoring case, so serialized values come out the same on every run.
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Map = std::map<std::string, std::string, NameLess>;

  ContentParameters() = default;
  explicit ContentParameters(const Map& params) : params_(params) {}
  static std::shared_ptr<ContentParameters> create(const Map& params = {});
  // Walks GMime's list in order, so a repeated name keeps its last value. Null gives no parameters.
  static std::shared_ptr<ContentParameters> create_from_gmime(GMimeParamList* list);

  const Map& get_parameters() const { return params_; }
  std::optional<std::string> get_value(const std::string& attribute) const;
  bool has_value_ci(const std::string& attribute, const std::string& value) const;
  bool has_value_cs(const std::string& attribute, const std::string& value) const;
  // True when the attribute was not there before; an old value is replaced either way.
  bool set_parameter(const std::string& attribute, const std::string& value);
  bool remove_parameter(const std::string& attribute);

  int get_size() const { return static_cast<int>(params_.size()); }
  std::vector<std::string> get_attributes() const;

 private:
  Map params_;
};

}  // namespace Mirel::Mime
