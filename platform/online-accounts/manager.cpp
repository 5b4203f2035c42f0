#include "platform/online-accounts/manager.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <libaccounts-glib.h>

#include "common/awaiters.h"

namespace Halcyra::OnlineAccounts {

Manager::Manager(AgManager* manager, std::string service_type)
    : manager_(manager), service_type_(std::move(service_type)) {
  // The host may be written in C, with the bindings the accounts' values are wrapped in not set up.
  Gio::init();
}

std::shared_ptr<Manager> Manager::create() {
  return std::shared_ptr<Manager>(new Manager(ag_manager_new(), {}));
}

std::shared_ptr<Manager> Manager::create_for_service_type(const std::string& service_type) {
  AgManager* manager = ag_manager_new_for_service_type(service_type.c_str());
  if (!manager) return nullptr;
  return std::shared_ptr<Manager>(new Manager(manager, service_type));
}

namespace {
void make_in_thread(GTask* task, gpointer, gpointer service_type, GCancellable*) {
  g_task_return_pointer(task, ag_manager_new_for_service_type(static_cast<const char*>(service_type)),
                        g_object_unref);
}
}  // namespace

Halcyra::Task<std::shared_ptr<Manager>> Manager::create_for_service_type_async(std::string service_type) {
  auto making = Halcyra::gio_c([&](GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(nullptr, nullptr, callback, data);
    g_task_set_task_data(task, g_strdup(service_type.c_str()), g_free);
    g_task_run_in_thread(task, make_in_thread);
    g_object_unref(task);
  });
  auto result = co_await making;
  auto* manager = static_cast<AgManager*>(g_task_propagate_pointer(G_TASK(result->gobj()), nullptr));
  if (!manager) co_return nullptr;
  co_return std::shared_ptr<Manager>(new Manager(manager, std::move(service_type)));
}

std::vector<unsigned> Manager::list_accounts() const {
  std::vector<unsigned> out;
  GList* ids = ag_manager_list(manager_.get());
  for (GList* l = ids; l; l = l->next) out.push_back(GPOINTER_TO_UINT(l->data));
  ag_manager_list_free(ids);
  return out;
}

std::vector<std::shared_ptr<AccountService>> Manager::get_account_services() const {
  std::vector<std::shared_ptr<AccountService>> out;
  GList* services = ag_manager_get_account_services(manager_.get());
  for (GList* l = services; l; l = l->next) {
    out.push_back(std::make_shared<AccountService>(AG_ACCOUNT_SERVICE(l->data)));
    g_object_unref(l->data);
  }
  g_list_free(services);
  return out;
}

std::shared_ptr<Account> Manager::get_account(unsigned id) const {
  GError* error = nullptr;
  AgAccount* account = ag_manager_load_account(manager_.get(), id, &error);
  if (!account) throw Glib::Error(error);
  auto out = std::make_shared<Account>(account);
  g_object_unref(account);
  return out;
}

std::shared_ptr<Account> Manager::create_account(const std::string& provider) {
  AgAccount* account = ag_manager_create_account(manager_.get(), provider.c_str());
  auto out = std::make_shared<Account>(account);
  g_object_unref(account);
  return out;
}

}  // namespace Halcyra::OnlineAccounts
