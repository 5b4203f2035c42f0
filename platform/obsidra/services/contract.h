#pragma once
// One file action the desktop offers: a program that does something with files of some types ("Set
// as Wallpaper", "Send by Email"), described by a contract file of the desktop's file-action
// service. A contract file is a key file in the "brokkar" folder of a data folder of the session
// (the user's first, then the system's), ending in ".contract", with a "Contract Entry" group:
//   Name=Set as Wallpaper          the name people see
//   Description=Use the picture…   what it does
//   MimeType=image/*;              the types it takes; a file applies when its type is one of them
//   Exec=set-backdrop %f           the command, with the desktop-entry field codes (%f %F %u %U)
#include <giomm/file.h>

#include <memory>
#include <string>
#include <vector>

namespace Obsidra::Services {

class Contract {
 public:
  // The contract of the file at `path`; throws a Glib::Error when it cannot be read or lacks Name,
  // MimeType or Exec.
  static std::shared_ptr<Contract> load(const std::string& path);

  const std::string& get_id() const { return id_; }  // the file name without ".contract"
  const std::string& get_display_name() const { return name_; }
  const std::string& get_description() const { return description_; }
  const std::vector<std::string>& get_mime_types() const { return mime_types_; }
  // Whether it takes a file of `content_type`.
  bool applies_to(const std::string& content_type) const;

  // Runs the command on `files`, in order, as a desktop entry's Exec line is run (never through a
  // shell); throws the Glib::Error of a command that cannot start.
  void execute_with_files(const std::vector<Glib::RefPtr<Gio::File>>& files) const;

 private:
  std::string id_, name_, description_, exec_;
  std::vector<std::string> mime_types_;
};

}  // namespace Obsidra::Services
