// The start-up load of the tag rows, which repairs what earlier versions or crashes left behind: rows
// with unusable names, a top-level tag stored in both forms or twice, tags below a missing or smaller
// parent, and top-level paths without descendants.
#include <algorithm>
#include <map>
#include <set>

#include "common/log.h"
#include "photos/db/database-error.h"
#include "photos/media/search-condition.h"
#include "photos/media/transaction-controller.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"

namespace {

using HierarchicalTagUtilities::enumerate_parent_paths;

// Moves every medium of `from` onto `to` and destroys `from` with its row.
void merge_into(const std::shared_ptr<Tag>& from, const std::shared_ptr<Tag>& to) {
  MediaSourceList media = from->get_sources();
  if (!media.empty()) {
    to->attach_many(media);
    from->detach_many(media);
  }
  from->destroy_orphan(true);
}

bool erase_from(Tag::TagList& list, const std::shared_ptr<Tag>& tag) {
  auto at = std::find(list.begin(), list.end(), tag);
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}

// The smart albums' tag conditions read a medium's tags through this, as the media layer knows no tags.
std::optional<std::vector<std::string>> searchable_tag_names(const MediaSource& source) {
  const auto& tags = Tag::global();
  if (!tags) return std::nullopt;
  auto list = tags->fetch_for_source(source);
  if (!list) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(list->size());
  for (const auto& tag : *list) names.push_back(tag->get_searchable_name());
  return names;
}

}  // namespace

void Tag::init(const LoadProgress& progress) {
  auto tags = TagSourceCollection::create();
  global_tags_for_init(tags);
  SearchCondition::set_tag_names(searchable_tag_names);

  std::vector<TagRow> rows;
  try {
    rows = TagTable::get_instance()->get_all_rows();
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    HLOG_FATAL("Unable to access the photo library: %s", error.what().c_str());
  }

  std::map<std::string, std::shared_ptr<Tag>> by_path;
  TagList unlinked;
  for (size_t i = 0; i < rows.size(); ++i) {
    TagRow& row = rows[i];
    std::optional<std::string> prepared = prep_tag_name(row.name);
    if (!prepared) {
      HLOG_WARNING("Invalid tag name \"%s\": removing from database", row.name.c_str());
      try {
        TagTable::get_instance()->remove(row.tag_id);
      } catch (const Glib::Error& error) {
        HLOG_WARNING("Unable to delete tag \"%s\": %s", row.name.c_str(), error.what().c_str());
      }
      if (progress) progress(i, rows.size());
      continue;
    }
    row.name = *prepared;
    auto tag = create(std::move(row));
    if (progress) progress(i, rows.size());
    auto [at, inserted] = by_path.emplace(tag->get_path(), tag);
    if (!inserted) {
      // Two rows of one name: the later one stays and takes the media of the earlier, whose row goes,
      // so no tagging is lost and no tag is left outside the collection.
      auto earlier = at->second;
      at->second = tag;
      erase_from(unlinked, earlier);
      merge_into(earlier, tag);
    }
    // Held only while no medium of the library carries it: a member must not also wait in the tank.
    if (tag->has_links() && tag->get_sources_count() == 0) {
      tag->rehydrate_backlinks(*tags, std::nullopt);
      unlinked.push_back(tag);
    }
  }

  // A top-level tag stored in both forms keeps its flat form with the media of both.
  std::vector<std::string> obsolete;
  for (const auto& [name, tag] : by_path)
    if (name.rfind('/', 0) == 0 && enumerate_parent_paths(name).empty() && by_path.count(name.substr(1)))
      obsolete.push_back(name);
  for (const auto& name : obsolete) {
    auto tag = by_path[name];
    auto flat = by_path[name.substr(1)];
    by_path.erase(name);
    erase_from(unlinked, tag);
    merge_into(tag, flat);
  }

  // A path that media carry keeps them: its root stored flat takes the path form, a missing parent is
  // made, and each parent takes the media it lacks (a medium on a tag is on every ancestor). Earlier
  // versions added a path under a flat tag without promoting it, and dropping such a path here would
  // take the keyword out of the user's files at the next write.
  for (auto it = by_path.begin(); it != by_path.end(); ++it) {
    const auto& [name, tag] = *it;
    if (name.rfind('/', 0) != 0 || tag->get_sources_count() == 0) continue;
    const MediaSourceList media = tag->get_sources();
    for (const auto& parent_path : enumerate_parent_paths(name)) {
      auto parent = by_path.find(parent_path);
      if (parent == by_path.end()) {
        std::shared_ptr<Tag> made;
        if (auto flat = by_path.find(parent_path.substr(1));
            enumerate_parent_paths(parent_path).empty() && flat != by_path.end()) {
          made = flat->second;
          by_path.erase(flat);
          made->promote();
        } else {
          TagRow row;
          try {
            row = TagTable::get_instance()->add(parent_path);
          } catch (const Glib::Error& error) {
            TransactionController::report_error(error);
            HLOG_FATAL("Unable to access the photo library: %s", error.what().c_str());
          }
          made = create(std::move(row));
        }
        HLOG_MESSAGE("Tag \"%s\" had no parent \"%s\": repaired", name.c_str(), parent_path.c_str());
        parent = by_path.emplace(parent_path, made).first;
      }
      MediaSourceList missing;
      for (const auto& medium : media)
        if (!parent->second->contains(*medium)) missing.push_back(medium);
      if (!missing.empty()) {
        parent->second->attach_many(missing);
        erase_from(unlinked, parent->second);
      }
    }
  }

  // What is still broken carries no media: a tag whose parent is missing, carries fewer media or is
  // broken itself goes with its subtree. The keys come in byte order, so every parent is judged before
  // the paths below it.
  std::set<std::string> broken;
  for (auto it = by_path.begin(); it != by_path.end();) {
    const auto& [name, tag] = *it;
    bool is_broken = false;
    for (const auto& parent : enumerate_parent_paths(name)) {
      auto found = by_path.find(parent);
      if (found == by_path.end() || broken.count(parent) ||
          tag->get_sources_count() > found->second->get_sources_count()) {
        is_broken = true;
        break;
      }
    }
    if (!is_broken) {
      ++it;
      continue;
    }
    broken.insert(name);
    auto doomed = tag;
    it = by_path.erase(it);
    erase_from(unlinked, doomed);
    doomed->destroy_orphan(true);
  }

  DataObjectList members;
  for (const auto& [name, tag] : by_path)
    if (std::find(unlinked.begin(), unlinked.end(), tag) == unlinked.end()) members.push_back(tag);
  tags->add_many(members);
  tags->init_add_many_unlinked(DataSourceList(unlinked.begin(), unlinked.end()));

  for (const auto& object : members) {
    auto tag = std::static_pointer_cast<Tag>(object);
    if (!tag->get_hierarchical_parent() && tag->get_hierarchical_children().empty()) tag->flatten();
  }
}
