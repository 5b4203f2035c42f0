// One search of a store as a process of its own, as the search benchmark times it beside notmuch:
//   mail-engine-search-query DB_DIR QUERY
// prints the number of hits on the first page of 50, newest first. The store is opened read-only,
// as a reader that changes nothing needs it: no upgrade, no check that writes, no collector's read,
// no contacts and no index fill, so a search costs the one open and the query.
#include <giomm/file.h>
#include <giomm/init.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/awaiters.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/api/search-query.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/search/search-store.h"

namespace {

using namespace Mirel;

constexpr const char* OWNER = "owner@example.com";

class ReadOnlyStore : public ImapDB::SearchStore {
 public:
  explicit ReadOnlyStore(std::shared_ptr<ImapDB::Database> db) : db_(std::move(db)) {}
  std::shared_ptr<ImapDB::Database> get_search_db() const override { return db_; }
  std::string get_search_label() const override { return OWNER; }
  std::string get_search_account_email() const override { return OWNER; }
  std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const override { return nullptr; }

 private:
  std::shared_ptr<ImapDB::Database> db_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DB_DIR QUERY\n", argv[0]);
    return 2;
  }
  Gio::init();
  const std::string dir = argv[1];
  auto db = ImapDB::Database::create(Gio::File::create_for_path(dir), Gio::File::create_for_path(dir + "/schema"),
                                     SimpleProgressMonitor::create(ProgressType::DB_UPGRADE),
                                     SimpleProgressMonitor::create(ProgressType::DB_VACUUM), OWNER);
  try {
    db->open(Db::DatabaseFlags::READ_ONLY, {});
    ReadOnlyStore store(db);
    auto query = store.open_search(argv[2], SearchQueryStrategy::CONSERVATIVE);
    auto found = Halcyra::run_until_complete(store.search_async(query, 50, 0, std::nullopt, std::nullopt));
    std::printf("%zu\n", found ? found->size() : 0);
  } catch (const Glib::Error& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what().c_str());
    return 1;
  }
  db->close();
  return 0;
}
