#pragma once
// A named container of library photos and videos. Tags form a hierarchy through their names alone: a
// flat name ('Animals') or a path ('/Animals/Dogs'); a top-level tag is flat while it has no
// descendants and a path while it has some. A medium on a tag is also on every ancestor of it. The
// tag's member set says which media carry it; its row's set of source ids follows it and is written on
// every change. The view collection a page mirrors is made from the set on first need and then kept
// in step with it: a large library loads hundreds of thousands of memberships that no page shows. Every tag lives in the one global collection, Tag::global().
//
// Main loop only. A database failure of the tag table is fatal (the database-error path).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/connections.h"
#include "photos/core/source-interfaces.h"
#include "photos/core/source-proxy.h"
#include "photos/core/view-collection.h"
#include "photos/db/tag-table.h"
#include "photos/media/media-source.h"

class TagSourceCollection;

class Tag : public DataSource, public ContainerSource, public Proxyable, public Indexable {
 public:
  class TagSnapshot;
  class TagProxy;
  using TagList = std::vector<std::shared_ptr<Tag>>;
  // (tag, medium) pairs in the order they were detached.
  using DetachedMedia = std::vector<std::pair<std::shared_ptr<Tag>, std::shared_ptr<MediaSource>>>;
  // Called with (current, total) once per row while loading.
  using LoadProgress = std::function<void(uint64_t current, uint64_t total)>;

  // Builds the tag from its row (the name prepared in memory) and gathers its media from the registry.
  static std::shared_ptr<Tag> create(TagRow row, int64_t object_id = -1);
  ~Tag() override;

  // Loads and repairs every tag row into a new global collection. The registry's photo and video
  // collections must be registered and loaded first.
  static void init(const LoadProgress& progress = nullptr);
  static void terminate() {}
  // Null before init.
  static const std::shared_ptr<TagSourceCollection>& global();
  // Test-only: forgets the global collection.
  static void internal_reset();

  // Valid UTF-8, NFC, stripped, line breaks as blanks, at most 1024 bytes; none when unusable, which
  // includes a name of separators only ("/", "//"): such a name has no components to show or file.
  static std::optional<std::string> prep_tag_name(const std::optional<std::string>& name);
  static std::vector<std::string> prep_tag_names(const std::vector<std::string>& names);
  static unsigned hash_name_string(const std::string& name);
  static bool equal_name_strings(const std::string& a, const std::string& b) { return a == b; }
  // By the collation keys of the whole names, ties by bytes.
  static int compare_names(const Tag& a, const Tag& b);
  const std::string& get_name_collation_key() const;

  // DataObject and DataSource.
  std::string get_name() const override { return row_->name; }
  std::string to_string() const override;
  std::string get_typename() const override { return "tag"; }
  int64_t get_instance_id() const override { return row_->tag_id.id; }
  std::shared_ptr<SourceSnapshot> save_snapshot() override;
  bool equals(const DataSource& other) const override;
  void destroy() override;

  const std::string& get_path() const { return row_->name; }
  std::string get_user_visible_name() const;
  std::string get_searchable_name() const;
  TagID get_tag_id() const { return row_->tag_id; }
  bool is_flat() const { return row_->name.rfind('/', 0) != 0; }

  // The tag of that (prepared) name, relinked from the holding tank or made when absent; parents are
  // not made. Null, with a warning, for a name that preparation refuses.
  static std::shared_ptr<Tag> for_path(const std::string& name);
  static std::shared_ptr<Tag> create_new_root();
  // Moves this tag to path form first when it is flat.
  std::shared_ptr<Tag> create_new_child();
  // A destroyed tag rebuilt from its saved row under a new row id (undo).
  static std::shared_ptr<Tag> reconstitute(int64_t object_id, const TagRow& row);
  // "untitled", "untitled 1", ... after the prefix: the first name no tag has.
  static std::string get_next_untitled_tag_name(const std::string& prefix = "");

  // Null for a flat tag, a top-level path and a path whose parent names no tag.
  std::shared_ptr<Tag> get_hierarchical_parent() const;
  // All descendants, in descending byte order of their paths.
  TagList get_hierarchical_children() const;
  void promote();
  // The tag must have no parent.
  void flatten();
  // True when the tag carries the name afterwards; false for an unusable or taken name. The name is
  // one component (callers drop every "/" of user input).
  bool rename(const std::string& name);
  // Renames without the checks of rename: a flat name, or a path no tag has.
  void set_raw_flat_name(const std::string& name);
  void set_raw_path(const std::string& path, bool quiet);

  // Onto the tag and every ancestor.
  void attach(const std::shared_ptr<MediaSource>& source);
  void attach_many(const MediaSourceList& sources);
  // Off the tag and every descendant: the tags it left, descendants first; none when the tag did not
  // carry it.
  std::optional<TagList> detach(const MediaSource& source);
  std::optional<DetachedMedia> detach_many(const MediaSourceList& sources);
  bool contains(const MediaSource& source) const { return member_index_.count(&source) > 0; }
  int get_sources_count() const { return static_cast<int>(member_index_.size()); }
  MediaSourceList get_sources() const;
  // 0 without it, else 1 plus the descendants that carry it.
  int get_attachment_count(const MediaSource& source) const;
  void mirror_sources(ViewCollection& view, ViewCollection::CopyView copy_view);

  // Container, proxy and search.
  bool has_links() const override;
  SourceBacklink get_backlink() const override { return SourceBacklink::from_source(*this); }
  void break_link(DataSource& source) override;
  void break_link_many(const DataSourceList& sources) override;
  void establish_link(DataSource& source) override;
  void establish_link_many(const DataSourceList& sources) override;
  std::shared_ptr<SourceProxy> get_proxy() override;
  std::optional<std::string> get_indexable_keywords() const override { return indexable_keywords_; }

  // The given tags without the direct parents met before their children.
  static TagList get_terminal_tags(const TagList& tags);
  // The distinct visible names of the terminal tags in byte order between start and end.
  static std::string make_tag_string(const TagList& tags, const std::optional<std::string>& start,
                                     const std::string& separator, const std::optional<std::string>& end,
                                     bool escape);

  const std::shared_ptr<TagRow>& internal_get_row() const { return row_; }

 private:
  Tag(std::shared_ptr<TagRow> row, int64_t object_id);
  static void global_tags_for_init(const std::shared_ptr<TagSourceCollection>& tags);
  std::shared_ptr<Tag> self() { return std::static_pointer_cast<Tag>(shared_from_this()); }
  // Adds the media not on the tag yet, in their order; the ones added.
  DataSourceList add_members(const MediaSourceList& media);
  DataSourceList add_members(MediaSourceList&& media);
  template <class List>
  DataSourceList add_members_from(List&& media);
  // Removes the media on the tag; the ones removed.
  DataSourceList remove_members(const MediaSourceList& media);
  // The row's set follows the change, which is written and announced.
  void on_members_altered(const DataSourceList& added, const DataSourceList& removed);
  const std::shared_ptr<ViewCollection>& get_media_views();
  void on_sources_destroyed(const DataSourceList& sources);
  void update_indexable_keywords();
  void rename_row(const std::string& name);
  void notify_renamed();

  std::shared_ptr<TagRow> row_;
  // The members in the order they came, with holes where members left (dropped once they are half).
  std::vector<std::shared_ptr<MediaSource>> members_;
  std::unordered_map<const MediaSource*, size_t> member_index_;
  // Null until a page mirrors the tag.
  std::shared_ptr<ViewCollection> media_views_;
  mutable std::optional<std::string> collation_key_;
  bool unlinking_ = false;
  bool relinking_ = false;
  std::optional<std::string> indexable_keywords_;
  Halcyra::Connections connections_;
};

// A tag as it was, for undo: its row object (shared with the tag) and its media. Broken when one of
// the media is destroyed.
class Tag::TagSnapshot : public SourceSnapshot {
 public:
  explicit TagSnapshot(Tag& tag);
  const std::shared_ptr<TagRow>& get_row() const { return row_; }
  void notify_broken() override;

 private:
  void on_media_destroyed(const std::shared_ptr<DataSource>& source);

  std::shared_ptr<TagRow> row_;
  std::vector<const DataSource*> media_;
  Halcyra::Connections connections_;
};

class Tag::TagProxy : public SourceProxy {
 public:
  explicit TagProxy(Tag& tag) : SourceProxy(tag) {}

 protected:
  std::shared_ptr<DataSource> reconstitute(int64_t object_id,
                                           const std::shared_ptr<SourceSnapshot>& snapshot) override;
};
