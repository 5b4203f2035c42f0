/*
 * Keeps conversations newest first as a GTK tree model and follows what a conversation monitor
 * reports. The order_ vector and row_map_ share the same row objects: the first gives places, the
 * second finds a row by its conversation. Inserts, removals and moves change the vector and the
 * rows' indices before they emit the model's signal, because a view calls back into the model
 * while handling it. Such handlers may also change the store, so rows are held and checked again
 * afterwards. Previews are loaded by coroutines that take turns on a mutex and then rebuild the
 * rows they belong to.
 */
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

// The number of previews applied between two returns to the main loop: 200 of them go as 64, 64,
// 64 and 8.
constexpr size_t PREVIEW_SLICE = 64;

// The tree model over a store's rows, in C: a model made of the toolkit's C++ classes takes each
// row's announcement through their signal trampolines and copies each row's values into a store of
// its own, which a fill of thousands of rows pays for at every row. Its store is gone (null) once the
// store is, and it then has no rows.
struct ConversationRows {
  GObject parent_instance;
  // Not a reference: the store owns the model, so a counted pointer back would keep both alive for
  // good.
  ConversationListStore* store;
};
struct ConversationRowsClass {
  GObjectClass parent_class;
};

void conversation_rows_model_init(GtkTreeModelIface* iface);
void conversation_rows_drag_source_init(GtkTreeDragSourceIface* iface);

G_DEFINE_TYPE_WITH_CODE(ConversationRows, conversation_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, conversation_rows_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_DRAG_SOURCE, conversation_rows_drag_source_init))

void conversation_rows_init(ConversationRows*) {}
void conversation_rows_class_init(ConversationRowsClass*) {}

}  // namespace

// The functions behind the model's and the drag source's C interfaces. Answers about rows go
// through store_of or row_of, so a model whose store has gone, or an iterator with an old stamp,
// gets an empty answer.
struct ConversationRowsAccess {
  using Row = ConversationListStore::Row;

  static ConversationListStore* store_of(GtkTreeModel* model) {
    return G_TYPE_CHECK_INSTANCE_TYPE(model, conversation_rows_get_type())
               ? reinterpret_cast<ConversationRows*>(model)->store
               : nullptr;
  }
  static Row* row_of(GtkTreeModel* model, const GtkTreeIter* iter) {
    auto* store = store_of(model);
    // The iterator carries a bare Row pointer, so the stamp is compared before that pointer is
    // used. An iterator is good only as long as its row is in the list.
    if (!store || !iter || iter->stamp != store->stamp_) return nullptr;
    return static_cast<Row*>(iter->user_data);
  }
  static gboolean point(GtkTreeModel* model, GtkTreeIter* iter, size_t index) {
    auto* store = store_of(model);
    if (!store || index >= store->order_.size()) {
      // A zero stamp marks an iterator that points nowhere; clear_rows steps over 0 when it
      // advances stamp_.
      iter->stamp = 0;
      return FALSE;
    }
    *iter = {store->stamp_, store->order_[index].get(), nullptr, nullptr};
    return TRUE;
  }

  static GtkTreeModelFlags get_flags(GtkTreeModel*) {
    // Iterators persist because they hold the address of a heap-allocated Row, which stays the
    // same while order_ shifts its shared pointers. Storing rows by value in the vector would
    // break this promise.
    return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
  }
  // Has to agree with the cases in get_column_type, get_value and column_to_string.
  static gint get_n_columns(GtkTreeModel*) { return 3; }
  static GType get_column_type(GtkTreeModel*, gint column) {
    const auto& columns = ConversationListStore::columns();
    switch (ConversationListStore::Column(column)) {
      case ConversationListStore::Column::CONVERSATION_DATA:
        return columns.data.type();
      case ConversationListStore::Column::CONVERSATION_OBJECT:
        return columns.conversation.type();
      case ConversationListStore::Column::ROW_WRAPPER:
        return columns.wrapper.type();
    }
    return G_TYPE_INVALID;
  }
  static gboolean get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
    int depth = 0;
    const int* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
    // The list is flat, so only paths of depth one name a row: "2" is the third row, while "2:0"
    // is refused.
    if (depth != 1 || indices[0] < 0) {
      iter->stamp = 0;
      return FALSE;
    }
    return point(model, iter, size_t(indices[0]));
  }
  static GtkTreePath* get_path(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* row = row_of(model, iter);
    // The stored index spares a search through the list, and it is right only because
    // renumber_from runs after each change to order_.
    return row ? gtk_tree_path_new_from_indices(int(row->index), -1) : nullptr;
  }
  static void get_value(GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
    const GType type = get_column_type(model, column);
    if (type == G_TYPE_INVALID) return;
    // Initialized before the row is looked up, so that an outdated iterator still yields a value
    // of the column's type, holding null.
    g_value_init(value, type);
    auto* row = row_of(model, iter);
    if (!row) return;
    switch (ConversationListStore::Column(column)) {
      case ConversationListStore::Column::CONVERSATION_DATA:
        // The value takes a bare address, so each case must pass the field whose type
        // get_column_type names for that column.
        g_value_set_boxed(value, &row->data);
        break;
      case ConversationListStore::Column::CONVERSATION_OBJECT:
        g_value_set_boxed(value, &row->conversation);
        break;
      case ConversationListStore::Column::ROW_WRAPPER:
        g_value_set_boxed(value, &row->wrapper);
        break;
    }
  }
  static gboolean iter_next(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* row = row_of(model, iter);
    if (!row) {
      iter->stamp = 0;
      return FALSE;
    }
    // Past the last row, point() refuses the index: with three rows, the row at 2 asks for 3 and
    // the walk ends.
    return point(model, iter, row->index + 1);
  }
  static gboolean iter_previous(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* row = row_of(model, iter);
    if (!row || row->index == 0) {
      iter->stamp = 0;
      return FALSE;
    }
    return point(model, iter, row->index - 1);
  }
  static gboolean iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
    // A null parent means the top level, which is the only level with rows.
    if (parent) {
      iter->stamp = 0;
      return FALSE;
    }
    return point(model, iter, 0);
  }
  static gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }
  static gint iter_n_children(GtkTreeModel* model, GtkTreeIter* iter) {
    auto* store = store_of(model);
    // A null iterator asks for the number of rows; a row itself has no children.
    return iter || !store ? 0 : gint(store->order_.size());
  }
  static gboolean iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
    if (parent || n < 0) {
      iter->stamp = 0;
      return FALSE;
    }
    return point(model, iter, size_t(n));
  }
  static gboolean iter_parent(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) {
    iter->stamp = 0;
    return FALSE;
  }

  // Rows are dragged onto folders; the drop moves their emails, and the rows follow the monitor, so
  // the drag never deletes a row itself.
  static gboolean row_draggable(GtkTreeDragSource*, GtkTreePath*) { return TRUE; }
  static gboolean drag_data_get(GtkTreeDragSource* source, GtkTreePath* path, GtkSelectionData* data) {
    // Stores the model and the path, from which the receiving side can find the dragged row.
    return gtk_tree_set_row_drag_data(data, GTK_TREE_MODEL(source), path);
  }
  static gboolean drag_data_delete(GtkTreeDragSource*, GtkTreePath*) { return FALSE; }
};

namespace {

// The node reference slots stay unset, which GTK allows: the store keeps its rows alive whether or
// not a view shows them.
void conversation_rows_model_init(GtkTreeModelIface* iface) {
  iface->get_flags = &ConversationRowsAccess::get_flags;
  iface->get_n_columns = &ConversationRowsAccess::get_n_columns;
  iface->get_column_type = &ConversationRowsAccess::get_column_type;
  iface->get_iter = &ConversationRowsAccess::get_iter;
  iface->get_path = &ConversationRowsAccess::get_path;
  iface->get_value = &ConversationRowsAccess::get_value;
  iface->iter_next = &ConversationRowsAccess::iter_next;
  iface->iter_previous = &ConversationRowsAccess::iter_previous;
  iface->iter_children = &ConversationRowsAccess::iter_children;
  iface->iter_has_child = &ConversationRowsAccess::iter_has_child;
  iface->iter_n_children = &ConversationRowsAccess::iter_n_children;
  iface->iter_nth_child = &ConversationRowsAccess::iter_nth_child;
  iface->iter_parent = &ConversationRowsAccess::iter_parent;
}

void conversation_rows_drag_source_init(GtkTreeDragSourceIface* iface) {
  iface->row_draggable = &ConversationRowsAccess::row_draggable;
  iface->drag_data_get = &ConversationRowsAccess::drag_data_get;
  iface->drag_data_delete = &ConversationRowsAccess::drag_data_delete;
}

}  // namespace

// Ties a conversation to its place in the list for code outside the store. It refers to the store
// without owning it, so the store calls forget() on the wrapper before it takes the row away.
ConversationListStoreRowWrapper::ConversationListStoreRowWrapper(ConversationListStore& model,
                                                                 std::shared_ptr<Mirel::App::Conversation> conversation,
                                                                 const Gtk::TreeIter& iter)
    : model_(model), conversation_(std::move(conversation)), iter_(iter) {}

Gtk::TreePath ConversationListStoreRowWrapper::get_path() const {
  // The stored iterator is used only while the wrapper is valid, since afterwards it may point at
  // a row that no longer exists.
  return valid_ ? model_.get_model()->get_path(iter_) : Gtk::TreePath();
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
  // Built on first use and then shared, so all callers see the same column types.
  static const Columns columns;
  return columns;
}

Glib::RefPtr<ConversationListStore> ConversationListStore::create(Glib::RefPtr<Gio::Settings> settings) {
  // The pointer takes over the reference that a new object starts with, so none is added here.
  return Glib::RefPtr<ConversationListStore>(new ConversationListStore(std::move(settings)));
}

ConversationListStore::ConversationListStore(Glib::RefPtr<Gio::Settings> settings)
    : Glib::ObjectBase("ConversationListStore"),
      settings_(std::move(settings)),
      cancellable_(Gio::Cancellable::create()),
      refresh_mutex_(Mirel::Nonblocking::Mutex::create()),
      preview_monitor_(Mirel::SimpleProgressMonitor::create(Mirel::ProgressType::ACTIVITY)) {
  auto* rows = static_cast<ConversationRows*>(g_object_new(conversation_rows_get_type(), nullptr));
  rows->store = this;
  // Wrapping takes over the reference from g_object_new, which leaves model_ as its owner.
  model_ = Glib::wrap(GTK_TREE_MODEL(rows));
  if (settings_)
    settings_connection_ = settings_->signal_changed("display-preview").connect([this](const Glib::ustring&) {
      // Turning previews on loads those that are lacking; turning them off ends early in
      // do_refresh_previews_async.
      refresh_previews(monitor_);
    });
  // Returning true keeps the timer running, and the low priority lets input and drawing go first.
  date_timer_ = Glib::signal_timeout().connect_seconds(
      [this] {
        update_date_strings();
        return true;
      },
      DATE_REFRESH_SECONDS, Glib::PRIORITY_LOW);
}

ConversationListStore::~ConversationListStore() {
  // The monitor's handlers use this object, so they are disconnected before anything else is taken
  // down.
  monitor_connections_.clear();
  if (cancellable_) cancellable_->cancel();
  // A view may hold the model a while longer: it has no rows from here on.
  reinterpret_cast<ConversationRows*>(model_->gobj())->store = nullptr;
}

bool ConversationListStore::display_preview() const {
  // Without settings, previews count as shown.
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
      // Whole microseconds in one number, so that a single comparison covers both parts: 10
      // seconds and 250000 microseconds become 10250000.
      key.received = received.to_unix() * G_USEC_PER_SEC + received.get_microsecond();
      key.id = id;
    }
  }
  return key;
}

// Negative when `a` is the older, positive when it is the newer, zero for a tie.
int ConversationListStore::compare_keys(const RowKey& a, const RowKey& b) {
  // A key without an id was built from an e-mail that lacked properties or a unique id, or from
  // none. The e-mails themselves are compared then, and both ways must rank a pair alike, or the
  // sort and the binary search would contradict each other.
  if (!a.id || !b.id) return compare_latest_ascending(a.latest, b.latest);
  if (a.received != b.received) return a.received < b.received ? -1 : 1;
  if (a.id == b.id) return 0;
  return a.id->stable_sort_comparator(*b.id);
}

ConversationListStore::Row* ConversationListStore::row_at(const Gtk::TreeIter& iter) const {
  return ConversationRowsAccess::row_of(model_->gobj(), iter.gobj());
}

Gtk::TreeIter ConversationListStore::iter_for(const Row& row) const {
  Gtk::TreeIter iter(model_.get());
  *iter.gobj() = {stamp_, const_cast<Row*>(&row), nullptr, nullptr};
  return iter;
}

Gtk::TreePath ConversationListStore::path_for(const Row& row) const {
  Gtk::TreePath path;
  path.push_back(int(row.index));
  return path;
}

// Restores the rule that order_[i]->index equals i. It must run before any signal goes out,
// because paths are made from the index.
void ConversationListStore::renumber_from(size_t position) {
  for (size_t i = position; i < order_.size(); ++i) order_[i]->index = i;
}

// Finds the first place in the range whose row is older than `key`, or `end` if there is none. The
// range must already be newest first. With dates 50, 40, 40, 30 and a key that ties with both 40s,
// the answer is 3.
size_t ConversationListStore::first_older_than(const RowKey& key, size_t begin, size_t end) const {
  // A fill comes newest first, so its rows mostly go at the end: one comparison places each.
  if (begin == end || compare_keys(key_at(end - 1), key) >= 0) return end;
  // After the rows that tie with `key`: the earlier of two equal rows stays first.
  size_t low = begin, high = end - 1;
  // The last row is already known to be older, so the search starts with it as the upper bound and
  // always has an answer.
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (compare_keys(key_at(middle), key) < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

// Puts a row whose key has changed back in order. The other rows must be in order already, so
// comparing with the two neighbours tells whether it has to move and which way.
void ConversationListStore::move_into_place(Row& row) {
  const size_t position = row.index;
  const size_t count = order_.size();
  size_t target;
  // Moving down needs the minus one, because the rows after it shift up as it leaves. With dates
  // 50, 40, 30, 20, if the first drops to 25, the first older row is at 3 and the target is 2,
  // giving 40, 30, 25, 20.
  if (position > 0 && compare_keys(key_at(position - 1), row.key) < 0)
    target = first_older_than(row.key, 0, position);
  else if (position + 1 < count && compare_keys(key_at(position + 1), row.key) > 0)
    target = first_older_than(row.key, position + 1, count) - 1;
  else
    return;
  // As a list's move announces it: the row's old place for each place of the new order.
  std::vector<gint> new_order(count);
  for (size_t i = 0; i < count; ++i) new_order[i] = gint(i);
  // The shift below overwrites this row's slot, so a copy of the pointer keeps the row until it is
  // put back.
  auto held = order_[position];
  if (target < position) {
    std::move_backward(order_.begin() + target, order_.begin() + position, order_.begin() + position + 1);
    for (size_t i = target + 1; i <= position; ++i) new_order[i] = gint(i - 1);
  } else {
    std::move(order_.begin() + position + 1, order_.begin() + target + 1, order_.begin() + position);
    for (size_t i = position; i < target; ++i) new_order[i] = gint(i + 1);
  }
  order_[target] = std::move(held);
  // For a move from 0 to 2 among four rows the array reads 1, 2, 0, 3: each new place names the
  // old place of its row.
  new_order[target] = gint(position);
  renumber_from(std::min(target, position));
  // An empty path with a null iterator names the top level as the parent whose rows changed order.
  GtkTreePath* root = gtk_tree_path_new();
  gtk_tree_model_rows_reordered(model_->gobj(), root, nullptr, new_order.data());
  gtk_tree_path_free(root);
}

// Replaces the monitor and refills the list. The order matters: the old monitor's signals and
// loads are stopped first, then the rows go while monitor_ is still the old one, and only then
// does the new one take over. A null monitor leaves the list empty.
void ConversationListStore::set_conversation_monitor(std::shared_ptr<ConversationMonitor> monitor) {
  // Stays set through the clearing and also through the first fill from the new monitor.
  is_clearing_ = true;
  monitor_connections_.clear();
  cancellable_->cancel();
  // A cancelled cancellable stays cancelled, so loads for the new monitor need a fresh one.
  cancellable_ = Gio::Cancellable::create();
  // Wrappers may be held elsewhere, so they are told before their rows go.
  for (auto& [conversation, row] : row_map_) row->wrapper->forget();
  // Emptied before clear_rows, so that a handler of a row's deletion no longer finds the
  // conversation as present.
  row_map_.clear();
  flag_changed_rows_.clear();
  flag_changes_idle_.disconnect();
  clear_rows();
  monitor_ = std::move(monitor);
  email_store_.reset();
  account_.reset();
  if (monitor_) {
    account_ = monitor_->get_folder()->get_account();
    email_store_ = Mirel::App::EmailStore::create(*account_);
    // What the monitor holds already is added directly, and the signals are connected only
    // afterwards.
    on_conversations_added(monitor_->get_conversations());
    // A bare pointer, because a shared one stored in the monitor's own signal would keep the
    // monitor alive.
    auto* m = monitor_.get();
    monitor_connections_ += m->signal_scan_completed().connect([this, m] {
      // A fill waiting to grow the window refreshes the previews with its own scan: a refresh now
      // would hold up the fill's listing in the folder's queue behind every row's preview.
      if (m->get_is_filling()) return;
      refresh_previews(m->shared_from_this());
      // From here on do_get_previews_async no longer limits its loads to local e-mail.
      loading_local_only_ = false;
    });
    monitor_connections_ += m->signal_conversations_added().connect(
        sigc::mem_fun(*this, &ConversationListStore::on_conversations_added));
    monitor_connections_ += m->signal_conversation_removed().connect(
        sigc::mem_fun(*this, &ConversationListStore::remove_conversation));
    monitor_connections_ += m->signal_conversation_appended().connect(
        [this](const ConversationPtr& conversation, const ConversationMonitor::EmailList&) {
          // refresh_conversation would add a row that is missing, so the check keeps an append
          // from creating one.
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
          // The preview is taken from the first unread e-mail, so a change of flags can call for a
          // different one.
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
    // An entry points into the caller's vector, so it must not outlive this call.
    RowKey key;
    const ConversationPtr* conversation;
    std::shared_ptr<Mirel::Email> email;
  };
  std::vector<Entry> batch;
  batch.reserve(conversations.size());
  row_map_.reserve(row_map_.size() + conversations.size());
  order_.reserve(order_.size() + conversations.size());
  for (const auto& conversation : conversations)
    if (auto email = email_for_new_row(conversation))
      batch.push_back({row_key_for(conversation), &conversation, std::move(email)});
  // Newest first; the stable sort keeps ties in the order in which they came.
  std::stable_sort(batch.begin(), batch.end(),
                   [](const Entry& a, const Entry& b) { return compare_keys(a.key, b.key) > 0; });
  int added = 0;
  // Where the next search may begin, since no entry is newer than the one before it. With rows 50,
  // 30, 10 and a batch of 40 and 20, 40 goes in at 1, and the search for 20 starts at 2 and ends
  // at 3.
  size_t from = 0;
  const auto owners = account_owners();
  for (auto& entry : batch) {
    // A conversation twice in one batch has its row already.
    if (has_conversation(*entry.conversation)) continue;
    // A handler of the previous insertion may have removed rows, so the starting place is capped
    // at the list's present length.
    from = first_older_than(entry.key, std::min(from, order_.size()), order_.size());
    insert_row(from++, *entry.conversation, entry.email, owners, std::move(entry.key));
    ++added;
  }
  HLOG_DEBUG("Added %d/%d conversations.", added, int(conversations.size()));
  added_finished_.emit();
}

// Needs account_, which is set only while the store has a monitor.
FormattedConversationData::AddressList ConversationListStore::account_owners() const {
  return account_->get_information()->get_all_mailboxes();
}

std::shared_ptr<Mirel::Email> ConversationListStore::email_for_new_row(const ConversationPtr& conversation) const {
  // This e-mail, from any location, fills the row's data, while row_key_for picks the one that
  // decides its place by a different location. The two need not be the same.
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
  // A single conversation has no neighbour from a batch to start from, so the whole list is
  // searched.
  const size_t position = first_older_than(key, 0, order_.size());
  insert_row(position, conversation, email, owners, std::move(key));
  return true;
}

// Rebuilds a row around `email` and moves it if its key now belongs elsewhere. The change is
// announced at the old place, before the move, so that path and index still agree.
void ConversationListStore::set_row(const RowPtr& row, const std::shared_ptr<Mirel::Email>& email,
                                    const AddressList& owners) {
  row->data =
      FormattedConversationData::create(row->conversation, email, *monitor_->get_folder(), owners, clock_format_);
  row->key = row_key_for(row->conversation);
  // A handler of the change may run the main loop, and the row may go meanwhile: `row` holds it.
  gtk_tree_model_row_changed(model_->gobj(), path_for(*row).gobj(), iter_for(*row).gobj());
  // Once removed, the row's index no longer names its own slot, and moving it would displace
  // another row.
  if (row->present) move_into_place(*row);
}

// Needs a monitor, and a `position` that first_older_than found for this key. The signal comes
// last, when the order, indices, wrapper and map are complete, because a view reads the new row
// while handling it.
void ConversationListStore::insert_row(size_t position, const ConversationPtr& conversation,
                                       const std::shared_ptr<Mirel::Email>& email, const AddressList& owners,
                                       RowKey key) {
  auto row = std::make_shared<Row>();
  row->key = std::move(key);
  row->data = FormattedConversationData::create(conversation, email, *monitor_->get_folder(), owners, clock_format_);
  row->conversation = conversation;
  row->index = position;
  order_.insert(order_.begin() + std::ptrdiff_t(position), row);
  // Only the rows behind the new one shift: inserting at 2 into five rows renumbers 3, 4 and 5.
  renumber_from(position + 1);
  // The iterator holds the row's address rather than its place, so it stays right when the row
  // moves later.
  row->wrapper = std::make_shared<ConversationListStoreRowWrapper>(*this, conversation, iter_for(*row));
  row_map_.emplace(conversation, row);
  gtk_tree_model_row_inserted(model_->gobj(), path_for(*row).gobj(), iter_for(*row).gobj());
}

void ConversationListStore::remove_row(Row& row) {
  const size_t position = row.index;
  // `row` is only a reference, and the vector may hold its last owner, so this copy keeps it alive
  // to the end of the call.
  const RowPtr held = order_[position];
  // Tells set_row and refresh_conversation, if one of them is waiting for a handler to return,
  // that the row has gone. The map and the wrapper are left to the caller.
  row.present = false;
  order_.erase(order_.begin() + std::ptrdiff_t(position));
  renumber_from(position);
  Gtk::TreePath path;
  path.push_back(int(position));
  // A deletion is announced after the fact, with the place the row used to have.
  gtk_tree_model_row_deleted(model_->gobj(), path.gobj());
}

void ConversationListStore::clear_rows() {
  // The began and finished signals come as a pair, and not at all for an empty list.
  const bool any = !order_.empty();
  if (any) clear_began_.emit();
  // From the last row up, so no row's place changes as the others go.
  while (!order_.empty()) remove_row(*order_.back());
  if (any) clear_finished_.emit();
  // An iterator kept from before no longer points at a row.
  if (++stamp_ == 0) stamp_ = 1;
}

void ConversationListStore::remove_conversation(const ConversationPtr& conversation) {
  auto found = row_map_.find(conversation);
  if (found == row_map_.end()) return;
  // Taken out of the map before the entry is erased, so the row lives on until it has been
  // announced as deleted.
  const RowPtr row = std::move(found->second);
  row_map_.erase(found);
  row->wrapper->forget();
  remove_row(*row);
}

ConversationListStore::RowPtr ConversationListStore::row_for(const ConversationPtr& conversation) const {
  auto found = row_map_.find(conversation);
  return found == row_map_.end() ? RowPtr() : found->second;
}

void ConversationListStore::row_changed_for(const Row& row) {
  gtk_tree_model_row_changed(model_->gobj(), path_for(row).gobj(), iter_for(row).gobj());
}

// Brings a conversation's row up to date: it is added if there is none, removed if no e-mail is
// left to show, and rebuilt otherwise.
void ConversationListStore::refresh_conversation(const ConversationPtr& conversation) {
  auto row = row_for(conversation);
  if (!row) {
    add_conversation(conversation, account_owners());
    return;
  }
  auto email = conversation->get_latest_recv_email(ConversationLocation::ANYWHERE);
  if (!email) {
    HLOG_DEBUG("Cannot refresh conversation: last email is null");
    remove_conversation(conversation);
    return;
  }
  set_row(row, email, account_owners());
  // set_row announced the change at the old place; this announces it where the row has ended up,
  // unless a handler removed it meanwhile.
  if (row->present) row_changed_for(*row);
}

// Changes the row's data at once but puts off the announcement to an idle callback, so several
// changes to one conversation in a burst lead to one announcement.
void ConversationListStore::refresh_flags(const ConversationPtr& conversation) {
  auto row = row_for(conversation);
  if (!row) {
    add_conversation(conversation, account_owners());
    return;
  }
  if (row->data) {
    row->data->set_is_unread(conversation->is_unread());
    row->data->set_is_flagged(conversation->is_flagged());
  }
  flag_changed_rows_.insert(conversation);
  // Ahead of the frame clock's redraw, so the frame that follows the burst shows all of it.
  if (!flag_changes_idle_.connected())
    flag_changes_idle_ = Glib::signal_idle().connect(
        [this] {
          announce_flag_changes();
          // Returning false ends the callback, which lets the next burst connect a new one.
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

void ConversationListStore::announce_flag_changes() {
  // Taken over before the walk, so that a handler recording another change does not alter the set
  // being walked.
  auto rows = std::move(flag_changed_rows_);
  // A container that was moved from may still have contents, so it is emptied explicitly.
  flag_changed_rows_.clear();
  // The rows are looked up afresh, since a conversation may have lost its row since its flags
  // changed.
  for (const auto& conversation : rows)
    if (auto row = row_for(conversation)) row_changed_for(*row);
}

ConversationListStore::ConversationPtr ConversationListStore::get_conversation_at_path(
    const Gtk::TreePath& path) const {
  // A path that is nested, negative or past the end gives a null conversation.
  if (path.size() != 1 || path[0] < 0 || size_t(path[0]) >= order_.size()) return {};
  return order_[size_t(path[0])]->conversation;
}

Gtk::TreePath ConversationListStore::get_path_for_conversation(const ConversationPtr& conversation) const {
  auto row = row_for(conversation);
  return row ? path_for(*row) : Gtk::TreePath();
}

bool ConversationListStore::get_iter_for_conversation(const ConversationPtr& conversation,
                                                      Gtk::TreeIter& iter) const {
  auto row = row_for(conversation);
  // Without a row, `iter` is left as the caller passed it.
  if (row) iter = iter_for(*row);
  return bool(row);
}

bool ConversationListStore::has_conversation(const ConversationPtr& conversation) const {
  return row_map_.count(conversation) > 0;
}

ConversationListStore::DataPtr ConversationListStore::get_message_data_at_iter(const Gtk::TreeIter& iter) const {
  auto* row = row_at(iter);
  return row ? row->data : DataPtr();
}

void ConversationListStore::update_date_strings() {
  // By place, and each row as it is now: a handler of a row's change may run the main loop.
  for (size_t i = 0; i < order_.size(); ++i) {
    // Holding the row keeps it valid if a handler removes it during the announcement.
    const RowPtr row = order_[i];
    if (row->data && row->data->update_date_string(clock_format_)) row_changed_for(*row);
  }
}

// Picks the oldest unread e-mail: with the first read and the second and third unread, it is the
// second. If none is found unread, the latest received one is used.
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
  seen.reserve(order_.size());
  ids.reserve(order_.size());
  // The rows are newest first already: the previews are asked for in their order.
  for (const auto& row : order_) {
    // Rows without data have no conversation to ask about here.
    if (!row->data) continue;
    const auto& data = *row->data;
    auto chosen = preview_email_for(*data.get_conversation());
    if (!chosen) continue;
    // A row keeps its preview only if it shows the chosen e-mail with all the preview fields
    // loaded; a row first built from an e-mail lacking some of them is asked for again.
    const auto& current = data.get_preview();
    if (current && current->get_id()->equal_to(*chosen->get_id()) &&
        Mirel::EmailFieldUtil::fulfills(current->get_fields(), PREVIEW_FIELDS))
      continue;
    // The set only filters out repeated ids, while the vector keeps the rows' order.
    if (seen.insert(chosen->get_id()).second) ids.push_back(chosen->get_id());
  }
  return ids;
}

// Starts a refresh unless one for the same monitor is still waiting for its turn, so a burst of
// requests comes down to few loads.
void ConversationListStore::refresh_previews(std::shared_ptr<ConversationMonitor> monitor) {
  // A refresh still waiting for the mutex has not read the rows yet: it sees this request's change.
  if (waiting_request_ && waiting_monitor_ == monitor.get()) return;
  // The number lets a coroutine clear only its own mark. If request 7 waits for one monitor and 8
  // then comes for another, 7 finds the mark at 8 and leaves it alone.
  waiting_request_ = next_request_++;
  waiting_monitor_ = monitor.get();
  // Making a RefPtr from a bare pointer takes over a reference without adding one, so one is added
  // for it first.
  reference();
  Halcyra::spawn(refresh_previews_async(Glib::RefPtr<ConversationListStore>(this), std::move(monitor),
                                        waiting_request_));
}

// Static, with the store passed as a counted pointer, so that the coroutine keeps the store alive
// while it is suspended.
Halcyra::Task<void> ConversationListStore::refresh_previews_async(Glib::RefPtr<ConversationListStore> self,
                                                                  std::shared_ptr<ConversationMonitor> monitor,
                                                                  unsigned request) {
  int token = -1;
  try {
    token = co_await self->refresh_mutex_->claim_async();
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Unable to claim refresh mutex: %s", error.what().c_str());
    // A failed claim must clear the mark too, or later requests for this monitor would be dropped
    // as if one were still waiting.
    if (self->waiting_request_ == request) self->waiting_request_ = 0;
    co_return;
  }
  // Cleared before the rows are read: a request that arrives from now on may bring a change this
  // pass misses, so it has to queue a refresh of its own.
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
  // With previews turned off nothing is loaded, and the rows keep the data they have.
  if (!monitor || !self->display_preview()) co_return;
  auto ids = self->get_emails_needing_previews(*monitor);
  std::vector<std::shared_ptr<Mirel::Email>> emails;
  if (!ids.empty()) emails = co_await do_get_previews_async(self, std::move(ids));
  if (emails.empty()) co_return;
  auto folder = monitor->get_folder()->to_string();
  HLOG_DEBUG("Displaying %d previews for %s...", int(emails.size()), folder.c_str());
  // The monitor may have been replaced during the load, and account_ is then another one or null.
  // The list stays empty in that case, and no row is rebuilt while the monitors differ.
  const auto owners = self->monitor_ == monitor ? self->account_owners() : AddressList();
  size_t applied = 0;
  for (const auto& email : emails) {
    // A slice of rows at a time, with the main loop's events and frames between the slices: a folder's
    // thousands of previews would hold them up for tens of milliseconds. The refresh keeps its turn.
    if (applied > 0 && applied % PREVIEW_SLICE == 0) co_await Halcyra::idle(Glib::PRIORITY_DEFAULT_IDLE);
    // Counted before the lookups, so e-mails without a conversation or row use up the slice as
    // well.
    ++applied;
    // Looked up only now, because the conversation may have changed or gone while the e-mails were
    // loading.
    auto conversation = monitor->get_conversation_for_email(email->get_id());
    if (!conversation) {
      HLOG_DEBUG("Couldn't find conversation for %s", email->get_id()->to_string().c_str());
      continue;
    }
    // A row is rebuilt only while its monitor is the store's: the folder and account are its.
    if (auto row = self->monitor_ == monitor ? self->row_for(conversation) : RowPtr())
      self->set_row(row, email, owners);
    else
      HLOG_DEBUG("Unable to find preview for conversation");
  }
  HLOG_DEBUG("Displayed %d previews for %s", int(emails.size()), folder.c_str());
}

Halcyra::Task<std::vector<std::shared_ptr<Mirel::Email>>> ConversationListStore::do_get_previews_async(
    Glib::RefPtr<ConversationListStore> self, std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids) {
  auto flags = self->loading_local_only_ ? Mirel::FolderListFlags::LOCAL_ONLY : Mirel::FolderListFlags::NONE;
  // Taken now, because the ids are moved into the call below.
  const int count = int(ids.size());
  // set_conversation_monitor may replace these members while the load is suspended. The copies
  // keep the store and account in use alive, and hold the very cancellable that it cancels for
  // this load.
  auto store = self->email_store_;
  auto account = self->account_;
  auto cancellable = self->cancellable_;
  std::vector<std::shared_ptr<Mirel::Email>> emails;
  if (!store) co_return emails;
  HLOG_DEBUG("Loading %d previews...", count);
  try {
    auto found = co_await store->list_email_by_sparse_id_async(std::move(ids), PREVIEW_FIELDS, flags, cancellable);
    HLOG_DEBUG("Loaded %d previews...", count);
    // A null result leaves the list empty, as a failed load does.
    if (found) emails = std::move(*found);
  } catch (const Glib::Error& error) {
    // An e-mail that is not found goes unlogged. Whatever Glib error ends the load, cancelling
    // included, the caller gets an empty list and leaves the rows as they are.
    if (!Mirel::is_engine_error(error, Mirel::EngineError::NOT_FOUND))
      HLOG_DEBUG("Unable to fetch preview: %s", error.what().c_str());
  }
  co_return emails;
}
