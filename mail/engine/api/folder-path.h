#pragma once
// A mailbox named as a chain of names under a root. Paths are values: compared, hashed and sorted as
// map keys all over the engine, and never changed once made; a child shares its ancestors.
//
// Paths are always owned by std::shared_ptr (children are made from a shared path). Use
// Halcyra::ValueHash / ValueEqual / ValueLess to key containers by value.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/common/base-object.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {

class FolderRoot;

class FolderPath : public BaseObject, public std::enable_shared_from_this<FolderPath> {
 public:
  FolderPath(const FolderPath&) = delete;
  FolderPath& operator=(const FolderPath&) = delete;
  virtual ~FolderPath() = default;

  // UNKNOWN takes the root's default case sensitivity.
  std::shared_ptr<FolderPath> get_child(const std::string& basename,
                                        Trillian case_sensitive = Trillian::UNKNOWN) const;

  const std::string& get_basename() const { return basename_; }
  bool get_case_sensitive() const { return case_sensitive_; }
  bool is_root() const { return ancestors_.empty(); }
  // None for a root.
  std::shared_ptr<FolderPath> get_parent() const;
  std::shared_ptr<FolderRoot> get_root() const;
  // Ancestors plus one.
  int get_path_length() const { return int(ancestors_.size()) + 1; }
  // The element at `index` from the root; none past this path or for a negative index.
  std::shared_ptr<FolderPath> get_folder_at(int index) const;
  // The basenames from the root down.
  std::vector<std::string> as_list() const;
  bool has_same_parent(const FolderPath& other) const;
  bool has_default_separator() const;

  // The names joined by `separator`, or by the root's default one when none is given; none when
  // neither is known, except for a root, whose full path is its basename.
  std::optional<std::string> get_fullpath(const std::optional<std::string>& separator = std::nullopt) const;
  // The full path with the default separator, or "/" when the root has none.
  std::string to_string() const;

  // Path order: by collation element by element (case-folded unless an element is case-sensitive),
  // then shorter first, so a parent sorts just before its children.
  int compare_to(const FolderPath& other) const;
  // Always case-folded, after Unicode normalisation: for presenting names as users read them.
  static int compare_normalized_ci(const FolderPath& a, const FolderPath& b);

  // Element by element: byte-equal where either element is case-sensitive, else equal once
  // lower-cased.
  bool operator==(const FolderPath& other) const;
  bool operator<(const FolderPath& other) const { return compare_to(other) < 0; }
  uint32_t hash() const;

 protected:
  // For roots only (FolderRoot).
  FolderPath(std::string basename, bool case_sensitive);

 private:
  FolderPath(std::vector<std::shared_ptr<FolderPath>> ancestors, std::string basename, bool case_sensitive);

  // Element `i` from the root, this path for the last.
  const FolderPath& element(size_t i) const { return i < ancestors_.size() ? *ancestors_[i] : *this; }

  std::vector<std::shared_ptr<FolderPath>> ancestors_;  // root first, parent last
  std::string basename_;
  bool case_sensitive_;

  mutable std::atomic<uint64_t> hash_{kNoHash};  // computed once
  static constexpr uint64_t kNoHash = uint64_t(1) << 32;
  // The last full path built and the separator it was built with; paths may be read from worker
  // threads (the local store), so the pair is guarded.
  mutable std::mutex cache_lock_;
  mutable std::optional<std::string> fullpath_cache_;
  mutable std::optional<std::string> cache_separator_;
};

}  // namespace Mirel

template <>
struct std::hash<Mirel::FolderPath> {
  size_t operator()(const Mirel::FolderPath& path) const { return path.hash(); }
};
