#pragma once
// The service pages, one per service id, of which the selected service's is shown.
#include <gtkmm/stack.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings-page.h"

namespace Sharing::Widgets {

class SettingsView : public Gtk::Stack {
 public:
  SettingsView();
  ~SettingsView() override;

  // The pages in the order of their ids.
  std::vector<SettingsPage*> get_settings_pages();
  void show_service_settings(const std::string& service_id);
  SettingsPage* page(const std::string& id);

 private:
  std::map<std::string, std::unique_ptr<SettingsPage>> pages_;
};

}  // namespace Sharing::Widgets
