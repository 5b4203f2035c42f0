#pragma once
// The counter of new mail per watched folder: e-mail that arrived unread while the program runs and
// that the user has not dealt with since (its flags unchanged, not removed, not looked at). The counts
// and signals drive the notifications, the launcher count and the folder list's bold rows. It only
// listens to the folders it is given; it never opens or closes one.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/common/base-object.h"

namespace Mirel {
class Email;
}

class NewMessagesMonitor : public Mirel::BaseObject, public std::enable_shared_from_this<NewMessagesMonitor> {
 public:
  using FolderPtr = std::shared_ptr<Mirel::Folder>;
  // Whether new mail in the folder is to be announced; none announces all.
  using ShouldNotify = std::function<bool(const FolderPtr&)>;

  struct MonitorInformation {
    FolderPtr folder;
    Glib::RefPtr<Gio::Cancellable> cancellable;
    // The size of the set last announced.
    int count = 0;
    std::unordered_set<std::shared_ptr<Mirel::EmailIdentifier>, Mirel::EmailIdentifier::Hash,
                       Mirel::EmailIdentifier::Equal>
        new_ids;
    Halcyra::Connections connections;
  };

  explicit NewMessagesMonitor(ShouldNotify should_notify = {});
  static std::shared_ptr<NewMessagesMonitor> create(ShouldNotify should_notify = {}) {
    return std::make_shared<NewMessagesMonitor>(std::move(should_notify));
  }
  ~NewMessagesMonitor() override;

  bool should_notify_new_messages(const FolderPtr& folder) const;
  // The folder must not be watched yet.
  void add_folder(const FolderPtr& folder, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // An unwatched folder is ignored.
  void remove_folder(const FolderPtr& folder);
  std::vector<FolderPtr> get_folders() const;
  bool is_watched(const FolderPtr& folder) const { return folders_.count(folder) > 0; }
  // The folder must be watched, as for the three below.
  int get_new_message_count(const FolderPtr& folder) const;
  bool are_any_new_messages(const FolderPtr& folder, const Mirel::Folder::IdList& ids) const;
  void clear_new_messages(const FolderPtr& folder);
  void clear_all_new_messages();

  void add_required_fields(Mirel::EmailField fields) { required_fields_ = required_fields_ | fields; }
  Mirel::EmailField get_required_fields() const { return required_fields_; }
  int get_total_new_messages() const { return total_new_messages_; }
  const FolderPtr& get_last_new_message_folder() const { return last_new_message_folder_; }
  const std::shared_ptr<Mirel::Email>& get_last_new_message() const { return last_new_message_; }

  sigc::signal<void(const FolderPtr&)>& signal_folder_added() { return folder_added_; }
  sigc::signal<void(const FolderPtr&)>& signal_folder_removed() { return folder_removed_; }
  // The folder, the size of its set now, and how many this step added.
  sigc::signal<void(const FolderPtr&, int, int)>& signal_new_messages_arrived() { return new_messages_arrived_; }
  // The folder and the size of its set now.
  sigc::signal<void(const FolderPtr&, int)>& signal_new_messages_retired() { return new_messages_retired_; }
  sigc::signal<void()>& signal_total_new_messages_changed() { return total_changed_; }

 private:
  static Halcyra::Task<void> process_new_email(std::shared_ptr<NewMessagesMonitor> self,
                                               std::shared_ptr<MonitorInformation> info, Mirel::Folder::IdList ids);
  MonitorInformation& information(const FolderPtr& folder, const char* check) const;
  void update_count(MonitorInformation& info, bool arrived, int added);
  void retire(const FolderPtr& folder, const Mirel::Folder::IdList& ids);
  void set_total(int total);

  ShouldNotify should_notify_;
  Mirel::EmailField required_fields_ = Mirel::EmailField::FLAGS;
  int total_new_messages_ = 0;
  FolderPtr last_new_message_folder_;
  std::shared_ptr<Mirel::Email> last_new_message_;
  std::map<FolderPtr, std::shared_ptr<MonitorInformation>> folders_;

  sigc::signal<void(const FolderPtr&)> folder_added_, folder_removed_;
  sigc::signal<void(const FolderPtr&, int, int)> new_messages_arrived_;
  sigc::signal<void(const FolderPtr&, int)> new_messages_retired_;
  sigc::signal<void()> total_changed_;
};
