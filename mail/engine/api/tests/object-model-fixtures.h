/*
 * Gives the engine's abstract account, folder, search folder and query classes the smallest bodies
 * that let them be built: coroutines that await nothing, null pointers, empty lists and empty
 * optionals. A test builds its paths with path(), fills an Account by hand and raises signals
 * through notify methods made public here, so what runs is the logic of the base classes. The two
 * folder classes share their listing stubs through a template that sits between them and their
 * different bases. LocalFolder holds its account weakly, so the test has to keep the account
 * alive.
 */
#pragma once
// Small concrete accounts and folders over the abstract ones, for tests of what the bases do.
#include <stdexcept>

#include "mail/engine/api/abstract-local-folder.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder-root.h"
#include "mail/engine/api/search-folder.h"

namespace Mirel::Fixture {

class Root : public FolderRoot {
 public:
  // One flag feeds both of the base's last two parameters, so a test cannot set them apart.
  explicit Root(std::string name, bool case_sensitive = false)
      : FolderRoot(std::move(name), std::string("/"), case_sensitive, case_sensitive) {}
};

// The first name makes the root, and each later name is looked up as a child of the path so far:
// {"root", "INBOX", "Work"} gives root, then INBOX under it, then Work under INBOX. The list needs
// at least one name, because the first is read before the loop checks for the end.
inline std::shared_ptr<FolderPath> path(std::initializer_list<std::string> names) {
  auto it = names.begin();
  std::shared_ptr<FolderPath> p = std::make_shared<Root>(*it++);
  for (; it != names.end(); ++it) p = p->get_child(*it);
  return p;
}

class Properties : public FolderProperties {
 public:
  // Just the two counts vary between tests; the other properties are fixed.
  explicit Properties(int total = 0, int unread = 0)
      : FolderProperties(total, unread, Trillian::FALSE_, Trillian::TRUE_, Trillian::TRUE_, true, false,
                         false) {}
};

// An account whose folder list is set by the test (or fails with `list_error`).
class Account : public Mirel::Account {
 public:
  // Makes fresh account information for callers that do not care about it; the second constructor
  // takes information the test has prepared or shares.
  explicit Account(std::string name = "Other:ada@example.org", bool archive = false)
      : Mirel::Account(std::move(name), AccountInformation::create(), archive) {}
  Account(std::string name, std::shared_ptr<AccountInformation> information, bool archive)
      : Mirel::Account(std::move(name), std::move(information), archive) {}

  // Filling this emits nothing. A test that wants listeners to hear of the folders calls
  // notify_folders_available_unavailable itself.
  FolderList folders;
  // Stays in force until the test resets it: while it is set, every list_folders() call throws a
  // copy of it.
  std::optional<Glib::Error> list_error;

  using Mirel::Account::notify_closed;
  using Mirel::Account::notify_email_appended;
  using Mirel::Account::notify_folders_available_unavailable;
  using Mirel::Account::notify_opened;
  using Mirel::Account::notify_report_problem;

  // Opening changes no state and emits no signal; tests raise notify_opened by hand.
  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable>) override { co_return; }
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable>) override { co_return; }
  // Constant, so it stays false even after open_async() or notify_opened.
  bool is_open() const override { return false; }
  Halcyra::Task<void> rebuild_async(Glib::RefPtr<Gio::Cancellable>) override { co_return; }
  // Ignores both the path and `folders`: the result is empty even when a listed folder would
  // match.
  FolderList list_matching_folders(const std::shared_ptr<FolderPath>&) const override { return {}; }
  // The error is checked first, so it wins over a filled list. Otherwise the caller gets a copy,
  // which later changes to `folders` do not reach.
  FolderList list_folders() const override {
    if (list_error) throw *list_error;
    return folders;
  }
  std::shared_ptr<ContactStore> get_contact_store() const override { return nullptr; }
  // Answers false even for the path of a folder held in `folders`; existence and listing are not
  // tied together here.
  Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath>,
                                          Glib::RefPtr<Gio::Cancellable>) override {
    co_return false;
  }
  // Reports a folder that is not there as null, not as an error.
  Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(std::shared_ptr<FolderPath>,
                                                            Glib::RefPtr<Gio::Cancellable>) override {
    co_return nullptr;
  }
  Halcyra::Task<std::shared_ptr<Folder>> get_required_special_folder_async(
      SpecialFolderType, Glib::RefPtr<Gio::Cancellable>) override {
    co_return nullptr;
  }
  Halcyra::Task<void> send_email_async(std::shared_ptr<ComposedEmail>,
                                       Glib::RefPtr<Gio::Cancellable>) override {
    co_return;
  }
  Halcyra::Task<std::optional<EmailPaths>> local_search_message_id_async(
      std::shared_ptr<RFC822::MessageID>, EmailField, bool, std::optional<PathList>,
      std::shared_ptr<EmailFlags>, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::shared_ptr<Email>> local_fetch_email_async(std::shared_ptr<EmailIdentifier>, EmailField,
                                                                Glib::RefPtr<Gio::Cancellable>) override {
    co_return nullptr;
  }
  // Gives no query, so search tests go through SearchResults below, which builds its own.
  std::shared_ptr<SearchQuery> open_search(const std::string&, SearchQueryStrategy) override {
    return nullptr;
  }
  Halcyra::Task<std::optional<IdList>> local_search_async(std::shared_ptr<SearchQuery>, int, int,
                                                          std::optional<PathList>, std::optional<IdList>,
                                                          Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      std::shared_ptr<SearchQuery>, IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
};

// The listing half of a local folder, none of which the bases define.
template <class Base>
class ListingStubs : public Base {
 public:
  using Base::Base;
  using IdList = Folder::IdList;
  using EmailList = Folder::EmailList;
  Halcyra::Task<Folder::Boundaries> find_boundaries_async(IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return Folder::Boundaries{};
  }
  // Returns no list at all, which is not the same as an empty list; code that handles both takes
  // the "none" branch here.
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(std::shared_ptr<EmailIdentifier>, int,
                                                                 EmailField, FolderListFlags,
                                                                 Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList, EmailField, FolderListFlags, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  Halcyra::Task<std::optional<Folder::FieldMap>> list_local_email_fields_async(
      IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
  // Completes normally with a null email; nothing is thrown for an unknown identifier.
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(std::shared_ptr<EmailIdentifier>, EmailField,
                                                          FolderListFlags,
                                                          Glib::RefPtr<Gio::Cancellable>) override {
    co_return nullptr;
  }
};

class LocalFolder : public ListingStubs<AbstractLocalFolder> {
 public:
  // `total` goes into the properties, where unread stays at its default of 0.
  LocalFolder(std::shared_ptr<Mirel::Account> account, std::shared_ptr<FolderPath> path,
              SpecialFolderType type = SpecialFolderType::NONE, int total = 0)
      : account_(std::move(account)),
        path_(std::move(path)),
        properties_(std::make_shared<Properties>(total)),
        type_(type) {}

  // Null once the test has let go of the account, since the folder alone does not keep it.
  std::shared_ptr<Mirel::Account> get_account() const override { return account_.lock(); }
  std::shared_ptr<FolderProperties> get_properties() const override { return properties_; }
  std::shared_ptr<FolderPath> get_path() const override { return path_; }
  SpecialFolderType get_special_folder_type() const override { return type_; }

  // Changes the stored type silently. To act out a real change, a test also calls
  // notify_special_folder_type_changed.
  void set_type(SpecialFolderType type) { type_ = type; }
  using AbstractLocalFolder::notify_special_folder_type_changed;

 private:
  // Weak because an Account may list this folder in `folders`; a strong pointer back would make
  // the two own each other, and neither would be freed.
  std::weak_ptr<Mirel::Account> account_;
  std::shared_ptr<FolderPath> path_;
  std::shared_ptr<Properties> properties_;
  SpecialFolderType type_;
};

// Adds nothing to the base but a constructor that tests can call.
class Query : public SearchQuery {
 public:
  Query(std::string raw, SearchQueryStrategy strategy) : SearchQuery(std::move(raw), strategy) {}
};

class SearchResults : public ListingStubs<SearchFolder> {
 public:
  SearchResults(const std::shared_ptr<Mirel::Account>& account, std::shared_ptr<FolderPath> path)
      : ListingStubs<SearchFolder>(account, std::make_shared<Properties>(), std::move(path)) {}

  // Starts a search the way an implementation does: the query is set, then announced.
  void search(const std::string& text, SearchQueryStrategy strategy,
              Glib::RefPtr<Gio::Cancellable>) override {
    // The listeners are handed the stored query, read back from the base, so the signal and
    // get_search_query() agree.
    set_search_query(std::make_shared<Query>(text, strategy));
    notify_search_query_changed(get_search_query());
  }
  void clear() override {
    // Same order as in search(): a listener that asks for the current query during the signal
    // already finds null.
    set_search_query(nullptr);
    notify_search_query_changed(nullptr);
  }
  Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      IdList, Glib::RefPtr<Gio::Cancellable>) override {
    co_return std::nullopt;
  }
};

}  // namespace Mirel::Fixture
