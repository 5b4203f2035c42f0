#pragma once
// What a property group shows, read off its labels.
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "photos/metadata-pane/properties.h"

// Each line of the group as "label|value".
inline std::vector<std::string> lines(Properties& group) {
  std::vector<std::string> result;
  for (int row = 0; row < group.get_line_count(); ++row) {
    auto* label = dynamic_cast<Gtk::Label*>(group.get_child_at(0, row));
    auto* value = dynamic_cast<Gtk::Label*>(group.get_child_at(1, row));
    if (label && value) result.push_back(std::string(label->get_text()) + "|" + std::string(value->get_text()));
  }
  return result;
}
