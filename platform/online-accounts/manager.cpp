#include "platform/online-accounts/manager.h"

#include <gio/gio.h>
#include <giomm/init.h>
#include <libaccounts-glib.h>

#include <utility>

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
// A manager and its services, read on the worker that made it.
struct MadeAhead {
  AgManager* manager = nullptr;
  GList* services = nullptr;
};

void free_made_ahead(gpointer data) {
  auto* made = static_cast<MadeAhead*>(data);
  g_list_free_full(made->services, g_object_unref);
  if (made->manager) g_object_unref(made->manager);
  delete made;
}

void make_in_thread(GTask* task, gpointer, gpointer service_type, GCancellable*) {
  auto* made = new MadeAhead;
  made->manager = ag_manager_new_for_service_type(static_cast<const char*>(service_type));
  // Every read of the database takes the database library's one lock over all its files, which a store
  // opening on another thread holds through its first truncate of a write-ahead index, waiting for a
  // busy disk: the services are read here, where that wait holds no main loop.
  if (made->manager) made->services = ag_manager_get_account_services(made->manager);
  g_task_return_pointer(task, made, free_made_ahead);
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
  auto* made = static_cast<MadeAhead*>(g_task_propagate_pointer(G_TASK(result->gobj()), nullptr));
  if (!made) co_return nullptr;
  if (!made->manager) {
    free_made_ahead(made);
    co_return nullptr;
  }
  std::shared_ptr<Manager> manager(new Manager(std::exchange(made->manager, nullptr), std::move(service_type)));
  manager->services_ahead_.emplace();
  for (GList* l = made->services; l; l = l->next)
    manager->services_ahead_->push_back(std::make_shared<AccountService>(AG_ACCOUNT_SERVICE(l->data)));
  free_made_ahead(made);
  co_return manager;
}

std::vector<unsigned> Manager::list_accounts() const {
  std::vector<unsigned> out;
  GList* ids = ag_manager_list(manager_.get());
  for (GList* l = ids; l; l = l->next) out.push_back(GPOINTER_TO_UINT(l->data));
  ag_manager_list_free(ids);
  return out;
}

std::vector<std::shared_ptr<AccountService>> Manager::get_account_services() const {
  if (services_ahead_) return *std::exchange(services_ahead_, std::nullopt);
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
