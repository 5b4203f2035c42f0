#include "mail/client/conversation-list/conversation-list-store.h"

#include <glibmm/main.h>

#include <algorithm>
#include <unordered_set>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/client/util/util-email.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/app/email-store/email-store.h"
#include "mail/engine/nonblocking/mutex.h"

using Mirel::App::ConversationLocation;
using Mirel::App::ConversationMonitor;
using Mirel::App::ConversationOrdering;

namespace {

constexpr size_t PREVIEW_SLICE = 64;

// `content` lent to the store as a static value of its column's type: the store makes its own copy,
// and the value owns nothing, so it is never unset. A value of the column type proper would allocate
// and free a copy of its own on the way in.
template <class T>
GValue lent_value(const T& content) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, Glib::Value<T>::value_type());
  g_value_set_static_boxed(&value, &content);
  return value;
}

}  // namespace

ConversationListStoreRowWrapper::ConversationListStoreRowWrapper(ConversationListStore& model,
                                                                 std::shared_ptr<Mirel::App::Conversation> conversation,
                                                                 const Gtk::TreeIter& iter)
    : model_(model), conversation_(std::move(conversation)), iter_(iter) {}

Gtk::TreePath ConversationListStoreRowWrapper::get_path() const {
  return valid_ ? model_.get_path(iter_) : Gtk::TreePath();
}

bool ConversationListStoreRowWrapper::get_iter(Gtk::TreeIter& iter) const {
  if (!valid_) return false;
  iter = iter_;
  return true;
}

const char* ConversationListStore::column_to_string(Column column) {
  switch (column) {
    case Column::CONVERSATION_DATA:
      return "data";
    case Column::CONVERSATION_OBJECT:
      return "envelope";
    case Column::ROW_WRAPPER:
      return "wrapper";
  }
  HLOG_FATAL("unknown conversation list column %d", int(column));
}

const ConversationListStore::Columns& ConversationListStore::columns() {
  static const Columns columns;
  return columns;
}

Glib::RefPtr<ConversationListStore> ConversationListStore::create(Glib::RefPtr<Gio::Settings> settings) {
  return Glib::RefPtr<ConversationListStore>(new ConversationListStore(std::move(settings)));
}

ConversationListStore::ConversationListStore(Glib::RefPtr<Gio::Settings> settings)
    : Glib::ObjectBase("ConversationListStore"),
      Gtk::ListStore(columns()),
      settings_(std::move(settings)),
      cancellable_(Gio::Cancellable::create()),
      refresh_mutex_(Mirel::Nonblocking::Mutex::create()),
      preview_monitor_(Mirel::SimpleProgressMonitor::create(Mirel::ProgressType::ACTIVITY)) {
  if (settings_)
    settings_connection_ = settings_->signal_changed("display-preview").connect([this](const Glib::ustring&) {
      refresh_previews(monitor_);
    });
  date_timer_ = Glib::signal_timeout().connect_seconds(
      [this] {
        update_date_strings();
        return true;
      },
      DATE_REFRESH_SECONDS, Glib::PRIORITY_LOW);
}

ConversationListStore::~ConversationListStore() {
  monitor_connections_.clear();
  if (cancellable_) cancellable_->cancel();
}

bool ConversationListStore::display_preview() const {
  return !settings_ || settings_->get_boolean("display-preview");
}

ConversationListStore::RowKey ConversationListStore::row_key_for(const ConversationPtr& conversation) {
  RowKey key;
  key.conversation = conversation.get();
  key.latest = conversation->get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER);
  // The e-mail's date and id, read once here rather than at each of the order's comparisons, where
  // the dates of a folder filled at once often tie and the comparison falls to the ids.
  if (key.latest && key.latest->get_properties()) {
    const auto& id = key.latest->get_id();
    if (id && id->get_unique()) {
      const auto& received = key.latest->get_properties()->get_date_received();
      key.received = received.to_unix() * G_USEC_PER_SEC + received.get_microsecond();
      key.id = id;
    }
  }
  return key;
}

int ConversationListStore::compare_keys(const RowKey& a, const RowKey& b) {
  if (!a.id || !b.id) return compare_latest_ascending(a.latest, b.latest);
  if (a.received != b.received) return a.received < b.received ? -1 : 1;
  if (a.id == b.id) return 0;
  return a.id->stable_sort_comparator(*b.id);
}

size_t ConversationListStore::length() const {
  return size_t(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(const_cast<GtkListStore*>(gobj())), nullptr));
}

GtkTreeIter ConversationListStore::nth_row(size_t position) const {
  GtkTreeIter iter{};
  if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(const_cast<GtkListStore*>(gobj())), &iter, nullptr,
                                     int(position)))
    HLOG_FATAL("no row %zu of %zu", position, length());
  return iter;
}

const ConversationListStore::RowKey& ConversationListStore::key_at(size_t position) {
  GtkTreeIter iter = nth_row(position);
  if (auto found = rows_.find(iter.user_data); found != rows_.end()) return found->second.key;
  // A row being inserted is announced before its key is kept: one placed from a handler of that
  // announcement is compared with the row's conversation.
  Glib::Value<ConversationPtr> value;
  gtk_tree_model_get_value(GTK_TREE_MODEL(gobj()), &iter, int(Column::CONVERSATION_OBJECT), value.gobj());
  const ConversationPtr conversation = value.get();
  RowKey key;
  if (conversation) key = row_key_for(conversation);
  return rows_[iter.user_data].key = std::move(key);
}

size_t ConversationListStore::first_older_than(const RowKey& key, size_t begin, size_t end) {
  // A fill comes newest first, so its rows mostly go at the end: one comparison places each.
  if (begin == end || compare_keys(key_at(end - 1), key) >= 0) return end;
  // After the rows that tie with `key`: the earlier of two equal rows stays first.
  size_t low = begin, high = end - 1;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (compare_keys(key_at(middle), key) < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

void ConversationListStore::move_into_place(const GtkTreeIter& iter) {
  GtkTreeIter c_iter = iter;
  const RowKey& key = rows_.at(c_iter.user_data).key;
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(gobj()), &c_iter);
  const size_t position = size_t(gtk_tree_path_get_indices(path)[0]);
  gtk_tree_path_free(path);
  const size_t count = length();
  size_t target;
  if (position > 0 && compare_keys(key_at(position - 1), key) < 0)
    target = first_older_than(key, 0, position);
  else if (position + 1 < count && compare_keys(key_at(position + 1), key) > 0)
    target = first_older_than(key, position + 1, count);
  else
    return;
  if (target == count) {
    gtk_list_store_move_before(gobj(), &c_iter, nullptr);
  } else {
    GtkTreeIter before = nth_row(target);
    gtk_list_store_move_before(gobj(), &c_iter, &before);
  }
}

void ConversationListStore::set_conversation_monitor(std::shared_ptr<ConversationMonitor> monitor) {
  is_clearing_ = true;
  monitor_connections_.clear();
  cancellable_->cancel();
  cancellable_ = Gio::Cancellable::create();
  for (auto& [conversation, wrapper] : row_map_) wrapper->forget();
  row_map_.clear();
  flag_changed_rows_.clear();
  flag_changes_idle_.disconnect();
  clear();
  rows_.clear();
  monitor_ = std::move(monitor);
  email_store_.reset();
  account_.reset();
  if (monitor_) {
    account_ = monitor_->get_folder()->get_account();
    email_store_ = Mirel::App::EmailStore::create(*account_);
    on_conversations_added(monitor_->get_conversations());
    auto* m = monitor_.get();
    monitor_connections_ += m->signal_scan_completed().connect([this, m] {
      // A fill waiting to grow the window refreshes the previews with its own scan: a refresh now
      // would hold up the fill's listing in the folder's queue behind every row's preview.
      if (m->get_is_filling()) return;
      refresh_previews(m->shared_from_this());
      loading_local_only_ = false;
    });
    monitor_connections_ += m->signal_conversations_added().connect(
        sigc::mem_fun(*this, &ConversationListStore::on_conversations_added));
    monitor_connections_ += m->signal_conversation_removed().connect(
        sigc::mem_fun(*this, &ConversationListStore::remove_conversation));
    monitor_connections_ += m->signal_conversation_appended().connect(
        [this](const ConversationPtr& conversation, const ConversationMonitor::EmailList&) {
          if (has_conversation(conversation))
            refresh_conversation(conversation);
          else
            HLOG_DEBUG("Unable to append conversation; conversation not present in list store");
        });
    monitor_connections_ += m->signal_conversation_trimmed().connect(
        [this](const ConversationPtr& conversation, const ConversationMonitor::EmailList&) {
          refresh_conversation(conversation);
        });
    monitor_connections_ += m->signal_email_flags_changed().connect(
        [this](const ConversationPtr& conversation, const std::shared_ptr<Mirel::Email>&) {
          refresh_flags(conversation);
          refresh_previews(monitor_);
        });
  }
  is_clearing_ = false;
}

void ConversationListStore::on_conversations_added(const std::vector<ConversationPtr>& conversations) {
  if (conversations.empty()) return;
  added_began_.emit();
  HLOG_DEBUG("Adding %d conversations.", int(conversations.size()));
  // The batch is put in order on its own keys first; each row then goes in at its place, found from
  // where the one before it went.
  struct Entry {
    RowKey key;
    const ConversationPtr* conversation;
    std::shared_ptr<Mirel::Email> email;
  };
  std::vector<Entry> batch;
  batch.reserve(conversations.size());
  row_map_.reserve(row_map_.size() + conversations.size());
  rows_.reserve(rows_.size() + conversations.size());
  for (const auto& conversation : conversations)
    if (auto email = email_for_new_row(conversation))
      batch.push_back({row_key_for(conversation), &conversation, std::move(email)});
  std::stable_sort(batch.begin(), batch.end(),
                   [](const Entry& a, const Entry& b) { return compare_keys(a.key, b.key) > 0; });
  int added = 0;
  size_t from = 0;
  const auto owners = account_owners();
  for (auto& entry : batch) {
    // A conversation twice in one batch has its row already.
    if (has_conversation(*entry.conversation)) continue;
    from = first_older_than(entry.key, from, length());
    insert_row(from++, *entry.conversation, entry.email, owners, std::move(entry.key));
    ++added;
  }
  HLOG_DEBUG("Added %d/%d conversations.", added, int(conversations.size()));
  added_finished_.emit();
}

FormattedConversationData::AddressList ConversationListStore::account_owners() const {
  return account_->get_information()->get_all_mailboxes();
}

std::shared_ptr<Mirel::Email> ConversationListStore::email_for_new_row(const ConversationPtr& conversation) const {
  auto email = conversation->get_latest_recv_email(ConversationLocation::ANYWHERE);
  if (!email) {
    HLOG_DEBUG("Cannot add conversation: last email is null");
    return {};
  }
  if (has_conversation(conversation)) {
    HLOG_DEBUG("Conversation already present; not adding");
    return {};
  }
  return email;
}

bool ConversationListStore::add_conversation(const ConversationPtr& conversation, const AddressList& owners) {
  auto email = email_for_new_row(conversation);
  if (!email) return false;
  RowKey key = row_key_for(conversation);
  const size_t position = first_older_than(key, 0, length());
  insert_row(position, conversation, email, owners, std::move(key));
  return true;
}

void ConversationListStore::set_row(const Gtk::TreeIter& iter, const ConversationPtr& conversation,
                                    const std::shared_ptr<Mirel::Email>& email, const AddressList& owners) {
  auto data = FormattedConversationData::create(conversation, email, *monitor_->get_folder(), owners, clock_format_);
  GtkTreeIter c_iter = *iter.gobj();
  rows_[c_iter.user_data] = {row_key_for(conversation), data};
  gint column_ids[2] = {0, 1};
  GValue values[2] = {lent_value(data), lent_value(conversation)};
  gtk_list_store_set_valuesv(gobj(), &c_iter, column_ids, values, 2);
  move_into_place(c_iter);
  // A row rebuilt for its own conversation keeps its wrapper: setting a new one would only tell the
  // view of the row once more.
  if (auto found = row_map_.find(conversation); found != row_map_.end()) {
    Gtk::TreeIter held;
    if (found->second->get_iter(held) && held == iter) return;
  }
  set_wrapper(iter, conversation);
}

void ConversationListStore::insert_row(size_t position, const ConversationPtr& conversation,
                                       const std::shared_ptr<Mirel::Email>& email, const AddressList& owners,
                                       RowKey key) {
  auto data = FormattedConversationData::create(conversation, email, *monitor_->get_folder(), owners, clock_format_);
  // The wrapper goes in with the rest and learns its place after, so the row is announced whole.
  auto wrapper = std::make_shared<ConversationListStoreRowWrapper>(*this, conversation, Gtk::TreeIter());
  GtkTreeIter c_iter;
  gint column_ids[3] = {0, 1, 2};
  GValue values[3] = {lent_value(data), lent_value(conversation), lent_value(wrapper)};
  gtk_list_store_insert_with_valuesv(gobj(), &c_iter, int(position), column_ids, values, 3);
  const Gtk::TreeIter iter = wrap_iter(c_iter);
  if (!iter) HLOG_FATAL("iter != null");
  // A handler of the insertion that placed a row may have kept a key for it already.
  auto& record = rows_[c_iter.user_data];
  record.key = std::move(key);
  record.data = std::move(data);
  wrapper->place(iter);
  remember_wrapper(conversation, wrapper);
}

Gtk::TreeIter ConversationListStore::wrap_iter(const GtkTreeIter& c_iter) {
  // Given the C++ model, the iterator skips the look-up of the wrapper that the C model would cost.
  Gtk::TreeIter iter(static_cast<Gtk::TreeModel*>(this));
  *iter.gobj() = c_iter;
  return iter;
}

void ConversationListStore::set_wrapper(const Gtk::TreeIter& iter, const ConversationPtr& conversation) {
  auto wrapper = std::make_shared<ConversationListStoreRowWrapper>(*this, conversation, iter);
  GValue wrapper_value = lent_value(wrapper);
  GtkTreeIter c_iter = *iter.gobj();
  gtk_list_store_set_value(gobj(), &c_iter, int(Column::ROW_WRAPPER), &wrapper_value);
  remember_wrapper(conversation, wrapper);
}

void ConversationListStore::remember_wrapper(const ConversationPtr& conversation, const WrapperPtr& wrapper) {
  auto [slot, inserted] = row_map_.emplace(conversation, wrapper);
  if (!inserted) {
    slot->second->forget();
    slot->second = wrapper;
  }
}

void ConversationListStore::remove_conversation(const ConversationPtr& conversation) {
  auto found = row_map_.find(conversation);
  if (found == row_map_.end()) return;
  Gtk::TreeIter iter;
  if (found->second->get_iter(iter)) {
    rows_.erase(iter.gobj()->user_data);
    erase(iter);
  }
  found->second->forget();
  row_map_.erase(found);
}

void ConversationListStore::row_changed_for(const Gtk::TreeIter& iter) {
  auto path = get_path(iter);
  if (path.empty()) {
    HLOG_DEBUG("Cannot refresh conversation: no path for iterator");
    return;
  }
  row_changed(path, iter);
}

void ConversationListStore::refresh_conversation(const ConversationPtr& conversation) {
  Gtk::TreeIter iter;
  if (!get_iter_for_conversation(conversation, iter)) {
    add_conversation(conversation, account_owners());
    return;
  }
  auto email = conversation->get_latest_recv_email(ConversationLocation::ANYWHERE);
  if (!email) {
    HLOG_DEBUG("Cannot refresh conversation: last email is null");
    remove_conversation(conversation);
    return;
  }
  set_row(iter, conversation, email, account_owners());
  row_changed_for(iter);
}

void ConversationListStore::refresh_flags(const ConversationPtr& conversation) {
  Gtk::TreeIter iter;
  if (!get_iter_for_conversation(conversation, iter)) {
    add_conversation(conversation, account_owners());
    return;
  }
  if (auto data = get_message_data_at_iter(iter)) {
    data->set_is_unread(conversation->is_unread());
    data->set_is_flagged(conversation->is_flagged());
  }
  flag_changed_rows_.insert(conversation);
  // Ahead of the frame clock's redraw, so the frame that follows the burst shows all of it.
  if (!flag_changes_idle_.connected())
    flag_changes_idle_ = Glib::signal_idle().connect(
        [this] {
          announce_flag_changes();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void ConversationListStore::announce_flag_changes() {
  auto rows = std::move(flag_changed_rows_);
  flag_changed_rows_.clear();
  for (const auto& conversation : rows) {
    Gtk::TreeIter iter;
    if (get_iter_for_conversation(conversation, iter)) row_changed_for(iter);
  }
}

ConversationListStore::ConversationPtr ConversationListStore::get_conversation_at_path(
    const Gtk::TreePath& path) const {
  auto iter = const_cast<ConversationListStore*>(this)->get_iter(path);
  if (!iter) return {};
  return (*iter)[columns().conversation];
}

Gtk::TreePath ConversationListStore::get_path_for_conversation(const ConversationPtr& conversation) const {
  auto found = row_map_.find(conversation);
  return found == row_map_.end() ? Gtk::TreePath() : found->second->get_path();
}

bool ConversationListStore::get_iter_for_conversation(const ConversationPtr& conversation,
                                                      Gtk::TreeIter& iter) const {
  auto found = row_map_.find(conversation);
  return found != row_map_.end() && found->second->get_iter(iter);
}

bool ConversationListStore::has_conversation(const ConversationPtr& conversation) const {
  return row_map_.count(conversation) > 0;
}

ConversationListStore::DataPtr ConversationListStore::get_message_data_at_iter(const Gtk::TreeIter& iter) const {
  if (auto found = rows_.find(iter.gobj()->user_data); found != rows_.end() && found->second.data)
    return found->second.data;
  return (*iter)[columns().data];
}

void ConversationListStore::update_date_strings() {
  for (auto& row : children()) {
    DataPtr data = row[columns().data];
    if (data && data->update_date_string(clock_format_)) row_changed_for(row);
  }
}

std::shared_ptr<Mirel::Email> ConversationListStore::preview_email_for(const Mirel::App::Conversation& conversation) {
  // Most conversations have no unread e-mail: those are not copied out in order to find none.
  if (conversation.is_unread())
    for (const auto& email :
         conversation.get_emails(ConversationOrdering::RECV_DATE_ASCENDING, ConversationLocation::ANYWHERE))
      if (email->is_unread() == Mirel::Trillian::TRUE_) return email;
  return conversation.get_latest_recv_email(ConversationLocation::IN_FOLDER_OUT_OF_FOLDER);
}

std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ConversationListStore::get_emails_needing_previews(
    const ConversationMonitor& monitor) const {
  std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids;
  // Only the store's own monitor has rows to take previews; a preview of a conversation without a
  // row would be fetched to be dropped.
  if (&monitor != monitor_.get()) return ids;
  std::unordered_set<std::shared_ptr<Mirel::EmailIdentifier>, Mirel::EmailIdentifier::Hash,
                     Mirel::EmailIdentifier::Equal>
      seen;
  seen.reserve(rows_.size());
  ids.reserve(rows_.size());
  // The rows are newest first already: the previews are asked for in their order.
  auto* model = GTK_TREE_MODEL(const_cast<GtkListStore*>(gobj()));
  GtkTreeIter iter;
  for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
    auto found = rows_.find(iter.user_data);
    if (found == rows_.end() || !found->second.data) continue;
    const auto& data = *found->second.data;
    auto chosen = preview_email_for(*data.get_conversation());
    if (!chosen) continue;
    const auto& current = data.get_preview();
    if (current && current->get_id()->equal_to(*chosen->get_id()) &&
        Mirel::EmailFieldUtil::fulfills(current->get_fields(), PREVIEW_FIELDS))
      continue;
    if (seen.insert(chosen->get_id()).second) ids.push_back(chosen->get_id());
  }
  return ids;
}

void ConversationListStore::refresh_previews(std::shared_ptr<ConversationMonitor> monitor) {
  // A refresh still waiting for the mutex has not read the rows yet: it sees this request's change.
  if (waiting_request_ && waiting_monitor_ == monitor.get()) return;
  waiting_request_ = next_request_++;
  waiting_monitor_ = monitor.get();
  reference();
  Halcyra::spawn(refresh_previews_async(Glib::RefPtr<ConversationListStore>(this), std::move(monitor),
                                        waiting_request_));
}

Halcyra::Task<void> ConversationListStore::refresh_previews_async(Glib::RefPtr<ConversationListStore> self,
                                                                  std::shared_ptr<ConversationMonitor> monitor,
                                                                  unsigned request) {
  int token = -1;
  try {
    token = co_await self->refresh_mutex_->claim_async();
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Unable to claim refresh mutex: %s", error.what().c_str());
    if (self->waiting_request_ == request) self->waiting_request_ = 0;
    co_return;
  }
  if (self->waiting_request_ == request) self->waiting_request_ = 0;
  self->preview_monitor_->notify_start();
  co_await do_refresh_previews_async(self, monitor);
  self->preview_monitor_->notify_finish();
  try {
    self->refresh_mutex_->release(token);
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Unable to release refresh mutex: %s", error.what().c_str());
  }
}

Halcyra::Task<void> ConversationListStore::do_refresh_previews_async(Glib::RefPtr<ConversationListStore> self,
                                                                     std::shared_ptr<ConversationMonitor> monitor) {
  if (!monitor || !self->display_preview()) co_return;
  auto ids = self->get_emails_needing_previews(*monitor);
  std::vector<std::shared_ptr<Mirel::Email>> emails;
  if (!ids.empty()) emails = co_await do_get_previews_async(self, std::move(ids));
  if (emails.empty()) co_return;
  auto folder = monitor->get_folder()->to_string();
  HLOG_DEBUG("Displaying %d previews for %s...", int(emails.size()), folder.c_str());
  const auto owners = self->monitor_ == monitor ? self->account_owners() : AddressList();
  size_t applied = 0;
  for (const auto& email : emails) {
    // A slice of rows at a time, with the main loop's events and frames between the slices: a folder's
    // thousands of previews would hold them up for tens of milliseconds. The refresh keeps its turn.
    if (applied > 0 && applied % PREVIEW_SLICE == 0) co_await Halcyra::idle(Glib::PRIORITY_DEFAULT_IDLE);
    ++applied;
    auto conversation = monitor->get_conversation_for_email(email->get_id());
    if (!conversation) {
      HLOG_DEBUG("Couldn't find conversation for %s", email->get_id()->to_string().c_str());
      continue;
    }
    Gtk::TreeIter iter;
    // A row is rebuilt only while its monitor is the store's: the folder and account are its.
    if (self->monitor_ == monitor && self->get_iter_for_conversation(conversation, iter))
      self->set_row(iter, conversation, email, owners);
    else
      HLOG_DEBUG("Unable to find preview for conversation");
  }
  HLOG_DEBUG("Displayed %d previews for %s", int(emails.size()), folder.c_str());
}

Halcyra::Task<std::vector<std::shared_ptr<Mirel::Email>>> ConversationListStore::do_get_previews_async(
    Glib::RefPtr<ConversationListStore> self, std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids) {
  auto flags = self->loading_local_only_ ? Mirel::FolderListFlags::LOCAL_ONLY : Mirel::FolderListFlags::NONE;
  const int count = int(ids.size());
  auto store = self->email_store_;
  auto account = self->account_;
  auto cancellable = self->cancellable_;
  std::vector<std::shared_ptr<Mirel::Email>> emails;
  if (!store) co_return emails;
  HLOG_DEBUG("Loading %d previews...", count);
  try {
    auto found = co_await store->list_email_by_sparse_id_async(std::move(ids), PREVIEW_FIELDS, flags, cancellable);
    HLOG_DEBUG("Loaded %d previews...", count);
    if (found) emails = std::move(*found);
  } catch (const Glib::Error& error) {
    if (!Mirel::is_engine_error(error, Mirel::EngineError::NOT_FOUND))
      HLOG_DEBUG("Unable to fetch preview: %s", error.what().c_str());
  }
  co_return emails;
}
