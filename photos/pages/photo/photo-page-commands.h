#pragma once
// What the photo page needs of the photo commands and of their dialogs, as factories the program
// installs once. Unset entries make the operation do nothing, so a page works (without those
// commands) before the program is fully assembled.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "photos/imaging/orientation.h"

class Command;
class CommandDescription;
class Photo;
class PixelTransformationBundle;

struct PhotoPageCommands {
  struct DateTimeShift {
    int64_t time_shift = 0;
    bool modify_originals = false;
  };

  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&, Rotation, const std::string& name,
                                         const std::string& description)>
      rotate;
  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&)> revert;
  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&)> enhance;
  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&)> unenhance;
  // Whether a command on the undo stack is that photo's enhance (or un-enhance) command.
  std::function<bool(const CommandDescription&, const Photo&)> is_enhance_of;
  std::function<bool(const CommandDescription&, const Photo&)> is_unenhance_of;
  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&, const DateTimeShift&)> adjust_date_time;
  std::function<std::shared_ptr<Command>(const std::shared_ptr<Photo>&, std::shared_ptr<PixelTransformationBundle>,
                                         const std::string& name, const std::string& description)>
      adjust_colors;
  // The question before an outside edit is thrown away: true to go on.
  std::function<bool(const std::shared_ptr<Photo>&)> confirm_revert_editable;
  // The date and time dialog for one photo; nothing when the user cancelled.
  std::function<std::optional<DateTimeShift>(const std::shared_ptr<Photo>&, bool show_options)> ask_date_time;

  static PhotoPageCommands& get();
};
