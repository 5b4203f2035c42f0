/*
 * Keeps, for each registered folder, the set of e-mail ids that count as new, and a total over the
 * folders. Folder signals drive it: arrivals start a coroutine that lists the e-mails and adds the
 * unread ones, while flag changes and removals take ids out. Both ways end in update_count, which
 * compares the set's size with the stored count and signals only a difference. The last new
 * message is shared by all folders.
 */
#include "mail/client/notification/new-messages-monitor.h"

#include "common/log.h"
#include "mail/engine/api/email.h"

NewMessagesMonitor::NewMessagesMonitor(ShouldNotify should_notify) : should_notify_(std::move(should_notify)) {}

NewMessagesMonitor::~NewMessagesMonitor() { folders_.clear(); }

// With no callback set, every folder may notify.
bool NewMessagesMonitor::should_notify_new_messages(const FolderPtr& folder) const {
  return !should_notify_ || should_notify_(folder);
}

// Callers must pass a registered folder; `check` is the text logged when it isn't one.
NewMessagesMonitor::MonitorInformation& NewMessagesMonitor::information(const FolderPtr& folder,
                                                                        const char* check) const {
  auto found = folders_.find(folder);
  if (found == folders_.end()) HLOG_FATAL("%s", check);
  return *found->second;
}

void NewMessagesMonitor::add_folder(const FolderPtr& folder, Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (folders_.count(folder)) HLOG_FATAL("!folder_information.has_key(folder)");
  auto info = std::make_shared<MonitorInformation>();
  info->folder = folder;
  info->cancellable = std::move(cancellable);
  // The information holds the folder, and the folder's signals hold these handlers. A strong
  // pointer here, or to the folder below, would close a ring that keeps them all alive.
  std::weak_ptr<MonitorInformation> weak = info;
  Mirel::Folder* raw = folder.get();
  auto arrived = [this, weak](const Mirel::Folder::IdList& ids) {
    if (auto i = weak.lock()) Halcyra::spawn(process_new_email(shared_from_this(), i, ids), "new email");
  };
  info->connections += folder->signal_email_locally_appended().connect(arrived);
  // Mail that a listing stored before the server's word of it was replayed is announced as appended
  // only, not as locally appended: it is new all the same. The set counts each e-mail once.
  info->connections += folder->signal_email_appended().connect(arrived);
  info->connections += folder->signal_email_flags_changed().connect([this, raw](const Mirel::Folder::FlagMap& flags) {
    Mirel::Folder::IdList ids;
    for (const auto& [id, f] : flags) ids.push_back(id);
    retire(raw->shared_from_this(), ids);
  });
  info->connections += folder->signal_email_removed().connect(
      [this, raw](const Mirel::Folder::IdList& ids) { retire(raw->shared_from_this(), ids); });
  folders_.emplace(folder, info);
  folder_added_.emit(folder);
}

void NewMessagesMonitor::remove_folder(const FolderPtr& folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) return;
  auto info = found->second;
  // Disconnected before the entry goes, because retire looks the folder up and a late signal would
  // end in HLOG_FATAL. `info` keeps the entry alive past the erase for its count: a total of 7
  // with 3 here becomes 4.
  info->connections.clear();
  folders_.erase(found);
  set_total(total_new_messages_ - info->count);
  folder_removed_.emit(folder);
}

std::vector<NewMessagesMonitor::FolderPtr> NewMessagesMonitor::get_folders() const {
  std::vector<FolderPtr> folders;
  for (const auto& [folder, info] : folders_) folders.push_back(folder);
  return folders;
}

int NewMessagesMonitor::get_new_message_count(const FolderPtr& folder) const {
  return information(folder, "folder_information.has_key(folder)").count;
}

bool NewMessagesMonitor::are_any_new_messages(const FolderPtr& folder, const Mirel::Folder::IdList& ids) const {
  const auto& info = information(folder, "folder_information.has_key(folder)");
  for (const auto& id : ids)
    if (info.new_ids.count(id)) return true;
  return false;
}

// The monitor, the information and the ids are taken by value so that they live in the coroutine
// across the wait, when the signal's own list may be gone. The monitor must therefore be owned by
// a shared_ptr, as shared_from_this requires.
Halcyra::Task<void> NewMessagesMonitor::process_new_email(std::shared_ptr<NewMessagesMonitor> self,
                                                          std::shared_ptr<MonitorInformation> info,
                                                          Mirel::Folder::IdList ids) {
  std::optional<Mirel::Folder::EmailList> listed;
  const auto required = self->required_fields_;
  try {
    listed = co_await info->folder->list_email_by_sparse_id_async(ids, required, Mirel::FolderListFlags::NONE,
                                                                  info->cancellable);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to notify of new email: %s", e.what().c_str());
    co_return;
  }
  // Removed meanwhile: nothing of it counts any more.
  if (self->folders_.find(info->folder) == self->folders_.end() || self->folders_.at(info->folder) != info) co_return;
  if (!listed || listed->empty()) {
    HLOG_DEBUG("Warning: %d new emails, but none could be listed", int(ids.size()));
    co_return;
  }
  int added = 0;
  for (const auto& email : *listed) {
    if (!Mirel::EmailFieldUtil::fulfills(email->get_fields(), self->required_fields_))
      HLOG_DEBUG("Warning: new message %s (%Xh) does not fulfill NewMessagesMonitor required fields of %Xh",
                 email->get_id()->to_string().c_str(), unsigned(email->get_fields()), unsigned(self->required_fields_));
    const auto& flags = email->get_email_flags();
    // An e-mail announced by both arrival signals is listed twice, but the second time its id is
    // already in the set and it adds nothing. One without loaded flags isn't counted.
    if (!info->new_ids.count(email->get_id()) && flags && flags->is_unread()) {
      self->last_new_message_folder_ = info->folder;
      self->last_new_message_ = email;
      info->new_ids.insert(email->get_id());
      ++added;
    }
  }
  // Called after the last message and its folder are set, since the arrival handlers read them
  // while the signal is emitted.
  self->update_count(*info, true, added);
  HLOG_DEBUG("do_process_new_email: %d messages listed, %d unread in folder %s", int(listed->size()), info->count,
             info->folder->to_string().c_str());
}

void NewMessagesMonitor::set_total(int total) {
  total_new_messages_ = total;
  total_changed_.emit();
}

// The set is the truth and `count` is what was last announced. With 3 announced, 5 ids in the set
// and a total of 10, the total becomes 12 and the arrival carries 5 and 2. An unchanged size emits
// nothing.
void NewMessagesMonitor::update_count(MonitorInformation& info, bool arrived, int added) {
  const int size = int(info.new_ids.size());
  if (size == info.count) return;
  set_total(total_new_messages_ + size - info.count);
  // Stored before the folder's signal goes out, so a handler that asks for the folder's count gets
  // the new one.
  info.count = size;
  auto folder = info.folder;
  if (arrived) new_messages_arrived_.emit(folder, size, added);
  else new_messages_retired_.emit(folder, size);
}

// Ids that were never counted as new are harmless: the erase finds nothing and update_count stays
// silent.
void NewMessagesMonitor::retire(const FolderPtr& folder, const Mirel::Folder::IdList& ids) {
  auto& info = information(folder, "folder_information.has_key(folder)");
  for (const auto& id : ids) {
    // The last message is dropped along with its folder, so the two are either both set or both
    // empty here.
    if (last_new_message_ && Mirel::EmailIdentifier::Equal()(last_new_message_->get_id(), id)) {
      last_new_message_.reset();
      last_new_message_folder_.reset();
    }
    info.new_ids.erase(id);
  }
  update_count(info, false, 0);
}

// The last message is forgotten whichever folder it came from. A folder with nothing new emits no
// signal.
void NewMessagesMonitor::clear_new_messages(const FolderPtr& folder) {
  auto& info = information(folder, "folder_information.has_key(folder)");
  info.new_ids.clear();
  last_new_message_.reset();
  last_new_message_folder_.reset();
  update_count(info, false, 0);
}

void NewMessagesMonitor::clear_all_new_messages() {
  for (const auto& [folder, info] : folders_) clear_new_messages(folder);
}
