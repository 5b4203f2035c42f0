#include "photos/pages/injection-group.h"

void InjectionGroup::add_menu_item(const std::string& name, const std::optional<std::string>& action) {
  elements_.emplace_back(name, action, Kind::MENUITEM);
}

void InjectionGroup::add_menu(const std::string& name, const std::optional<std::string>& action) {
  elements_.emplace_back(name, action, Kind::MENU);
}

void InjectionGroup::add_separator() {
  const std::string name = std::to_string(separator_id_++) + "-separator";
  elements_.emplace_back(name, std::nullopt, Kind::SEPARATOR);
}
