#pragma once
// Names a container (an event, a tag) by type name and instance id, in the form an unlinked source
// uses to remember which containers held it.
#include <cstddef>
#include <cstdint>
#include <string>

class DataSource;

class SourceBacklink {
 public:
  // Stored stripped. The name must hold neither "=" nor "|", the value no "|": the stored backlinks
  // text uses them as separators.
  SourceBacklink(const std::string& name, const std::string& value);
  // The source's type name, and its instance id in decimal.
  static SourceBacklink from_source(const DataSource& source);

  const std::string& get_name() const { return name_; }
  const std::string& get_value() const { return value_; }
  const std::string& get_typename() const { return name_; }
  // The value as a signed 64-bit number ("0x" reads hexadecimal, a leading "0" octal).
  int64_t get_instance_id() const;
  std::string to_string() const;

  bool operator==(const SourceBacklink& other) const {
    return name_ == other.name_ && value_ == other.value_;
  }

  struct Hash {
    size_t operator()(const SourceBacklink& b) const;
  };

  static bool validate_name_value(const std::string& name, const std::string& value);

 private:
  std::string name_;
  std::string value_;
};
