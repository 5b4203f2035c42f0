/*
 * Carries out and reverses edits of tags and saved searches as undoable commands. Several
 * constructors work out beforehand what the command will touch, and execute and undo then replay
 * that record in opposite directions. Tags that may be destroyed in between are recorded as
 * proxies and fetched again through tag_of. Commands that hold a list of proxies or media reset
 * the whole undo history when one of them breaks or is destroyed, since the record can then no
 * longer be replayed. A rename refused on its first run takes just its own entry off the history.
 */
#include "photos/commands/tag-commands.h"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/core/source-proxy.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/saved-search-table.h"
#include "photos/media/saved-search.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/util/resources.h"

namespace {

// Asking the proxy for its source is what brings a destroyed tag back, so this is not a plain
// getter. The result is null when the proxy yields nothing or something that is not a tag, and
// callers test for that.
std::shared_ptr<Tag> tag_of(const std::shared_ptr<SourceProxy>& proxy) {
  return std::dynamic_pointer_cast<Tag>(proxy->get_source());
}

// The reference cast throws std::bad_cast for a source that is not a tag, where tag_of would give
// null.
Tag& as_tag(DataSource& source) { return dynamic_cast<Tag&>(source); }

}  // namespace

// Does nothing for a null tag or without the global collection, so the result of tag_of can be
// passed unchecked. Undoing a creation passes true for delete_backing; deleting a tag, which must
// be reversible, passes false.
void destroy_tag(const std::shared_ptr<Tag>& tag, bool delete_backing) {
  auto tags = Tag::global();
  if (!tag || !tags) return;
  auto marker = tags->mark(tag);
  tags->destroy_marked(*marker, delete_backing);
}

MediaDestroyedWatch::MediaDestroyedWatch(
    std::function<void(const std::shared_ptr<DataSource>&)> on_destroyed) {
  // Covers the collections registered at this moment; one registered later is not watched. Without
  // a registry the callback does not run.
  auto registry = MediaCollectionRegistry::get_instance();
  if (!registry) return;
  for (const auto& collection : registry->get_all())
    if (collection) connections_ += collection->signal_item_destroyed().connect(on_destroyed);
}

// ---- Adding tags by path ----

AddTagsCommand::AddTagsCommand(const std::vector<std::string>& paths, const MediaSourceList& sources)
    : PageCommand(make_name(paths), "") {
  // Position in map_ of each tag already listed. Paths with a common parent reach it twice: /a/b
  // and /a/c both yield /a, which must keep a single entry.
  std::map<const Tag*, size_t> index;
  for (const auto& path : paths) {
    std::vector<std::string> all = HierarchicalTagUtilities::enumerate_parent_paths(path);
    all.push_back(path);
    for (const auto& each : all) {
      auto tag = Tag::for_path(each);
      if (!tag) continue;
      // Fixed before anything is attached: the media that lack the tag now are the ones undo will
      // detach. Media that already have it are left out and so keep it, and a tag held by all of
      // them gets no entry.
      MediaSourceList missing;
      for (const auto& media : sources)
        if (!tag->contains(*media)) missing.push_back(media);
      if (missing.empty()) continue;
      if (auto found = index.find(tag.get()); found != index.end()) {
        map_[found->second].second = std::move(missing);
        continue;
      }
      auto proxy = tag->get_proxy();
      broken_ += proxy->signal_broken().connect([this] { reset_command_manager(); });
      index[tag.get()] = map_.size();
      map_.emplace_back(std::move(proxy), std::move(missing));
    }
  }
  destroyed_ = std::make_unique<MediaDestroyedWatch>([this](const std::shared_ptr<DataSource>& source) {
    // Media are compared by address. One hit is enough, and the loop returns right after the reset
    // without touching map_ again.
    for (const auto& [proxy, list] : map_)
      if (std::any_of(list.begin(), list.end(), [&](const auto& m) { return m.get() == source.get(); })) {
        reset_command_manager();
        return;
      }
  });
}

std::string AddTagsCommand::make_name(const std::vector<std::string>& paths) {
  return Resources::add_tags_label(paths);
}

void AddTagsCommand::execute() {
  for (const auto& [proxy, list] : map_)
    if (auto tag = tag_of(proxy)) tag->attach_many(list);
}

void AddTagsCommand::undo() {
  for (const auto& [proxy, list] : map_)
    if (auto tag = tag_of(proxy)) tag->detach_many(list);
}

// ---- Renaming, deleting and creating tags ----

RenameTagCommand::RenameTagCommand(Tag& tag, const std::string& new_name)
    : SimpleProxyableCommand(tag, Resources::rename_tag_label(tag.get_user_visible_name(), new_name),
                             tag.get_name()),
      old_name_(tag.get_user_visible_name()),
      new_name_(new_name) {}

void RenameTagCommand::execute_on_source(DataSource& source) {
  // executed_ stays true through an undo. A redo refused because the name was taken meanwhile
  // therefore shows the message but keeps its entry; a refusal on the first run withdraws it.
  if (as_tag(source).rename(new_name_)) {
    executed_ = true;
    return;
  }
  CommandHost::get().error_message(Resources::rename_tag_exists_message(new_name_));
  // Nothing changed, so nothing is left to undo.
  if (!executed_)
    if (auto manager = get_command_manager()) manager->withdraw(*this);
}

void RenameTagCommand::undo_on_source(DataSource& source) {
  if (!as_tag(source).rename(old_name_))
    CommandHost::get().error_message(Resources::rename_tag_exists_message(old_name_));
}

DeleteTagCommand::DeleteTagCommand(Tag& tag)
    : SimpleProxyableCommand(tag, Resources::delete_tag_label(tag.get_user_visible_name()), tag.get_name()) {}

void DeleteTagCommand::execute_on_source(DataSource& source) {
  auto tag = std::static_pointer_cast<Tag>(as_tag(source).shared_from_this());
  const Tag::TagList children = tag->get_hierarchical_children();
  if (!children.empty()) {
    // Stays unset for a tag without descendants, which undo reads as nothing more to restore.
    descendants_.emplace();
    for (const auto& child : children) {
      // The proxy has to be taken while the child still exists; once the child is destroyed it is
      // the way back to it.
      auto proxy = child->get_proxy();
      broken_ += proxy->signal_broken().connect([this] { reset_command_manager(); });
      descendants_->push_back(std::move(proxy));
      destroy_tag(child, false);
    }
  }
  destroy_tag(tag, false);
}

void DeleteTagCommand::undo_on_source(DataSource& source) {
  if (!descendants_) return;
  // A top-level tag turned flat when its last descendant went, and came back so: its children need
  // the path form to come back under it.
  as_tag(source).promote();
  // Deeper tags were destroyed first, so going backwards brings parents back before their children.
  for (auto it = descendants_->rbegin(); it != descendants_->rend(); ++it)
    if (!tag_of(*it)) HLOG_WARNING("A deleted tag could not be restored");
  // Redo runs execute_on_source again and builds both lists afresh, so the old connections and
  // proxies must not remain beside the new ones.
  broken_.clear();
  descendants_.reset();
}

NewChildTagCommand::NewChildTagCommand(Tag& parent)
    : SimpleProxyableCommand(parent, _("Create Tag"), parent.get_name()) {}

std::shared_ptr<Tag> NewChildTagCommand::get_created_child() const {
  // A call before the first execution logs the failure and still returns null.
  if (!created_child_) HLOG_CRITICAL("assertion 'created_child != null' failed");
  return created_child_;
}

void NewChildTagCommand::execute_on_source(DataSource& source) {
  // Redo comes here too and replaces the pointer, so a child fetched before an undo is not the one
  // present after the redo. Undo destroys the one made last.
  created_child_ = as_tag(source).create_new_child();
}

void NewChildTagCommand::undo_on_source(DataSource&) { destroy_tag(created_child_, true); }

NewRootTagCommand::NewRootTagCommand() : PageCommand(_("Create Tag"), "") {}

void NewRootTagCommand::execute() {
  // On redo the proxy is set, and asking for its source, with the result unused, restores the tag.
  // If creation gave no tag, the proxy stays empty, undo does nothing and a later execute tries to
  // create one again.
  if (proxy_) {
    proxy_->get_source();
    return;
  }
  if (auto tag = Tag::create_new_root()) proxy_ = tag->get_proxy();
}

void NewRootTagCommand::undo() {
  if (proxy_) destroy_tag(tag_of(proxy_), true);
}

std::shared_ptr<Tag> NewRootTagCommand::get_created_tag() const { return proxy_ ? tag_of(proxy_) : nullptr; }

// ---- The tags of one medium ----

ModifyTagsCommand::ModifyTagsCommand(const std::shared_ptr<MediaSource>& media,
                                     const Tag::TagList& new_tag_list)
    : SingleDataSourceCommand(media, _("Modify Tags"), ""), media_(media) {
  auto tags = Tag::global();
  // The tags held now are the state undo returns to. A medium without tags leaves the list empty.
  if (tags)
    if (auto current = tags->fetch_for_source(*media))
      for (const auto& tag : *current) to_remove_.push_back(tag->get_proxy());
  // Byte order of the paths puts parents before their children.
  std::set<std::string> paths;
  // The set merges ancestors shared by several tags: /a/b and /a/c give the three paths /a, /a/b
  // and /a/c. Null entries are skipped.
  for (const auto& tag : new_tag_list) {
    if (!tag) continue;
    for (const auto& parent : HierarchicalTagUtilities::enumerate_parent_paths(tag->get_path()))
      paths.insert(parent);
    paths.insert(tag->get_path());
  }
  for (const auto& path : paths) {
    auto tag = tags ? tags->fetch_by_name(path, true) : nullptr;
    if (!tag) {
      HLOG_CRITICAL("assertion 'Tag.global.exists (path)' failed");
      continue;
    }
    to_add_.push_back(tag->get_proxy());
  }
  for (const auto* list : {&to_remove_, &to_add_})
    for (const auto& proxy : *list)
      broken_ += proxy->signal_broken().connect([this] { reset_command_manager(); });
}

void ModifyTagsCommand::swap(const std::vector<std::shared_ptr<SourceProxy>>& off,
                             const std::vector<std::shared_ptr<SourceProxy>>& on) {
  // Everything comes off before anything goes on, because the two lists may share tags. Going from
  // {A, B} to {B, C}, B is detached and then attached again; the other order would leave the
  // medium without B.
  for (const auto& proxy : off)
    if (auto tag = tag_of(proxy)) tag->detach(*media_);
  for (const auto& proxy : on)
    if (auto tag = tag_of(proxy)) tag->attach(media_);
}

void ModifyTagsCommand::execute() { swap(to_remove_, to_add_); }

void ModifyTagsCommand::undo() { swap(to_add_, to_remove_); }

// ---- One tag on many media ----

TagUntagPhotosCommand::TagUntagPhotosCommand(Tag& tag, const MediaSourceList& sources, int count, bool attach)
    : SimpleProxyableCommand(tag, make_name(tag, count, attach), tag.get_name()),
      sources_(sources),
      attach_(attach) {
  destroyed_ = std::make_unique<MediaDestroyedWatch>([this](const std::shared_ptr<DataSource>& source) {
    HLOG_DEBUG("on_source_destroyed: %s", source->to_string().c_str());
    if (std::any_of(sources_.begin(), sources_.end(), [&](const auto& m) { return m.get() == source.get(); }))
      reset_command_manager();
  });
}

std::string TagUntagPhotosCommand::make_name(const Tag& tag, int count, bool attach) {
  return attach ? Resources::tag_photos_label(tag.get_user_visible_name(), count)
                : Resources::untag_photos_label(tag.get_user_visible_name(), count);
}

void TagUntagPhotosCommand::execute_on_source(DataSource& source) {
  if (attach_)
    do_attach(as_tag(source));
  else
    do_detach(as_tag(source));
}

void TagUntagPhotosCommand::undo_on_source(DataSource& source) {
  if (attach_)
    do_detach(as_tag(source));
  else
    do_attach(as_tag(source));
}

void TagUntagPhotosCommand::do_attach(Tag& tag) {
  // Set when this call undoes a detach. The recorded pairs of tag and medium are gathered by tag,
  // so that each tag gets one attach_many call with all the media it lost.
  if (detached_) {
    std::vector<std::pair<std::shared_ptr<Tag>, MediaSourceList>> by_tag;
    for (const auto& [each, media] : *detached_) {
      auto found = std::find_if(by_tag.begin(), by_tag.end(), [&](const auto& p) { return p.first == each; });
      if (found == by_tag.end()) found = by_tag.insert(by_tag.end(), {each, {}});
      found->second.push_back(media);
    }
    for (const auto& [each, media] : by_tag) each->attach_many(media);
    // The record is used up here. The next detach makes a new one and registers its proxies again,
    // so those of the last round are cleared as well.
    detached_.reset();
    clear_added_proxies();
    return;
  }
  tag.attach_many(sources_);
  // Records the tag and its chain of ancestors for undo: for /a/b/c that is c, b, a. Each attach
  // replaces the earlier list.
  reached_.emplace();
  for (auto each = std::static_pointer_cast<Tag>(tag.shared_from_this()); each;
       each = each->get_hierarchical_parent())
    reached_->push_back(each);
}

void TagUntagPhotosCommand::do_detach(Tag& tag) {
  // Undo of an attach. A count covers the tag itself plus its attached descendants. With a medium
  // on /a/b and /a/c, a stands at 3; detaching c lowers it to 2 and a keeps the medium. Without
  // /a/b it falls from 2 to 1 and a is detached too.
  if (reached_) {
    // The tag first, then up: each detach lowers the counts of the ancestors above it.
    for (const auto& each : *reached_)
      for (const auto& media : sources_)
        if (each->get_attachment_count(*media) <= 1) each->detach(*media);
    return;
  }
  // Untagging can take media off other tags as well, so undo works from the pairs reported here
  // and not from sources_.
  detached_ = tag.detach_many(sources_);
  if (!detached_) return;
  // The pairs repeat a tag for every medium it lost; this list names each tag once.
  Tag::TagList left;
  for (const auto& [each, media] : *detached_)
    if (std::find(left.begin(), left.end(), each) == left.end()) left.push_back(each);
  add_proxyables(left);
}

// ---- Saved searches ----

RenameSavedSearchCommand::RenameSavedSearchCommand(const std::shared_ptr<SavedSearch>& search,
                                                   const std::string& new_name)
    : SingleDataSourceCommand(search, Resources::rename_search_label(search->get_name(), new_name),
                              search->get_name()),
      search_(search),
      old_name_(search->get_name()),
      new_name_(new_name) {}

bool RenameSavedSearchCommand::rename(const std::string& name) {
  // A refusal is shown here for both directions; execute alone looks at the result.
  if (search_->rename(name)) return true;
  CommandHost::get().error_message(Resources::rename_search_exists_message(name));
  return false;
}

void RenameSavedSearchCommand::execute() {
  if (rename(new_name_)) {
    executed_ = true;
    return;
  }
  if (!executed_)
    if (auto manager = get_command_manager()) manager->withdraw(*this);
}

void RenameSavedSearchCommand::undo() { rename(old_name_); }

DeleteSavedSearchCommand::DeleteSavedSearchCommand(const std::shared_ptr<SavedSearch>& search)
    : SingleDataSourceCommand(search, Resources::delete_search_label(search->get_name()), search->get_name()),
      search_(search) {}

// search_ keeps the object alive after it leaves the table, and undo reconstitutes that same
// object.
void DeleteSavedSearchCommand::execute() { SavedSearchTable::get_instance()->remove(search_); }

void DeleteSavedSearchCommand::undo() { search_->reconstitute(); }
