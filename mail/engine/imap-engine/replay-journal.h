#pragma once
// The account's record of folder operations whose local effect has been shown but whose server half
// has not been confirmed: marks, removals, moves and copies, by UID under the folder's UIDVALIDITY, and new
// messages (a draft saved while the server was away) with their bytes in a file of their own. It is a
// small key file beside the account's store, rewritten whole (to a temp file, then renamed) at every
// change, so a crash leaves either the old record or the new one. What the record holds when the
// account opens again is replayed on the server once, in order, and dropped once the server has it.
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Mirel::ImapEngine {

class ReplayJournal {
 public:
  enum class Kind { MARK, REMOVE, MOVE, CREATE, COPY };

  struct Entry {
    int64_t id = 0;
    Kind kind = Kind::MARK;
    // The folder's names from the root down.
    std::vector<std::string> folder;
    int64_t uid_validity = 0;
    std::vector<int64_t> uids;
    // The engine's flag names (MARK; CREATE: the new message's flags).
    std::vector<std::string> flags_to_add;
    std::vector<std::string> flags_to_remove;
    // MOVE and COPY: where to. MOVE: the UIDs already copied there whose expunge at the source is left
    // to do. COPY: `uids` are those still to copy.
    std::vector<std::string> destination;
    std::vector<int64_t> copied;
    // CREATE: the file under the messages folder holding the message, and its date received (Unix
    // time; 0 for none).
    std::string message;
    int64_t date_received = 0;
    // CREATE: set (the folder's UIDNEXT then, under `uid_validity`) before an append goes out. After a
    // crash the append may have reached the server: a message from that UID on with the same
    // Message-ID and size is taken for it (the same size alone for a message without a Message-ID).
    int64_t attempted_from = 0;
  };

  // Reads `path` when it exists. A record that cannot be read is set aside as "<path>.broken" (with a
  // warning) and the journal starts empty: the store itself is never touched by it.
  static std::shared_ptr<ReplayJournal> open(std::string path);
  explicit ReplayJournal(std::string path);

  // Adds `entry` under a new id, written to disk before this returns; the id.
  int64_t add(Entry entry);
  // Where CREATE entries keep their messages ("<path>.messages"), and the file of one.
  std::string get_messages_dir() const { return path_ + ".messages"; }
  std::string get_message_path(const Entry& entry) const { return get_messages_dir() + "/" + entry.message; }
  // Replaces the entry with `entry.id`, when there is one.
  void update(const Entry& entry);
  // Drops the entry (and a CREATE's message file).
  void remove(int64_t id);
  // The operation that owns the entry is gone without the server having it: the entry is left to the
  // next replay, in this run or the next.
  void release(int64_t id);
  bool contains(int64_t id) const;
  const Entry* find(int64_t id) const;
  // In the order they were added.
  const std::vector<Entry>& get_entries() const { return entries_; }
  // The entries that were already there when the journal was opened and are left now: the ones no
  // operation of this run owns.
  std::vector<Entry> get_inherited() const;
  // The UIDs of the folder (under `uid_validity`) that entries of any owner will remove from it: a
  // removal's, and a move's still at the source. Their remove markers stand until the entry is settled.
  std::set<int64_t> get_removal_uids(const std::vector<std::string>& folder, int64_t uid_validity) const;
  const std::string& get_path() const { return path_; }
  // An entry was added or removed.
  sigc::signal<void()>& signal_changed() { return changed_; }

  static const char* to_string(Kind kind);

 private:
  void load();
  void save() const;
  void remove_unlisted_messages() const;
  static bool is_message_name(const std::string& name);

  std::string path_;
  std::vector<Entry> entries_;
  std::set<int64_t> inherited_;
  int64_t next_id_ = 1;
  sigc::signal<void()> changed_;
};

}  // namespace Mirel::ImapEngine
