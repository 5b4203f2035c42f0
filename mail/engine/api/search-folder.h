#pragma once
// The local folder that holds the results of a search across its account; the local store implements
// it over its full-text index. Setting the query only stores it: an implementation that starts or
// clears a search sets the query and then announces it through notify_search_query_changed.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/property.h"
#include "mail/engine/api/abstract-local-folder.h"
#include "mail/engine/api/search-query.h"

namespace Mirel {

class SearchFolder : public AbstractLocalFolder {
 public:
  using QuerySignal = sigc::signal<void(const std::shared_ptr<SearchQuery>&)>;

  // The account owns its search folder and outlives it, so only a weak link is kept.
  std::shared_ptr<Account> get_account() const override { return account_.lock(); }
  std::shared_ptr<FolderProperties> get_properties() const override { return properties_; }
  std::shared_ptr<FolderPath> get_path() const override { return path_; }
  // SEARCH whatever the path.
  SpecialFolderType get_special_folder_type() const override { return SpecialFolderType::SEARCH; }

  // None until a search is set.
  const std::shared_ptr<SearchQuery>& get_search_query() const { return search_query_.get(); }
  void set_search_query(std::shared_ptr<SearchQuery> query);

  virtual void search(const std::string& query, SearchQueryStrategy strategy,
                      Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;
  virtual void clear() = 0;
  // The words that matched in these messages, or none.
  virtual Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) = 0;

  sigc::signal<void()>& signal_search_query_property_changed() { return search_query_.signal_changed(); }
  QuerySignal& signal_search_query_changed() { return search_query_changed_; }

 protected:
  // None of the three may be null.
  SearchFolder(const std::shared_ptr<Account>& account, std::shared_ptr<FolderProperties> properties,
               std::shared_ptr<FolderPath> path);

  virtual void notify_search_query_changed(const std::shared_ptr<SearchQuery>& query) {
    search_query_changed_.emit(query);
  }

 private:
  std::weak_ptr<Account> account_;
  std::shared_ptr<FolderProperties> properties_;
  std::shared_ptr<FolderPath> path_;
  Halcyra::Property<std::shared_ptr<SearchQuery>> search_query_;
  QuerySignal search_query_changed_;
};

}  // namespace Mirel
