#pragma once
// The system's users and groups, as the permissions page offers them.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Eel {

// Every user name of the system, sorted, without repeats.
std::vector<std::string> get_user_names();
// Every group name of the system, sorted, without repeats.
std::vector<std::string> get_all_group_names();
// The groups `user` belongs to (its primary group included), sorted.
std::vector<std::string> get_group_names_for_user(uid_t user);

std::optional<uid_t> get_user_id_from_user_name(const std::string& name);
std::optional<gid_t> get_group_id_from_group_name(const std::string& name);
// The name of a user or group, or none when it has none.
std::optional<std::string> get_user_name_from_id(uid_t uid);
std::optional<std::string> get_group_name_from_id(gid_t gid);
// A number written as decimal digits only ("1000"); none for anything else, signs, blanks and
// values beyond an id's range included.
std::optional<unsigned> get_id_from_digit_string(const std::string& text);

}  // namespace Eel
