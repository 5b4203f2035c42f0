#include "platform/obsidra/services/contract.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace Obsidra::Services {

namespace {

constexpr const char* kGroup = "Contract Entry";

std::string required(GKeyFile* keys, const char* key, const std::string& path) {
  GError* error = nullptr;
  char* value = g_key_file_get_locale_string(keys, kGroup, key, nullptr, &error);
  if (!value || !*value) {
    g_free(value);
    if (error) g_error_free(error);
    throw Glib::Error(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND,
                      "The contract " + path + " has no " + key);
  }
  std::string out = value;
  g_free(value);
  return out;
}

}  // namespace

std::shared_ptr<Contract> Contract::load(const std::string& path) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
  GError* error = nullptr;
  if (!g_key_file_load_from_file(keys.get(), path.c_str(), G_KEY_FILE_NONE, &error)) throw Glib::Error(error);
  auto contract = std::make_shared<Contract>();
  char* base = g_path_get_basename(path.c_str());
  contract->id_ = base;
  g_free(base);
  if (contract->id_.size() > 9 && contract->id_.ends_with(".contract")) contract->id_.resize(contract->id_.size() - 9);
  contract->name_ = required(keys.get(), "Name", path);
  contract->exec_ = required(keys.get(), "Exec", path);
  char* description = g_key_file_get_locale_string(keys.get(), kGroup, "Description", nullptr, nullptr);
  if (description) contract->description_ = description;
  g_free(description);
  gsize n = 0;
  char** types = g_key_file_get_string_list(keys.get(), kGroup, "MimeType", &n, nullptr);
  for (gsize i = 0; i < n; ++i)
    if (types[i][0]) contract->mime_types_.emplace_back(types[i]);
  g_strfreev(types);
  if (contract->mime_types_.empty())
    throw Glib::Error(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND, "The contract " + path + " has no MimeType");
  return contract;
}

bool Contract::applies_to(const std::string& content_type) const {
  for (const auto& type : mime_types_)
    if (g_content_type_is_a(content_type.c_str(), type.c_str()) ||
        g_content_type_is_mime_type(content_type.c_str(), type.c_str()))
      return true;
  return false;
}

void Contract::execute_with_files(const std::vector<Glib::RefPtr<Gio::File>>& files) const {
  // Run as the desktop runs an entry's command: the field codes take the files, as separate
  // arguments, and no shell sees them.
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> entry(g_key_file_new(), g_key_file_free);
  g_key_file_set_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, name_.c_str());
  g_key_file_set_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, exec_.c_str());
  GDesktopAppInfo* app = g_desktop_app_info_new_from_keyfile(entry.get());
  if (!app)
    throw Glib::Error(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "The program of \"" + name_ + "\" cannot be found");
  GList* list = nullptr;
  for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, (*it)->gobj());
  GError* error = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(app), list, nullptr, &error);
  g_list_free(list);
  g_object_unref(app);
  if (!launched) throw Glib::Error(error);
}

}  // namespace Obsidra::Services
