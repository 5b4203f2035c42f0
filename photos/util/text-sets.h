#pragma once
// Operations on sets of texts (tag names); a missing set (nullptr) counts as empty.
#include <optional>
#include <string>
#include <unordered_set>

bool equal_sets(const std::unordered_set<std::string>* a, const std::unordered_set<std::string>* b);

// The texts in both sets, or none when there are none. Texts found in only one set are added to
// `excluded` when it is given, also when the other set is missing.
std::optional<std::unordered_set<std::string>> intersection_of_sets(const std::unordered_set<std::string>* a, const std::unordered_set<std::string>* b, std::unordered_set<std::string>* excluded);
