#pragma once
// Section heads: a grouping only groups other entries (a name, an optional icon and tooltip, no
// count) and only the program renames it; a header is a grouping with a fixed emphasis, the root of
// a section.
#include "mail/client/sidebar/sidebar-entry.h"

namespace Sidebar {

class Grouping : public ExpandableEntry, public RenameableEntry {
 public:
  Grouping(std::string name, std::optional<std::string> icon = std::nullopt,
           std::optional<std::string> tooltip = std::nullopt)
      : name_(std::move(name)), icon_(std::move(icon)), tooltip_(std::move(tooltip)) {}

  std::string get_sidebar_name() const override { return name_; }
  std::optional<std::string> get_sidebar_tooltip() const override { return tooltip_; }
  std::optional<std::string> get_sidebar_icon() const override { return icon_; }
  int get_count() const override { return -1; }
  std::string to_string() const override { return name_; }
  bool expand_on_select() const override { return true; }
  void rename(const std::string& new_name) override {
    name_ = new_name;
    signal_sidebar_name_changed().emit(name_);
  }
  // The tree never edits a grouping in place whatever this answers.
  bool is_user_renameable() const override { return false; }

 private:
  std::string name_;
  std::optional<std::string> icon_, tooltip_;
};

class Header : public Grouping, public EmphasizableEntry {
 public:
  Header(std::string name, bool emphasized) : Grouping(std::move(name)), emphasized_(emphasized) {}
  bool is_emphasized() const override { return emphasized_; }

 private:
  bool emphasized_;
};

}  // namespace Sidebar
