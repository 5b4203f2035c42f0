#pragma once
// Menu nodes a page adds under one UI-manager path while it is current, so that a page can put its
// own items into a menu of a shared UI definition without editing it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class InjectionGroup {
 public:
  // The UI manager's node kinds, by its own numbers.
  enum class Kind { MENU = 2, MENUITEM = 32, SEPARATOR = 128 };
  struct Element {
    Element(std::string name, std::optional<std::string> action, Kind kind)
        : name(name), action(action ? *action : name), kind(kind) {}
    std::string name;
    // The node's name when none was given.
    std::string action;
    Kind kind;
  };

  explicit InjectionGroup(std::string path) : path_(std::move(path)) {}

  const std::string& get_path() const { return path_; }
  const std::vector<Element>& get_elements() const { return elements_; }

  void add_menu_item(const std::string& name, const std::optional<std::string>& action = std::nullopt);
  void add_menu(const std::string& name, const std::optional<std::string>& action = std::nullopt);
  // Named "N-separator", counting from 0 within the group.
  void add_separator();

 private:
  std::string path_;
  std::vector<Element> elements_;
  int separator_id_ = 0;
};

using InjectionGroups = std::vector<std::shared_ptr<InjectionGroup>>;
