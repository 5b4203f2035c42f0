/*
 * Keeps unfinished folder operations in memory and mirrors them to a key file, one group per entry
 * with the entry's id as group name. open() loads the file and marks what it finds as inherited;
 * add(), update() and remove() change the list and then rewrite the file through save(). Entries
 * added in this run are not inherited until release() gives them up, and get_inherited() hands out
 * just the inherited ones. The bytes of new messages lie in separate files that are checked on
 * load and deleted along with their entry.
 */
#include "mail/engine/imap-engine/replay-journal.h"

#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/keyfile.h>
#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/log.h"

namespace Mirel::ImapEngine {

namespace {

// Indexed by Kind, so the order must match the enum. The words are also what the file stores:
// load() finds "move" at index 2 and casts that to Kind::MOVE.
constexpr const char* KIND_NAMES[] = {"mark", "remove", "move", "create", "copy"};

// Gives "4,9" for {4, 9} and an empty string for an empty list; parse_numbers() reads both back.
std::string join_numbers(const std::vector<int64_t>& values) {
  std::string text;
  for (auto value : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(value);
  }
  return text;
}

// Only positive numbers are UIDs; anything else makes the record unreadable.
bool parse_numbers(const std::string& text, std::vector<int64_t>& out) {
  out.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
    // The whole piece between commas must be a number: "12x" stops early, "12,,7" has an empty
    // piece, and a value too big for 64 bits sets `ec`. Each of these fails the parse.
    if (ec != std::errc() || ptr != text.data() + end || value <= 0) return false;
    out.push_back(value);
    // Steps over the comma. For "12,7" the starts are 0, 3 and then 5, which is past the end and
    // stops the loop; empty text never enters it and gives an empty list.
    start = end + 1;
  }
  return true;
}

// A missing key reads as an empty list, which matches save() leaving out most lists when they are
// empty.
std::vector<std::string> string_list(Glib::KeyFile& file, const Glib::ustring& group, const char* key) {
  std::vector<std::string> list;
  if (!file.has_key(group, key)) return list;
  for (const auto& item : file.get_string_list(group, key)) list.push_back(item.raw());
  return list;
}

void set_string_list(Glib::KeyFile& file, const Glib::ustring& group, const char* key,
                     const std::vector<std::string>& list) {
  std::vector<Glib::ustring> values(list.begin(), list.end());
  file.set_string_list(group, key, values);
}

}  // namespace

const char* ReplayJournal::to_string(Kind kind) { return KIND_NAMES[int(kind)]; }

ReplayJournal::ReplayJournal(std::string path) : path_(std::move(path)) {}

std::shared_ptr<ReplayJournal> ReplayJournal::open(std::string path) {
  auto journal = std::make_shared<ReplayJournal>(std::move(path));
  journal->load();
  return journal;
}

void ReplayJournal::load() {
  entries_.clear();
  inherited_.clear();
  // No file is the normal state of an empty journal, as save() deletes it when the last entry
  // goes.
  if (!Glib::file_test(path_, Glib::FILE_TEST_EXISTS)) return;
  // Filled on the side and moved into entries_ only after the whole file has parsed, so an error
  // halfway through leaves the journal empty, not half loaded.
  std::vector<Entry> loaded;
  try {
    Glib::KeyFile file;
    file.load_from_file(path_);
    for (const auto& group : file.get_groups()) {
      Entry entry;
      auto raw_id = group.raw();
      // The id is the group name; a name with trailing characters, zero or a negative number makes
      // the whole file count as unreadable.
      auto [ptr, ec] = std::from_chars(raw_id.data(), raw_id.data() + raw_id.size(), entry.id);
      if (ec != std::errc() || ptr != raw_id.data() + raw_id.size() || entry.id <= 0)
        throw Glib::KeyFileError(Glib::KeyFileError::INVALID_VALUE, "bad entry " + raw_id);
      auto kind = file.get_string(group, "kind").raw();
      auto found = std::find(std::begin(KIND_NAMES), std::end(KIND_NAMES), kind);
      if (found == std::end(KIND_NAMES))
        throw Glib::KeyFileError(Glib::KeyFileError::INVALID_VALUE, "bad kind " + kind);
      entry.kind = Kind(found - std::begin(KIND_NAMES));
      entry.folder = string_list(file, group, "folder");
      entry.uid_validity = file.get_int64(group, "uidvalidity");
      if (!parse_numbers(file.get_string(group, "uids").raw(), entry.uids) ||
          !parse_numbers(file.has_key(group, "copied") ? file.get_string(group, "copied").raw() : "",
                         entry.copied))
        throw Glib::KeyFileError(Glib::KeyFileError::INVALID_VALUE, "bad UIDs in " + raw_id);
      entry.flags_to_add = string_list(file, group, "add");
      entry.flags_to_remove = string_list(file, group, "remove");
      entry.destination = string_list(file, group, "destination");
      if (file.has_key(group, "message")) entry.message = file.get_string(group, "message").raw();
      if (file.has_key(group, "date")) entry.date_received = file.get_int64(group, "date");
      if (file.has_key(group, "attempted")) entry.attempted_from = file.get_int64(group, "attempted");
      if (entry.folder.empty() ||
          ((entry.kind == Kind::MOVE || entry.kind == Kind::COPY) && entry.destination.empty()) ||
          (entry.kind == Kind::CREATE && !is_message_name(entry.message)))
        throw Glib::KeyFileError(Glib::KeyFileError::INVALID_VALUE, "incomplete entry " + raw_id);
      if (entry.kind == Kind::CREATE && !Glib::file_test(get_message_path(entry), Glib::FILE_TEST_IS_REGULAR)) {
        // The message file is gone (written to a disk that filled up, or removed by hand): nothing is
        // left to send, the rest of the record still stands.
        HLOG_WARNING("Replay journal %s: the message of entry %s is missing, entry dropped", path_.c_str(),
                     raw_id.c_str());
        continue;
      }
      loaded.push_back(std::move(entry));
    }
  } catch (const Glib::Error& err) {
    HLOG_WARNING("Replay journal %s unreadable, set aside: %s", path_.c_str(), err.what().c_str());
    std::rename(path_.c_str(), (path_ + ".broken").c_str());
    // Leaves before remove_unlisted_messages(): with entries_ empty, that would delete the very
    // message files the set-aside record names.
    return;
  }
  // Ids grow with each add(), so ordering by id restores the order in which the operations were
  // added, whatever order the groups had in the file.
  std::sort(loaded.begin(), loaded.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  entries_ = std::move(loaded);
  for (auto& entry : entries_) {
    inherited_.insert(entry.id);
    // New ids start above the loaded ones: after loading ids 3 and 7, the next entry gets 8.
    next_id_ = std::max(next_id_, entry.id + 1);
  }
  remove_unlisted_messages();
}

// A crash between writing a message and adding its entry leaves the file alone: nothing sends it.
void ReplayJournal::remove_unlisted_messages() const {
  std::set<std::string> listed;
  for (auto& entry : entries_)
    if (entry.kind == Kind::CREATE) listed.insert(entry.message);
  try {
    // Throws when the folder does not exist, as when no message was ever stored; the catch below
    // treats that as nothing to tidy.
    Glib::Dir dir(get_messages_dir());
    for (const auto& name : dir)
      if (is_message_name(name) && !listed.count(name))
        std::remove((get_messages_dir() + "/" + name).c_str());
  } catch (const Glib::FileError&) {
  }
}

bool ReplayJournal::is_message_name(const std::string& name) {
  // A name the journal made: no path separators or dots that could lead elsewhere.
  return !name.empty() && name.size() < 64 &&
         name.find_first_not_of("0123456789abcdef-") == std::string::npos;
}

// Writes the full list each time. A failed write is only logged: the entries stay in memory, and
// the next change tries to write all of them again.
void ReplayJournal::save() const {
  if (entries_.empty()) {
    // ENOENT is fine here, since the file may never have been written.
    if (std::remove(path_.c_str()) != 0 && errno != ENOENT)
      HLOG_WARNING("Unable to remove replay journal %s: %s", path_.c_str(), g_strerror(errno));
    return;
  }
  Glib::KeyFile file;
  for (auto& entry : entries_) {
    auto group = std::to_string(entry.id);
    file.set_string(group, "kind", to_string(entry.kind));
    set_string_list(file, group, "folder", entry.folder);
    file.set_int64(group, "uidvalidity", entry.uid_validity);
    file.set_string(group, "uids", join_numbers(entry.uids));
    // From here on, keys are written just when they differ from the Entry defaults; load() tests
    // has_key() for the same ones and otherwise keeps the default.
    if (!entry.copied.empty()) file.set_string(group, "copied", join_numbers(entry.copied));
    if (!entry.flags_to_add.empty()) set_string_list(file, group, "add", entry.flags_to_add);
    if (!entry.flags_to_remove.empty()) set_string_list(file, group, "remove", entry.flags_to_remove);
    if (!entry.destination.empty()) set_string_list(file, group, "destination", entry.destination);
    if (!entry.message.empty()) file.set_string(group, "message", entry.message);
    if (entry.date_received != 0) file.set_int64(group, "date", entry.date_received);
    if (entry.attempted_from != 0) file.set_int64(group, "attempted", entry.attempted_from);
  }
  try {
    // Written to a temp file and renamed over the old one.
    Glib::file_set_contents(path_, file.to_data());
  } catch (const Glib::Error& err) {
    HLOG_WARNING("Unable to write replay journal %s: %s", path_.c_str(), err.what().c_str());
  }
}

int64_t ReplayJournal::add(Entry entry) {
  entry.id = next_id_++;
  entries_.push_back(std::move(entry));
  save();
  // Read before the signal goes out, because a handler could add or remove entries and `back()`
  // would then be another one. `entry` itself has been moved from.
  const int64_t id = entries_.back().id;
  changed_.emit();
  return id;
}

// Matches by id and ignores an id that is gone. It does not emit changed_, which reports only
// additions and removals.
void ReplayJournal::update(const Entry& entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == entry.id; });
  if (it == entries_.end()) return;
  *it = entry;
  save();
}

void ReplayJournal::remove(int64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return;
  // Copied out first, as erasing the entry destroys the name the path is built from.
  const std::string message = it->kind == Kind::CREATE ? get_message_path(*it) : std::string();
  entries_.erase(it);
  inherited_.erase(id);
  save();
  // After the record: a crash in between leaves a file nothing names, which the next open removes.
  if (!message.empty()) std::remove(message.c_str());
  changed_.emit();
}

// Only the in-memory set changes. The file needs no mark, because load() makes every entry it
// keeps inherited anyway. An id already removed is ignored.
void ReplayJournal::release(int64_t id) {
  if (contains(id)) inherited_.insert(id);
}

bool ReplayJournal::contains(int64_t id) const { return find(id) != nullptr; }

// The pointer leads into entries_, so it must not be kept across add() or remove(), which can
// shift or reallocate the vector.
const ReplayJournal::Entry* ReplayJournal::find(int64_t id) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

// UIDs mean something only under their own UIDVALIDITY, so both that and the full folder path must
// match. The set folds a UID named by several entries into one.
std::set<int64_t> ReplayJournal::get_removal_uids(const std::vector<std::string>& folder,
                                                  int64_t uid_validity) const {
  std::set<int64_t> uids;
  for (auto& entry : entries_) {
    if (entry.kind == Kind::MARK || entry.uid_validity != uid_validity || entry.folder != folder) continue;
    uids.insert(entry.uids.begin(), entry.uids.end());
    uids.insert(entry.copied.begin(), entry.copied.end());
  }
  return uids;
}

// Returns copies, so a caller can walk the result while removing or updating the same entries in
// the journal.
std::vector<ReplayJournal::Entry> ReplayJournal::get_inherited() const {
  std::vector<Entry> inherited;
  for (auto& entry : entries_)
    if (inherited_.count(entry.id)) inherited.push_back(entry);
  return inherited;
}

}  // namespace Mirel::ImapEngine
