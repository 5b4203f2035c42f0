#pragma once
// Capability words a server announces, some with settings ("AUTH=PLAIN", "IDLE" from IMAP;
// "AUTH PLAIN LOGIN", "SIZE 1000" from EHLO), as a multi-map from name to settings. Names and
// settings are compared without regard to ASCII case; a name added without a setting holds a null
// setting.
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-collection.h"

namespace Mirel {

class GenericCapabilities {
 public:
  using Setting = std::optional<std::string>;

  // The name separator must not be empty; an empty value separator means none.
  GenericCapabilities(std::string name_separator, std::optional<std::string> value_separator);
  virtual ~GenericCapabilities() = default;

  const std::string& get_name_separator() const { return name_separator_; }
  const std::optional<std::string>& get_value_separator() const { return value_separator_; }

  bool is_empty() const { return capabilities_.empty(); }
  // An empty setting is stored as none; a pair already present changes nothing.
  void add_capability(const std::string& name, const Setting& setting = std::nullopt);
  // Splits one announced word into its name and settings; false for the empty text.
  bool parse_and_add_capability(const std::string& text);

  bool has_capability(const std::string& name) const;
  // True for a present name when `setting` is none or empty.
  bool has_setting(const std::string& name, const Setting& setting) const;
  // The name's settings (a none setting counts); empty when the name is absent.
  std::vector<Setting> get_settings(const std::string& name) const;
  // Empty when there are none.
  std::vector<std::string> get_all_names() const;

  // For logs.
  virtual std::string to_string() const;

 private:
  using Map = Collection::HashMultiMap<std::string, Setting, Ascii::StriHash, Ascii::StriEqual,
                                       Ascii::NullableStriHash, Ascii::NullableStriEqual>;
  std::string name_separator_;
  std::optional<std::string> value_separator_;
  Map capabilities_;
};

}  // namespace Mirel
