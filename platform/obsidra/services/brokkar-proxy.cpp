#include "platform/obsidra/services/brokkar-proxy.h"

#include <gio/gio.h>

#include <algorithm>
#include <map>

#include "common/log.h"

namespace Obsidra::Services {

std::vector<std::shared_ptr<Contract>> BrokkarProxy::get_all_contracts() {
  std::vector<std::string> folders = {g_get_user_data_dir()};
  for (const char* const* d = g_get_system_data_dirs(); *d; ++d) folders.emplace_back(*d);
  std::map<std::string, std::shared_ptr<Contract>> by_name;
  for (const auto& folder : folders) {
    const std::string dir = folder + "/brokkar";
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) continue;
    while (const char* name = g_dir_read_name(d)) {
      const std::string file = name;
      if (!file.ends_with(".contract") || by_name.count(file)) continue;
      try {
        by_name[file] = Contract::load(dir + "/" + file);
      } catch (const Glib::Error& e) {
        HLOG_WARNING("%s", e.what().c_str());
        by_name[file] = nullptr;  // hides a contract of that name further down all the same
      }
    }
    g_dir_close(d);
  }
  std::vector<std::shared_ptr<Contract>> out;
  for (auto& [name, contract] : by_name)
    if (contract) out.push_back(contract);
  return out;
}

std::vector<std::shared_ptr<Contract>> BrokkarProxy::get_contracts_for_files(
    const std::vector<Glib::RefPtr<Gio::File>>& files) {
  std::vector<std::string> types;
  for (const auto& file : files) {
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file->gobj(), G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info) throw Glib::Error(error);
    const char* type = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
    types.emplace_back(type ? type : "application/octet-stream");
    g_object_unref(info);
  }
  auto out = get_all_contracts();
  if (types.empty()) return {};
  std::erase_if(out, [&](const std::shared_ptr<Contract>& c) {
    return !std::all_of(types.begin(), types.end(), [&](const std::string& t) { return c->applies_to(t); });
  });
  return out;
}

}  // namespace Obsidra::Services
