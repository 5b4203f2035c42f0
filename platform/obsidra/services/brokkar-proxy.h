#pragma once
// The desktop's file-action service as the toolkit offers it: which contracts apply to some files.
#include <giomm/file.h>

#include <memory>
#include <vector>

#include "platform/obsidra/services/contract.h"

namespace Obsidra::Services {

class BrokkarProxy {
 public:
  // The contracts that take every one of `files`, by their file names; a contract file that cannot
  // be read is left out with a warning. Throws the Glib::Error of a file whose type cannot be told
  // (a file that is not there). The types are told from names and modes only: nothing is read from
  // the files.
  static std::vector<std::shared_ptr<Contract>> get_contracts_for_files(
      const std::vector<Glib::RefPtr<Gio::File>>& files);
  // The contract files found, by file name; a name found in the user's data folder hides the same
  // name further down.
  static std::vector<std::shared_ptr<Contract>> get_all_contracts();
};

}  // namespace Obsidra::Services
