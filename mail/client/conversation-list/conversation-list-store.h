#pragma once
// The list model of the conversation list: one row per conversation of the selected folder, newest
// first. It mirrors the folder's conversation monitor into rows, loads the rows' previews in the
// background after each scan (one refresh at a time, and a burst of requests makes one refresh), and
// keeps the relative dates current. The rows are its own and the view reads them through a tree model
// over them (get_model()), one level deep.
#include <giomm/cancellable.h>
#include <giomm/settings.h>
#include <gtkmm/treemodel.h>
#include <gtkmm/treepath.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/client/conversation-list/formatted-conversation-data.h"
#include "mail/engine/api/simple-progress-monitor.h"

namespace Mirel {
class Account;
class EmailIdentifier;
namespace Nonblocking {
class Mutex;
}
namespace App {
class ConversationMonitor;
class EmailStore;
}  // namespace App
}  // namespace Mirel

class ConversationListStore;

// A row's conversation and where the row is; the place follows the row through the other rows'
// insertions, removals and re-sorting.
class ConversationListStoreRowWrapper {
 public:
  ConversationListStoreRowWrapper(ConversationListStore& model, std::shared_ptr<Mirel::App::Conversation> conversation,
                                  const Gtk::TreeIter& iter);
  const std::shared_ptr<Mirel::App::Conversation>& get_conversation() const { return conversation_; }
  // Empty when the row is gone.
  Gtk::TreePath get_path() const;
  // False when the row is gone.
  bool get_iter(Gtk::TreeIter& iter) const;
  void forget() { valid_ = false; }

 private:
  ConversationListStore& model_;
  std::shared_ptr<Mirel::App::Conversation> conversation_;
  // The store's iterators stay valid while their row exists.
  Gtk::TreeIter iter_;
  bool valid_ = true;
};

class ConversationListStore : public Glib::Object {
 public:
  using ConversationPtr = std::shared_ptr<Mirel::App::Conversation>;
  using DataPtr = std::shared_ptr<FormattedConversationData>;
  using WrapperPtr = std::shared_ptr<ConversationListStoreRowWrapper>;
  using AddressList = FormattedConversationData::AddressList;

  enum class Column { CONVERSATION_DATA = 0, CONVERSATION_OBJECT = 1, ROW_WRAPPER = 2 };
  // "data", "envelope", "wrapper".
  static const char* column_to_string(Column column);

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(data);
      add(conversation);
      add(wrapper);
    }
    Gtk::TreeModelColumn<DataPtr> data;
    Gtk::TreeModelColumn<ConversationPtr> conversation;
    Gtk::TreeModelColumn<WrapperPtr> wrapper;
  };
  static const Columns& columns();

  static constexpr Mirel::EmailField REQUIRED_FIELDS = FormattedConversationData::REQUIRED_FIELDS;
  static constexpr Mirel::EmailField PREVIEW_FIELDS = REQUIRED_FIELDS | Mirel::EmailField::PREVIEW;
  static constexpr unsigned DATE_REFRESH_SECONDS = 60;

  // `settings` holds the boolean "display-preview".
  static Glib::RefPtr<ConversationListStore> create(Glib::RefPtr<Gio::Settings> settings);
  ~ConversationListStore() override;

  // The controller's current monitor changed: the store empties itself and refills from `monitor`.
  void set_conversation_monitor(std::shared_ptr<Mirel::App::ConversationMonitor> monitor);
  const std::shared_ptr<Mirel::App::ConversationMonitor>& get_conversation_monitor() const { return monitor_; }
  void set_clock_format(Date::ClockFormat clock_format) { clock_format_ = clock_format; }

  // The rows as the view shows them: a model of one level whose columns are columns()'s.
  const Glib::RefPtr<Gtk::TreeModel>& get_model() const { return model_; }
  Gtk::TreeModel::Children children() const { return model_->children(); }

  // None when the path names no row.
  ConversationPtr get_conversation_at_path(const Gtk::TreePath& path) const;
  // Empty when the conversation has no row.
  Gtk::TreePath get_path_for_conversation(const ConversationPtr& conversation) const;
  bool get_iter_for_conversation(const ConversationPtr& conversation, Gtk::TreeIter& iter) const;
  bool has_conversation(const ConversationPtr& conversation) const;
  DataPtr get_message_data_at_iter(const Gtk::TreeIter& iter) const;
  size_t get_row_count() const { return order_.size(); }

  const std::shared_ptr<Mirel::SimpleProgressMonitor>& get_preview_monitor() const { return preview_monitor_; }
  bool get_is_clearing() const { return is_clearing_; }

  sigc::signal<void()>& signal_conversations_added_began() { return added_began_; }
  sigc::signal<void()>& signal_conversations_added_finished() { return added_finished_; }
  // Around the removal of every row at once (another folder's conversations coming in).
  sigc::signal<void()>& signal_clear_began() { return clear_began_; }
  sigc::signal<void()>& signal_clear_finished() { return clear_finished_; }

  // The 60-second date refresh, also for tests.
  void update_date_strings();
  // Starts a preview refresh of `monitor` without waiting; requests that arrive while one is still
  // waiting for its turn join it.
  void refresh_previews(std::shared_ptr<Mirel::App::ConversationMonitor> monitor);

 protected:
  explicit ConversationListStore(Glib::RefPtr<Gio::Settings> settings);

 private:
  friend struct ConversationRowsAccess;
  struct IdentityHash {
    size_t operator()(const ConversationPtr& c) const { return std::hash<const void*>()(c.get()); }
  };
  // A row's sort key: its conversation and that conversation's newest received email (none for none).
  struct RowKey {
    const Mirel::App::Conversation* conversation = nullptr;
    std::shared_ptr<Mirel::Email> latest;
    // The order of `latest` as the row was set, when it has its properties and a unique id: the
    // date received, then the id. The id is held: an e-mail's id can be replaced.
    int64_t received = 0;
    std::shared_ptr<Mirel::EmailIdentifier> id;
  };
  static RowKey row_key_for(const ConversationPtr& conversation);
  // compare_latest_ascending() of the keys' e-mails.
  static int compare_keys(const RowKey& a, const RowKey& b);
  // A row, held by its place in order_; an iterator of the model points at it. Every field is set
  // before the row is announced.
  struct Row {
    RowKey key;
    DataPtr data;
    ConversationPtr conversation;
    WrapperPtr wrapper;
    size_t index = 0;  // its place in order_, while it is there
    bool present = true;
  };
  using RowPtr = std::shared_ptr<Row>;
  AddressList account_owners() const;

  // The newest e-mail of `conversation` when it can have a row, with a debug line why when not.
  std::shared_ptr<Mirel::Email> email_for_new_row(const ConversationPtr& conversation) const;
  void on_conversations_added(const std::vector<ConversationPtr>& conversations);
  bool add_conversation(const ConversationPtr& conversation, const AddressList& owners);
  void insert_row(size_t position, const ConversationPtr& conversation, const std::shared_ptr<Mirel::Email>& email,
                  const AddressList& owners, RowKey key);
  // Rebuilds the row's data from `email` and moves the row to its place.
  void set_row(const RowPtr& row, const std::shared_ptr<Mirel::Email>& email, const AddressList& owners);
  // The rows' order is the store's own, newest first by their keys, kept on the keys as each row was
  // last set rather than by searching each conversation's emails again at every comparison.
  const RowKey& key_at(size_t position) const { return order_[position]->key; }
  // The first of the rows in [begin, end) older than `key`, or `end`.
  size_t first_older_than(const RowKey& key, size_t begin, size_t end) const;
  // Moves a row whose key changed to its place among the others.
  void move_into_place(Row& row);
  // The row an iterator of the model points at, or none.
  Row* row_at(const Gtk::TreeIter& iter) const;
  // The row of `conversation`, or none.
  RowPtr row_for(const ConversationPtr& conversation) const;
  Gtk::TreeIter iter_for(const Row& row) const;
  Gtk::TreePath path_for(const Row& row) const;
  void renumber_from(size_t position);
  void remove_row(Row& row);
  void clear_rows();
  void remove_conversation(const ConversationPtr& conversation);
  void refresh_conversation(const ConversationPtr& conversation);
  void refresh_flags(const ConversationPtr& conversation);
  void announce_flag_changes();
  void row_changed_for(const Row& row);
  // The e-mail a row's preview shows: the oldest unread one, else the newest received one.
  static std::shared_ptr<Mirel::Email> preview_email_for(const Mirel::App::Conversation& conversation);
  std::vector<std::shared_ptr<Mirel::EmailIdentifier>> get_emails_needing_previews(
      const Mirel::App::ConversationMonitor& monitor) const;
  bool display_preview() const;

  static Halcyra::Task<void> refresh_previews_async(Glib::RefPtr<ConversationListStore> self,
                                                    std::shared_ptr<Mirel::App::ConversationMonitor> monitor,
                                                    unsigned request);
  static Halcyra::Task<void> do_refresh_previews_async(Glib::RefPtr<ConversationListStore> self,
                                                       std::shared_ptr<Mirel::App::ConversationMonitor> monitor);
  static Halcyra::Task<std::vector<std::shared_ptr<Mirel::Email>>> do_get_previews_async(
      Glib::RefPtr<ConversationListStore> self, std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids);

  Glib::RefPtr<Gio::Settings> settings_;
  Date::ClockFormat clock_format_ = Date::ClockFormat::TWENTY_FOUR_HOURS;
  std::shared_ptr<Mirel::App::ConversationMonitor> monitor_;
  // Each row by its conversation.
  std::unordered_map<ConversationPtr, RowPtr, IdentityHash> row_map_;
  std::shared_ptr<Mirel::Account> account_;
  std::shared_ptr<Mirel::App::EmailStore> email_store_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  bool loading_local_only_ = true;
  std::shared_ptr<Mirel::Nonblocking::Mutex> refresh_mutex_;
  // The refresh waiting for its turn and the monitor it is for: a request for the same monitor joins
  // it, since it has not yet looked at the rows.
  unsigned waiting_request_ = 0;
  const Mirel::App::ConversationMonitor* waiting_monitor_ = nullptr;
  unsigned next_request_ = 1;
  std::shared_ptr<Mirel::SimpleProgressMonitor> preview_monitor_;
  bool is_clearing_ = false;
  Halcyra::Connections monitor_connections_;
  Halcyra::ScopedConnection settings_connection_;
  Halcyra::ScopedConnection date_timer_;
  // Rows whose flags changed since the last announcement: a burst of changes (a bulk mark, a long
  // thread marked read) tells the view of each row once, just before the next frame.
  std::unordered_set<ConversationPtr, IdentityHash> flag_changed_rows_;
  // The rows newest first. A change of a conversation's emails reaches the store as a refresh that
  // sets its row's key and moves the row.
  std::vector<RowPtr> order_;
  // The model over order_; its iterators carry their row, and a clearing of the rows changes the
  // stamp that makes an iterator valid.
  Glib::RefPtr<Gtk::TreeModel> model_;
  int stamp_ = 1;
  Halcyra::ScopedConnection flag_changes_idle_;
  sigc::signal<void()> added_began_;
  sigc::signal<void()> added_finished_;
  sigc::signal<void()> clear_began_;
  sigc::signal<void()> clear_finished_;
};
