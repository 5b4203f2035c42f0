/*
 * Builds the service pages, adds them to the stack and keeps them in a map that owns them. The
 * map's key order, not the order of construction, decides the order of the sidebar rows.
 */
#include "settings-view.h"

#include "bluetooth-page.h"
#include "dlna-page.h"

namespace Sharing::Widgets {

SettingsView::SettingsView() {
  std::unique_ptr<SettingsPage> made[] = {std::make_unique<BluetoothPage>(), std::make_unique<DLNAPage>()};
  for (auto& page : made) {
    add(*page, page->get_id());
    std::string id = page->get_id();
    // Ids must differ: emplace would drop a second page with the same one.
    pages_.emplace(id, std::move(page));
  }
}

SettingsView::~SettingsView() = default;

std::vector<SettingsPage*> SettingsView::get_settings_pages() {
  std::vector<SettingsPage*> out;
  for (auto& [id, page] : pages_) out.push_back(page.get());
  return out;
}

void SettingsView::show_service_settings(const std::string& service_id) {
  // An unknown id leaves the current page showing.
  if (auto* p = page(service_id)) set_visible_child(*p);
}

SettingsPage* SettingsView::page(const std::string& id) {
  auto it = pages_.find(id);
  return it == pages_.end() ? nullptr : it->second.get();
}

}  // namespace Sharing::Widgets
