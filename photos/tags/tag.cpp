/*
 * Implements tags and keeps three records of a tag's media in step: the member list in memory, the
 * id set in its row and database table, and the global collection's media table. Attaching and
 * detaching change the member list first, then hand the real differences to on_members_altered,
 * which writes the set and notifies the collection. Attaching also reaches up to the ancestors and
 * detaching down to the descendants, so a medium on "/Trips/Rome" is on "/Trips" too. Renames go
 * through the row, then a notification that lets the collection file the tag under its new name.
 */
#include "photos/tags/tag.h"

#include <glib.h>

#include <algorithm>
#include <cinttypes>
#include <set>
#include <type_traits>
#include <unordered_set>

#include "common/log.h"
#include "common/printf.h"
#include "photos/core/detail/check.h"
#include "photos/core/detail/reserve.h"
#include "photos/core/thumbnail-view.h"
#include "photos/db/database-error.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/transaction-controller.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/util/input-text.h"
#include "photos/util/string-utilities.h"

namespace {

// A local static is built on first use, so it does not depend on the order in which other globals
// are set up.
std::shared_ptr<TagSourceCollection>& global_tags() {
  static std::shared_ptr<TagSourceCollection> global;
  return global;
}

std::shared_ptr<MediaSourceCollection> media_collection(const char* type_name) {
  auto registry = MediaCollectionRegistry::get_instance();
  return registry ? registry->get_collection(type_name) : nullptr;
}

// Sources that are not media are dropped, so the result can be shorter than the input.
MediaSourceList as_media(const DataSourceList& sources) {
  MediaSourceList media;
  for (const auto& source : sources)
    if (auto item = std::dynamic_pointer_cast<MediaSource>(source)) media.push_back(item);
  return media;
}

// A failed write of the tag table ends the program through the database-error path.
template <class F>
auto guarded(F&& write) {
  // Only Glib::Error is handled here; any other exception passes through to the caller.
  try {
    return write();
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    HLOG_FATAL("Unable to access the photo library: %s", error.what().c_str());
  }
}

}  // namespace

// Names.

std::optional<std::string> Tag::prep_tag_name(const std::optional<std::string>& name) {
  auto prepared = prepare_input_text(name, PrepareInputTextOptions::DEFAULT, 1024);
  // A text without a single path component names nothing and is refused like an unusable one.
  if (prepared && HierarchicalTagUtilities::enumerate_path_components(*prepared).empty()) return std::nullopt;
  return prepared;
}

std::vector<std::string> Tag::prep_tag_names(const std::vector<std::string>& names) {
  std::vector<std::string> prepared;
  // Refused names are left out, so positions in the result need not match those in the input.
  for (const auto& name : names)
    if (auto p = prep_tag_name(name)) prepared.push_back(*p);
  return prepared;
}

unsigned Tag::hash_name_string(const std::string& name) {
  // Hashing the collation key gives names that collate alike the same hash. The key depends on the
  // current locale, and so does the hash.
  gchar* key = g_utf8_collate_key(name.c_str(), -1);
  unsigned hash = g_str_hash(key);
  g_free(key);
  return hash;
}

// Computed on first use and kept until rename_row resets it; changing the row's name in another
// way would leave a stale key behind.
const std::string& Tag::get_name_collation_key() const {
  if (!collation_key_) {
    gchar* key = g_utf8_collate_key(row_->name.c_str(), -1);
    collation_key_ = key;
    g_free(key);
  }
  return *collation_key_;
}

int Tag::compare_names(const Tag& a, const Tag& b) {
  int result = a.get_name_collation_key().compare(b.get_name_collation_key());
  // Different names can share a collation key. Comparing the raw names then keeps the order
  // definite, so 0 means the names are identical.
  if (result == 0) result = a.row_->name.compare(b.row_->name);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

std::string Tag::get_user_visible_name() const { return HierarchicalTagUtilities::get_basename(row_->name); }

std::string Tag::get_searchable_name() const {
  gchar* lower = g_utf8_strdown(get_user_visible_name().c_str(), -1);
  // Decomposing splits an accented letter into the letter and its mark, so the mark can be
  // dropped: "Café" becomes "cafe". Normalizing returns null for invalid UTF-8, and the lowercase
  // text is used instead.
  gchar* decomposed = g_utf8_normalize(lower, -1, G_NORMALIZE_NFD);
  std::string result = string_remove_diacritics(decomposed ? decomposed : lower);
  g_free(decomposed);
  g_free(lower);
  return result;
}

// Built from the last path component alone, so it must run again when that changes but not when an
// ancestor is renamed.
void Tag::update_indexable_keywords() {
  indexable_keywords_ = Indexable::prepare_indexable_string(get_searchable_name());
}

// Construction.

Tag::Tag(std::shared_ptr<TagRow> row, int64_t object_id) : DataSource(object_id), row_(std::move(row)) {}

std::shared_ptr<Tag> Tag::create(TagRow row, int64_t object_id) {
  auto shared_row = std::make_shared<TagRow>(std::move(row));
  // A name that cannot be prepared is kept as the row has it; the tag is made all the same.
  if (auto prepared = prep_tag_name(shared_row->name)) shared_row->name = *prepared;
  auto tag = std::shared_ptr<Tag>(new Tag(shared_row, object_id));

  MediaSourceList found;
  auto registry = MediaCollectionRegistry::get_instance();
  if (shared_row->source_id_list) {
    // Ids of media that are gone stay in the set and are written back with it. The set lists them by
    // kind and row id, the order the media were loaded and laid out in memory: a tag of many thousand
    // photos then walks the collections and the members' tables forward instead of at random.
    // The standard forms go straight to their collection by row id: no text is made and parsed
    // per id, and the registry is asked once per kind.
    found.reserve(shared_row->source_id_list->size());
    // One buffer serves all ids that must be looked up as text.
    std::string source_id;
    auto fetch_text = [&](std::string_view id) {
      source_id.assign(id);
      if (auto media = registry ? registry->fetch_media(source_id) : nullptr) found.push_back(std::move(media));
    };
    auto photos = registry ? registry->get_collection("thumb") : nullptr;
    auto videos = registry ? registry->get_collection("video") : nullptr;
    if (photos && videos) {
      auto fetch = [&found](const MediaSourceCollection& collection, int64_t id) {
        if (auto media = collection.fetch_by_numeric_id(id)) found.push_back(std::move(media));
      };
      shared_row->source_id_list->for_each_row_id([&](int64_t id) { fetch(*photos, id); },
                                                  [&](int64_t id) { fetch(*videos, id); }, fetch_text);
    } else {
      // The registry reports a missing kind by the text of each id.
      shared_row->source_id_list->for_each(fetch_text);
    }
  } else {
    // An absent set becomes an empty one, because on_members_altered uses it without a check.
    shared_row->source_id_list.emplace();
  }
  // The set is the row's own: nothing to write back.
  DataSourceList sources = tag->add_members(std::move(found));
  if (!sources.empty() && global()) {
    global()->notify_container_contents_added(*tag, sources, false);
    global()->notify_container_contents_altered(*tag, &sources, false, nullptr, false);
  }

  // The handlers hold a plain pointer, so the connections do not keep the tag alive; the
  // destructor has to cut them.
  Tag* raw = tag.get();
  for (const char* type_name : {"thumb", "video"}) {
    if (auto collection = media_collection(type_name))
      tag->connections_ +=
          collection->signal_items_destroyed().connect(sigc::mem_fun(*raw, &Tag::on_sources_destroyed));
  }
  tag->update_indexable_keywords();
  return tag;
}

Tag::~Tag() {
  // Cut first, so that no destroyed-media signal reaches a tag that is being taken apart.
  connections_.clear();
  if (media_views_) media_views_->halt_all_monitoring();
}

const std::shared_ptr<TagSourceCollection>& Tag::global() { return global_tags(); }

void Tag::global_tags_for_init(const std::shared_ptr<TagSourceCollection>& tags) {
  // The old collection is detached while it is still the global one, and replaced afterwards.
  if (auto old = global_tags()) old->detach_all_collections();
  global_tags() = tags;
}

void Tag::internal_reset() {
  if (auto tags = global_tags()) {
    // The global slot is emptied before detaching, so code that runs during the detach finds no
    // global collection. The local pointer keeps the object alive until then.
    global_tags().reset();
    tags->detach_all_collections();
  }
}

std::string Tag::to_string() const {
  return Halcyra::format("Tag %s (%d sources)", row_->name.c_str(), get_sources_count());
}

bool Tag::equals(const DataSource& other) const {
  // Two separate Tag objects must never stand for the same row; meeting such a pair fails the
  // assertion.
  if (this != &other) {
    if (auto* tag = dynamic_cast<const Tag*>(&other))
      CORE_ASSERT_MSG(row_->tag_id.id != tag->row_->tag_id.id, "assertion failed: (row.tag_id.id != tag.row.tag_id.id)");
  }
  return DataSource::equals(other);
}

// Members, and the view of them a page mirrors.

DataSourceList Tag::add_members(const MediaSourceList& media) { return add_members_from(media); }

DataSourceList Tag::add_members(MediaSourceList&& media) { return add_members_from(std::move(media)); }

// Returns just the media that were added: nulls, present members and repeats within the list are
// skipped. With A already a member, adding A, B, null, B returns B alone.
template <class List>
DataSourceList Tag::add_members_from(List&& media) {
  DataSourceList added;
  added.reserve(media.size());
  // Grown by doubling: an exact reserve per call would copy the whole list for every single attach.
  PhotosCoreDetail::reserve_more(member_index_, media.size());
  // With 100 members in a capacity of 100, one more reserves 200 places, not 101.
  if (const size_t needed = members_.size() + media.size(); needed > members_.capacity())
    members_.reserve(std::max(needed, 2 * members_.capacity()));
  for (auto& source : media) {
    // One step both rejects a duplicate and records the position: with five slots in use the new
    // member is filed under 5, the slot that the push_back below fills.
    if (!source || !member_index_.emplace(source.get(), members_.size()).second) continue;
    // The copy is made before the source may be moved away below.
    added.push_back(source);
    // A list handed over gives its references up: one count per member fewer while a tag loads.
    if constexpr (std::is_rvalue_reference_v<List&&>) members_.push_back(std::move(source));
    else members_.push_back(source);
  }
  // Views are kept up only once get_media_views has built them; until then there is nothing to
  // update.
  if (media_views_ && !added.empty()) {
    DataObjectList views;
    views.reserve(added.size());
    for (const auto& source : added) views.push_back(ThumbnailView::create(source));
    media_views_->add_many(views);
  }
  return added;
}

// Returns the media that were really members. A slot is emptied, not erased, so the positions
// stored for the other members stay right and no removal shifts the list. Code that walks members_
// must therefore skip nulls.
DataSourceList Tag::remove_members(const MediaSourceList& media) {
  DataSourceList removed;
  for (const auto& source : media) {
    auto found = source ? member_index_.find(source.get()) : member_index_.end();
    if (found == member_index_.end()) continue;
    // The returned list takes its reference before the slot gives up its own, so the medium
    // outlives the removal.
    removed.push_back(members_[found->second]);
    members_[found->second].reset();
    member_index_.erase(found);
  }
  if (removed.empty()) return removed;
  // Compacts once fewer than half of the slots are in use: of 100 slots, 50 live members leave the
  // list alone and 49 trigger it. The order is kept, but the positions move and all have to be
  // recorded again.
  if (member_index_.size() * 2 < members_.size()) {
    std::erase(members_, nullptr);
    for (size_t i = 0; i < members_.size(); ++i) member_index_[members_[i].get()] = i;
  }
  if (media_views_) {
    // The views are marked first and removed in one go.
    auto marker = media_views_->start_marking();
    for (const auto& source : removed)
      if (auto view = media_views_->get_view_for_source(*source)) marker->mark(view);
    if (marker->get_count() > 0) media_views_->remove_marked(*marker);
  }
  return removed;
}

const std::shared_ptr<ViewCollection>& Tag::get_media_views() {
  // Built on first request from the current members; from then on add_members and remove_members
  // keep it in step.
  if (!media_views_) {
    media_views_ =
        ViewCollection::create(Halcyra::format("ViewCollection for tag %" PRId64, row_->tag_id.id));
    DataObjectList views;
    views.reserve(member_index_.size());
    for (const auto& source : members_)
      if (source) views.push_back(ThumbnailView::create(source));
    media_views_->add_many(views);
  }
  return media_views_;
}

// Expects exactly what add_members and remove_members returned, with the member list already
// changed. Nothing is written or announced when both lists are empty. The table is written before
// the collection hears of the change, so its listeners find the new state stored.
void Tag::on_members_altered(const DataSourceList& added_media, const DataSourceList& removed_media) {
  if (added_media.empty() && removed_media.empty()) return;
  // The collection's media table holds references to this tag and drops them while it is told of
  // removals, so one is held here until the end.
  auto keep = self();
  auto ids_of = [](const DataSourceList& media) {
    std::vector<std::string> ids;
    ids.reserve(media.size());
    for (const auto& item : media) ids.push_back(static_cast<MediaSource&>(*item).get_source_id());
    return ids;
  };
  if (!added_media.empty()) {
    std::vector<std::string> ids = ids_of(added_media);
    row_->source_id_list->insert_many(ids.begin(), ids.end());
  }
  // The id of each removed medium must have been in the set; a smaller count means that members
  // and row have drifted apart.
  if (!removed_media.empty()) CORE_ASSERT(row_->source_id_list->erase_many(ids_of(removed_media)) == removed_media.size());
  guarded([&] {
    TagTable::get_instance()->set_tagged_sources(row_->tag_id, *row_->source_id_list);
    return 0;
  });
  auto tags = global();
  if (!tags) return;
  if (!added_media.empty()) tags->notify_container_contents_added(*this, added_media, relinking_);
  if (!removed_media.empty()) tags->notify_container_contents_removed(*this, removed_media, unlinking_);
  tags->notify_container_contents_altered(*this, added_media.empty() ? nullptr : &added_media, relinking_,
                                          removed_media.empty() ? nullptr : &removed_media, unlinking_);
}

// Signals arrive for all destroyed media of the attached kinds; detach_many passes over those this
// tag does not carry.
void Tag::on_sources_destroyed(const DataSourceList& sources) { detach_many(as_media(sources)); }

// Finding and making tags.

std::shared_ptr<Tag> Tag::for_path(const std::string& name) {
  // Looks for a live tag in either form, then for a held one with this very path, and only then
  // makes one. The result can thus be named differently from the request: "Trips" returns an
  // existing "/Trips". Null means that the name was invalid.
  auto tags = global();
  CORE_ASSERT(tags != nullptr);
  if (auto tag = tags->fetch_by_name(name, true)) return tag;
  if (auto tag = tags->restore_tag_from_holding_tank(name)) return tag;
  if (!prep_tag_name(name)) {
    HLOG_WARNING("Invalid tag name \"%s\": no tag made", name.c_str());
    return nullptr;
  }
  // A path's root must be in path form: stored flat it is no parent of the path, and the next start
  // would drop the path as an orphan.
  if (const auto parents = HierarchicalTagUtilities::enumerate_parent_paths(name); !parents.empty())
    if (auto root = tags->fetch_by_name(parents.front(), true); root && root->is_flat()) root->promote();
  // The row is stored first, because its id is the key under which the collection files the tag.
  TagRow row = guarded([&] { return TagTable::get_instance()->add(name); });
  auto tag = create(std::move(row));
  tags->add(tag);
  return tag;
}

// Tries the plain name, then adds 1, 2 and so on until one is free. The prefix "/Trips/" gives
// "/Trips/untitled", then "/Trips/untitled 1". Needs a global collection.
std::string Tag::get_next_untitled_tag_name(const std::string& prefix) {
  const std::string base = prefix + g_dgettext("halcyra-photos", "untitled");
  std::string candidate = base;
  uint64_t counter = 0;
  while (global()->exists(candidate, false)) candidate = base + " " + std::to_string(++counter);
  return candidate;
}

std::shared_ptr<Tag> Tag::create_new_root() { return for_path(get_next_untitled_tag_name()); }

std::shared_ptr<Tag> Tag::create_new_child() {
  auto keep = self();
  // A flat tag cannot have descendants, so "Trips" first becomes "/Trips"; the child's prefix is
  // then built from the new name.
  if (is_flat()) promote();
  return for_path(get_next_untitled_tag_name(row_->name + "/"));
}

// Hierarchy.

std::shared_ptr<Tag> Tag::get_hierarchical_parent() const {
  // Null for a flat tag, for a top-level path, and when the collection has no tag with the
  // parent's path.
  if (is_flat()) return nullptr;
  std::vector<std::string> components = HierarchicalTagUtilities::enumerate_path_components(row_->name);
  if (components.size() < 2) return nullptr;
  std::string parent;
  for (size_t i = 0; i + 1 < components.size(); ++i) parent += "/" + components[i];
  auto tags = global();
  // The check has to come before for_path, which would create a missing parent.
  if (!tags || !tags->exists(parent, false)) return nullptr;
  return for_path(parent);
}

// Returns descendants at all depths, not just direct children, and scans all tag names to find
// them. A flat tag has none.
Tag::TagList Tag::get_hierarchical_children() const {
  TagList children;
  auto tags = global();
  if (is_flat() || !tags) return children;
  // The closing slash keeps "/Trips" from claiming "/Tripsy/Rome".
  const std::string prefix = row_->name + "/";
  std::vector<std::string> names;
  for (const auto& name : tags->get_all_names())
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  // Descending order puts a path before its own ancestors: "/Trips/Rome/Forum" comes ahead of
  // "/Trips/Rome". The detach methods thereby work from the deepest level up.
  std::sort(names.rbegin(), names.rend());
  for (const auto& name : names)
    if (auto child = tags->fetch_by_name(name, false)) children.push_back(child);
  return children;
}

// Changes the table before the memory and announces nothing. Until notify_renamed runs, the
// collection still files the tag under its old name.
void Tag::rename_row(const std::string& name) {
  guarded([&] {
    TagTable::get_instance()->rename(row_->tag_id, name);
    return 0;
  });
  row_->name = name;
  collation_key_.reset();
}

void Tag::notify_renamed() { notify_altered(Alteration::from_list("metadata:name, indexable:keywords")); }

void Tag::set_raw_flat_name(const std::string& name) {
  auto prepared = prep_tag_name(name);
  CORE_ASSERT(prepared.has_value() && prepared->rfind('/', 0) != 0);
  rename_row(*prepared);
  update_indexable_keywords();
  notify_renamed();
}

// The path must begin with a slash and be free. Only that exact spelling is tested, so "Trips" can
// become "/Trips" although the tag itself holds the flat name. With quiet set, the caller must
// send the notification.
void Tag::set_raw_path(const std::string& path, bool quiet) {
  auto prepared = prep_tag_name(path);
  CORE_ASSERT(prepared.has_value() && prepared->rfind('/', 0) == 0);
  CORE_ASSERT(!global() || !global()->exists(*prepared, false));
  rename_row(*prepared);
  if (quiet) return;
  update_indexable_keywords();
  notify_renamed();
}

void Tag::promote() {
  if (is_flat()) set_raw_path("/" + row_->name, false);
}

// Turns "/Trips" into "Trips". The tag must have no parent, and callers check beforehand that no
// descendants are left, since those would lose their root.
void Tag::flatten() {
  CORE_ASSERT(get_hierarchical_parent() == nullptr);
  set_raw_flat_name(get_user_visible_name());
}

// Takes the new last component, not a whole path. Returns false when the name is invalid or taken
// in either form; the unchanged name succeeds at once.
bool Tag::rename(const std::string& name) {
  if (name == get_user_visible_name()) return true;
  auto prepared = prep_tag_name(name);
  if (!prepared) return false;
  auto tags = global();
  if (is_flat()) {
    if (tags && tags->exists(*prepared, true)) return false;
    set_raw_flat_name(*prepared);
    return true;
  }
  auto parent = get_hierarchical_parent();
  const std::string new_path = (parent ? parent->get_path() : std::string()) + "/" + *prepared;
  if (tags && tags->exists(new_path, true)) return false;
  auto keep = self();
  // Gathered before the path changes, because descendants are found by the current path.
  TagList children = get_hierarchical_children();
  const std::string old_path = row_->name;
  set_raw_path(new_path, true);
  for (const auto& child : children) {
    const std::string& path = child->get_path();
    // Swaps the leading part: when "/Trips/Rome" becomes "/Trips/Roma", "/Trips/Rome/Forum"
    // becomes "/Trips/Roma/Forum".
    child->set_raw_path(new_path + path.substr(path.find(old_path) + old_path.size()), true);
  }
  // Notifications wait until the whole branch has its new paths, so no listener sees it half
  // renamed. The descendants' keywords need no update, as their last components are unchanged.
  update_indexable_keywords();
  notify_renamed();
  for (const auto& child : children) child->notify_renamed();
  return true;
}

// Media.

void Tag::attach(const std::shared_ptr<MediaSource>& source) {
  CORE_RETURN_IF_FAIL(source != nullptr);
  attach_many({source});
}

void Tag::attach_many(const MediaSourceList& sources) {
  // Climbs from this tag to the root. A level that already has the media gets an empty difference,
  // so nothing is written there, but the climb goes on.
  auto keep = self();
  for (std::shared_ptr<Tag> level = keep; level; level = level->get_hierarchical_parent())
    level->on_members_altered(level->add_members(sources), {});
}

std::optional<Tag::TagList> Tag::detach(const MediaSource& source) {
  if (!contains(source)) return std::nullopt;
  auto keep = self();
  // The caller gives a bare reference, so an owning pointer is taken from the member list before
  // the removals begin. The contains check above ensures that the index has an entry.
  const MediaSourceList one{std::static_pointer_cast<MediaSource>(members_[member_index_.at(&source)])};
  TagList detached;
  for (const auto& child : get_hierarchical_children()) {
    if (child->contains(source)) {
      child->on_members_altered({}, child->remove_members(one));
      detached.push_back(child);
    }
  }
  on_members_altered({}, remove_members(one));
  // The result lists the descendants first and this tag last. Ancestors keep the medium.
  detached.push_back(keep);
  return detached;
}

std::optional<Tag::DetachedMedia> Tag::detach_many(const MediaSourceList& sources) {
  auto keep = self();
  DetachedMedia detached;
  TagList children = get_hierarchical_children();
  MediaSourceList own;
  std::unordered_set<const MediaSource*> seen;
  for (const auto& source : sources) {
    // This tag's members are removed after the loop, so contains still holds for a repeated
    // source; the seen set catches it.
    if (!source || !contains(*source) || !seen.insert(source.get()).second) continue;
    for (const auto& child : children) {
      if (child->contains(*source)) {
        child->on_members_altered({}, child->remove_members({source}));
        detached.emplace_back(child, source);
      }
    }
    own.push_back(source);
    detached.emplace_back(keep, source);
  }
  // This tag is written once for the whole batch, while each descendant was written per medium
  // above.
  on_members_altered({}, remove_members(own));
  if (detached.empty()) return std::nullopt;
  return detached;
}

// Returns a separate list in member order without the emptied slots, so it can be passed to
// remove_members while that changes the members.
MediaSourceList Tag::get_sources() const {
  MediaSourceList media;
  media.reserve(member_index_.size());
  for (const auto& source : members_)
    if (source) media.push_back(source);
  return media;
}

int Tag::get_attachment_count(const MediaSource& source) const {
  // Media on a descendant are on this tag too, so a miss here ends the count without a look
  // further down.
  if (!contains(source)) return 0;
  int count = 1;
  for (const auto& child : get_hierarchical_children()) count += child->contains(source) ? 1 : 0;
  return count;
}

void Tag::mirror_sources(ViewCollection& view, ViewCollection::CopyView copy_view) {
  view.mirror(get_media_views(), std::move(copy_view));
}

// Links.

bool Tag::has_links() const {
  auto photos = media_collection("thumb");
  return photos && photos->has_backlink(get_backlink());
}

void Tag::break_link(DataSource& source) {
  auto* media = dynamic_cast<MediaSource*>(&source);
  CORE_RETURN_IF_FAIL(media != nullptr);
  // on_members_altered passes this flag to the collection, which marks the removal as an unlink;
  // it must be set only around the detach.
  unlinking_ = true;
  detach(*media);
  unlinking_ = false;
}

void Tag::break_link_many(const DataSourceList& sources) {
  unlinking_ = true;
  detach_many(as_media(sources));
  unlinking_ = false;
}

void Tag::establish_link(DataSource& source) {
  auto media = std::dynamic_pointer_cast<MediaSource>(source.shared_from_this());
  CORE_RETURN_IF_FAIL(media != nullptr);
  // The counterpart for links being restored: the additions are announced as relinked.
  relinking_ = true;
  attach(media);
  relinking_ = false;
}

void Tag::establish_link_many(const DataSourceList& sources) {
  relinking_ = true;
  attach_many(as_media(sources));
  relinking_ = false;
}

// Life cycle.

void Tag::destroy() {
  // The collection gives up its references to this tag in the steps below, so one is held until
  // the base class has finished.
  auto keep = self();
  if (get_sources_count() > 0) {
    // The row's set stays as it is, so a snapshot sharing the row can put the tagging back.
    DataSourceList media = remove_members(get_sources());
    if (auto tags = global()) {
      tags->notify_container_contents_removed(*this, media, false);
      tags->notify_container_contents_altered(*this, nullptr, false, &media, false);
    }
  }
  guarded([&] {
    TagTable::get_instance()->remove(row_->tag_id);
    return 0;
  });
  DataSource::destroy();
}

std::shared_ptr<Tag> Tag::reconstitute(int64_t object_id, const TagRow& row) {
  TagRow copy = row;
  // The row is stored anew and the tag takes the id this returns, while the object id stays the
  // one passed in. The media are found again through the ids in the row's set. No live tag may
  // hold the path, or adding fails.
  copy.tag_id = guarded([&] { return TagTable::get_instance()->create_from_row(row); });
  auto tag = create(std::move(copy), object_id);
  global()->add(tag);
  HLOG_DEBUG("Reconstituted %s", tag->to_string().c_str());
  return tag;
}

std::shared_ptr<SourceSnapshot> Tag::save_snapshot() { return std::make_shared<TagSnapshot>(*this); }

std::shared_ptr<SourceProxy> Tag::get_proxy() { return std::make_shared<TagProxy>(*this); }

// Shares the tag's row, so later changes to the name or the set show here as well. The media are
// kept as bare addresses, which are compared but not followed and keep nothing alive.
Tag::TagSnapshot::TagSnapshot(Tag& tag) : row_(tag.row_) {
  for (const auto& media : tag.get_sources()) media_.push_back(media.get());
  for (const char* type_name : {"thumb", "video"}) {
    if (auto collection = media_collection(type_name))
      connections_ += collection->signal_item_destroyed().connect(
          sigc::mem_fun(*this, &TagSnapshot::on_media_destroyed));
  }
}

void Tag::TagSnapshot::on_media_destroyed(const std::shared_ptr<DataSource>& source) {
  // A single destroyed member is enough to break the whole snapshot.
  if (std::find(media_.begin(), media_.end(), source.get()) != media_.end()) notify_broken();
}

void Tag::TagSnapshot::notify_broken() {
  // A fresh row replaces the pointer; clearing the shared one would wipe the row the tag itself
  // uses.
  row_ = std::make_shared<TagRow>();
  media_.clear();
  SourceSnapshot::notify_broken();
}

std::shared_ptr<DataSource> Tag::TagProxy::reconstitute(int64_t object_id,
                                                        const std::shared_ptr<SourceSnapshot>& snapshot) {
  auto* tag_snapshot = dynamic_cast<TagSnapshot*>(snapshot.get());
  CORE_ASSERT_MSG(tag_snapshot != nullptr, "assertion failed: (snapshot is TagSnapshot)");
  return Tag::reconstitute(object_id, *tag_snapshot->get_row());
}

// Sets of tags.

Tag::TagList Tag::get_terminal_tags(const TagList& tags) {
  // Whatever the order of the list: a medium's tags come child first.
  std::set<std::string> paths, ancestors;
  // Drops each tag that is an ancestor of another in the list: "/Trips", "/Trips/Rome" and "Beach"
  // leave "/Trips/Rome" and "Beach", in the byte order of their paths.
  for (const auto& tag : tags) {
    paths.insert(tag->get_path());
    if (!tag->is_flat())
      for (const auto& parent : HierarchicalTagUtilities::enumerate_parent_paths(tag->get_path()))
        ancestors.insert(parent);
  }
  for (const auto& ancestor : ancestors) paths.erase(ancestor);
  TagList result;
  for (const auto& path : paths) {
    // The collection's tag for a path is preferred; the list's own serves when the collection has
    // none.
    if (global() && global()->exists(path, false)) {
      if (auto tag = global()->fetch_by_name(path, false)) result.push_back(tag);
      continue;
    }
    for (const auto& tag : tags)
      if (tag->get_path() == path) result.push_back(tag);
  }
  return result;
}

std::string Tag::make_tag_string(const TagList& tags, const std::optional<std::string>& start,
                                 const std::string& separator, const std::optional<std::string>& end, bool escape) {
  // The set sorts the names and merges equal ones: "/Italy/Rome" and "/Trips/Rome" give one
  // "Rome".
  std::set<std::string> names;
  for (const auto& tag : get_terminal_tags(tags)) {
    std::string name = tag->get_user_visible_name();
    names.insert(escape ? guarded_markup_escape_text(name) : name);
  }
  std::string text = start.value_or("");
  for (const auto& name : names) text += name + separator;
  // The loop leaves a separator after the last name: "Beach, Rome, " is cut to "Beach, Rome"
  // before the end text follows.
  if (!separator.empty() && text.size() >= separator.size() &&
      text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
    text.erase(text.size() - separator.size());
  if (end) text += *end;
  return text;
}
