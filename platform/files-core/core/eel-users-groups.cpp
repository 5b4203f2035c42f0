/*
 * Answers questions about users and groups from the C library's account database. Name lists come
 * from the get*ent walks, which run under one mutex. Single lookups go through lookup(), which
 * uses the reentrant calls with a buffer of the caller's and takes no lock. They return none both
 * for an unknown entry and for a failed query.
 */
#include "platform/files-core/core/eel-users-groups.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

namespace Eel {
namespace {

// The *ent walks share one cursor per process.
std::mutex& ent_mutex() {
  static std::mutex m;
  return m;
}

void sort_unique(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Every name of the user or group database, sorted.
template <class Rec>
std::vector<std::string> walk_names(void (*begin)(), Rec* (*next)(), void (*end)(), char* Rec::*name) {
  std::vector<std::string> names;
  // Held from begin() to end(), so that no other walk from here moves the cursor. Names are copied
  // at once because the next record may overwrite the last.
  std::lock_guard lock(ent_mutex());
  begin();
  while (Rec* rec = next()) names.emplace_back(rec->*name);
  end();
  sort_unique(names);
  return names;
}

// getpw*_r and getgr*_r want a buffer of a size only a retry finds.
template <class Rec, class Key>
bool lookup(Rec& rec, std::vector<char>& buf, int (*fn)(Key, Rec*, char*, size_t, Rec**), Key key) {
  // The strings in rec point into buf, so the caller must keep buf alive and unchanged while it
  // reads rec.
  buf.resize(1024);
  for (;;) {
    Rec* result = nullptr;
    int rc = fn(key, &rec, buf.data(), buf.size(), &result);
    // Doubles from 1024 bytes up to 1 MiB; an entry that does not fit even then counts as not
    // found.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    return rc == 0 && result;
  }
}

}  // namespace

std::vector<std::string> get_user_names() { return walk_names(setpwent, getpwent, endpwent, &passwd::pw_name); }

std::vector<std::string> get_all_group_names() { return walk_names(setgrent, getgrent, endgrent, &group::gr_name); }

std::vector<std::string> get_group_names_for_user(uid_t user) {
  std::vector<std::string> names;
  passwd pw;
  std::vector<char> buf;
  if (!lookup(pw, buf, getpwuid_r, user)) return names;
  // A first guess. For a user in 40 groups getgrouplist fails, sets count to 40, and the second
  // call fits.
  int count = 32;
  std::vector<gid_t> gids(count);
  while (getgrouplist(pw.pw_name, pw.pw_gid, gids.data(), &count) < 0) gids.resize(count);
  gids.resize(count);
  // Ids without a group name are left out.
  for (gid_t gid : gids)
    if (auto name = get_group_name_from_id(gid)) names.push_back(*name);
  sort_unique(names);
  return names;
}

std::optional<uid_t> get_user_id_from_user_name(const std::string& name) {
  passwd pw;
  std::vector<char> buf;
  return !name.empty() && lookup(pw, buf, getpwnam_r, name.c_str()) ? std::optional<uid_t>(pw.pw_uid) : std::nullopt;
}

std::optional<gid_t> get_group_id_from_group_name(const std::string& name) {
  group gr;
  std::vector<char> buf;
  return !name.empty() && lookup(gr, buf, getgrnam_r, name.c_str()) ? std::optional<gid_t>(gr.gr_gid) : std::nullopt;
}

std::optional<std::string> get_user_name_from_id(uid_t uid) {
  passwd pw;
  std::vector<char> buf;
  return lookup(pw, buf, getpwuid_r, uid) ? std::optional<std::string>(pw.pw_name) : std::nullopt;
}

std::optional<std::string> get_group_name_from_id(gid_t gid) {
  group gr;
  std::vector<char> buf;
  return lookup(gr, buf, getgrgid_r, gid) ? std::optional<std::string>(gr.gr_name) : std::nullopt;
}

std::optional<unsigned> get_id_from_digit_string(const std::string& text) {
  // Ten digits cannot overflow the 64-bit value. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // (uid_t) -1 means "no change" to chown(), so it is no id either.
  if (value >= UINT_MAX) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace Eel
