/*
 * These classes separate what is done to emails from the search for a folder to do it in. The
 * email store asks accepts() of a folder before choosing it, then awaits execute_async() there,
 * and may repeat this with the same object on further folders, one after another. Identifiers
 * answered are struck from the remaining folders, while an error or no answer leaves them to be
 * tried elsewhere.
 */
#pragma once
// One operation of the email store, run on one open folder at a time with the identifiers that
// folder holds: copy, fetch, list or mark. It answers the identifiers it completed.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/task.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/folder.h"

namespace Mirel::App {

// An operation lives in the frame of the store call that made it and is passed on by reference, so
// it must outlast the awaited run. An override should answer just the identifiers that need no
// other folder.
class AsyncFolderOperation : public BaseObject {
 public:
  using IdList = Folder::IdList;

  // The identifiers completed, or none.
  virtual Halcyra::Task<std::optional<IdList>> execute_async(std::shared_ptr<Folder> folder, IdList ids,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable) = 0;
  // Whether the folder's class is of the kind the operation needs.
  virtual bool accepts(const Folder& folder) const = 0;
  // "MirelAppCopyOperation" and so on, for the log.
  virtual const char* get_type_name() const = 0;

 protected:
  AsyncFolderOperation() = default;
};

class CopyOperation : public AsyncFolderOperation {
 public:
  // The destination is shared by every run of the operation, whichever source folder is chosen.
  explicit CopyOperation(std::shared_ptr<FolderPath> destination) : destination(std::move(destination)) {}
  Halcyra::Task<std::optional<IdList>> execute_async(std::shared_ptr<Folder> folder, IdList ids,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) override;
  bool accepts(const Folder& folder) const override;
  const char* get_type_name() const override { return "MirelAppCopyOperation"; }

  std::shared_ptr<FolderPath> destination;
};

// Serves a single email: once a folder has completed it, nothing is pending and no second run
// follows.
class FetchOperation : public AsyncFolderOperation {
 public:
  FetchOperation(EmailField required_fields, FolderListFlags flags)
      : required_fields(required_fields), flags(flags) {}
  Halcyra::Task<std::optional<IdList>> execute_async(std::shared_ptr<Folder> folder, IdList ids,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) override;
  // Fetching is part of Folder itself, so no capability has to be tested.
  bool accepts(const Folder&) const override { return true; }
  const char* get_type_name() const override { return "MirelAppFetchOperation"; }

  // Null until a fetch succeeds; the store reports a null left at the end as NOT_FOUND.
  std::shared_ptr<Email> result;
  EmailField required_fields;
  FolderListFlags flags;
};

// Gathers over several runs, since the emails asked for may be spread over different folders.
class ListOperation : public AsyncFolderOperation {
 public:
  ListOperation(EmailField required_fields, FolderListFlags flags)
      : required_fields(required_fields), flags(flags) {}
  Halcyra::Task<std::optional<IdList>> execute_async(std::shared_ptr<Folder> folder, IdList ids,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) override;
  bool accepts(const Folder&) const override { return true; }
  const char* get_type_name() const override { return "MirelAppListOperation"; }

  // By identity.
  std::unordered_set<std::shared_ptr<Email>> results;
  EmailField required_fields;
  FolderListFlags flags;
};

// Both flag sets apply alike to each identifier in each folder visited.
class MarkOperation : public AsyncFolderOperation {
 public:
  // Either set may be none.
  MarkOperation(std::shared_ptr<EmailFlags> flags_to_add, std::shared_ptr<EmailFlags> flags_to_remove)
      : flags_to_add(std::move(flags_to_add)), flags_to_remove(std::move(flags_to_remove)) {}
  Halcyra::Task<std::optional<IdList>> execute_async(std::shared_ptr<Folder> folder, IdList ids,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) override;
  bool accepts(const Folder& folder) const override;
  const char* get_type_name() const override { return "MirelAppMarkOperation"; }

  std::shared_ptr<EmailFlags> flags_to_add;
  std::shared_ptr<EmailFlags> flags_to_remove;
};

}  // namespace Mirel::App
