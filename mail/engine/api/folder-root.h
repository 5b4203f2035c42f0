#pragma once
// The top element of a folder tree, carrying what the server said about the whole hierarchy. Each
// kind of account has its own root class.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/folder-path.h"

namespace Mirel {

class FolderRoot : public FolderPath {
 public:
  // None when the tree has no separator.
  const std::optional<std::string>& get_default_separator() const { return default_separator_; }
  bool get_default_case_sensitivity() const { return default_case_sensitivity_; }

 protected:
  // An empty separator is stored as none.
  FolderRoot(std::string basename, std::optional<std::string> default_separator, bool case_sensitive,
             bool default_case_sensitivity);

 private:
  std::optional<std::string> default_separator_;
  bool default_case_sensitivity_;
};

}  // namespace Mirel
