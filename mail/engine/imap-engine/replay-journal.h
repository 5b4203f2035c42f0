#pragma once
// The account's record of folder operations whose local effect has been shown but whose server half
// has not been confirmed: marks, removals and moves, by UID under the folder's UIDVALIDITY. It is a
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
  enum class Kind { MARK, REMOVE, MOVE };

  struct Entry {
    int64_t id = 0;
    Kind kind = Kind::MARK;
    // The folder's names from the root down.
    std::vector<std::string> folder;
    int64_t uid_validity = 0;
    std::vector<int64_t> uids;
    // The engine's flag names (MARK).
    std::vector<std::string> flags_to_add;
    std::vector<std::string> flags_to_remove;
    // MOVE: where to, and the UIDs already copied there whose expunge at the source is left to do.
    std::vector<std::string> destination;
    std::vector<int64_t> copied;
  };

  // Reads `path` when it exists. A record that cannot be read is set aside as "<path>.broken" (with a
  // warning) and the journal starts empty: the store itself is never touched by it.
  static std::shared_ptr<ReplayJournal> open(std::string path);
  explicit ReplayJournal(std::string path);

  // Adds `entry` under a new id, written to disk before this returns; the id.
  int64_t add(Entry entry);
  // Replaces the entry with `entry.id`, when there is one.
  void update(const Entry& entry);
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
  const std::string& get_path() const { return path_; }
  // An entry was added or removed.
  sigc::signal<void()>& signal_changed() { return changed_; }

  static const char* to_string(Kind kind);

 private:
  void load();
  void save() const;

  std::string path_;
  std::vector<Entry> entries_;
  std::set<int64_t> inherited_;
  int64_t next_id_ = 1;
  sigc::signal<void()> changed_;
};

}  // namespace Mirel::ImapEngine
