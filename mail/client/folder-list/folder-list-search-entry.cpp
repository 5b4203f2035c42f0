/*
 * Builds the sidebar row for a search's results folder and the one-row branch that carries it. The
 * row caches no text: name and tooltip are worked out on each request, and the constructor's
 * connections emit them afresh when an account comes or goes or the number of results changes. The
 * branch keeps no folder pointer of its own and gets it back from its root entry.
 */
#include "mail/client/folder-list/folder-list-search-entry.h"

#include "common/printf.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/search-folder.h"

namespace FolderList {

SearchEntry::SearchEntry(std::shared_ptr<Mirel::SearchFolder> folder) : AbstractFolderEntry(std::move(folder)) {
  auto accounts_changed = [this](const std::shared_ptr<Mirel::AccountInformation>&) {
    signal_sidebar_name_changed().emit(get_sidebar_name());
    signal_sidebar_tooltip_changed().emit(get_sidebar_tooltip());
  };
  const auto& engine = Mirel::Engine::get_instance();
  connections_ += engine->signal_account_available().connect(accounts_changed);
  connections_ += engine->signal_account_unavailable().connect(accounts_changed);
  connections_ += get_folder()->get_properties()->signal_email_total_changed().connect(
      [this] { signal_sidebar_tooltip_changed().emit(get_sidebar_tooltip()); });
}

std::string SearchEntry::get_sidebar_name() const {
  size_t accounts = 0;
  // If the engine throws here the count stays 0 and takes the same path as several accounts: 1
  // gives "Search", while 0 or 2 name the account.
  try {
    accounts = Mirel::Engine::get_instance()->get_accounts().size();
  } catch (const Glib::Error&) {
  }
  if (accounts == 1) return g_dgettext(International::TEXT_DOMAIN, "Search");
  auto account = get_folder()->get_account();
  const std::string name = account ? account_name(*account->get_information()) : "";
  return Halcyra::format(g_dgettext(International::TEXT_DOMAIN, "Search %s account"), name.c_str());
}

std::optional<std::string> SearchEntry::get_sidebar_tooltip() const {
  const int total = get_folder()->get_properties()->get_email_total();
  // The clamp serves the choice of plural form, since a negative total cast to gulong would become
  // a huge number.
  return Halcyra::format(g_dngettext(International::TEXT_DOMAIN, "%d result", "%d results", gulong(total < 0 ? 0 : total)),
                         total);
}

std::string SearchEntry::to_string() const { return "SearchEntry: " + get_folder()->to_string(); }

SearchBranch::SearchBranch(std::shared_ptr<Mirel::SearchFolder> folder)
    : RootOnlyBranch(std::make_shared<SearchEntry>(std::move(folder))) {}

std::shared_ptr<Mirel::SearchFolder> SearchBranch::get_search_folder() const {
  return std::dynamic_pointer_cast<Mirel::SearchFolder>(
      std::dynamic_pointer_cast<SearchEntry>(get_root())->get_folder());
}

}  // namespace FolderList
