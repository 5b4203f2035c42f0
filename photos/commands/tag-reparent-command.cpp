/*
 * Moves a tag with its whole subtree under another parent or to the top level, and can undo and
 * redo the move. The first run copies the subtree to the new path and then destroys the old one,
 * recording on the way the tags, the media of each descendant and the media that ancestors lose or
 * gain. Undo and redo fetch tags through the saved proxies and rebuild memberships from those
 * records, so each record must be taken before the step that changes what it describes. A failed
 * precondition travels as an exception to execute or undo, which logs it and resets the undo
 * history.
 */
#include "photos/commands/tag-reparent-command.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source-collection.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-paths.h"
#include "photos/tags/tag-source-collection.h"

namespace {

namespace Paths = HierarchicalTagUtilities;

// Thrown by check and caught in execute and undo. It does not own the text, so pass string
// literals.
struct BrokenInvariant {
  const char* text;
};

// A top-level tag can change between the flat form and the path form as children come and go.
// Paths stored earlier therefore pass through here before a lookup; a path for which there is no
// such form is returned unchanged.
std::string root_form(const std::string& path) { return Paths::get_root_path_form(path).value_or(path); }

std::string without_all(std::string path, const std::string& piece) {
  // An empty piece would be found at the same position again and again without shortening the
  // path, and the loop would not end.
  if (piece.empty()) return path;
  for (size_t at = path.find(piece); at != std::string::npos; at = path.find(piece, at))
    path.erase(at, piece.size());
  return path;
}

// Gives nothing for a path without parents, which callers take to mean the top level.
std::optional<std::string> last_parent_path(const std::string& path) {
  auto parents = Paths::enumerate_parent_paths(path);
  if (parents.empty()) return std::nullopt;
  return parents.back();
}

MediaSourceList media_list(const Tag& tag) { return tag.get_sources(); }

}  // namespace

ReparentTagCommand::ReparentTagCommand(Tag& tag, const std::string& new_parent_path)
    : PageCommand(Halcyra::format(_("Move Tag \"%s\""), tag.get_user_visible_name().c_str()), ""),
      from_path_(tag.get_path()) {
  // For a tag named n, the parents "/a" and "a" both give /a/n. The parent "/" gives plain n, or
  // /n when the tag has children, since those need the path form above them.
  const std::string name = tag.get_user_visible_name();
  if (new_parent_path == "/")
    to_path_ = tag.get_hierarchical_children().empty() ? name : "/" + name;
  else if (new_parent_path.rfind('/', 0) == 0)
    to_path_ = new_parent_path + "/" + name;
  else
    to_path_ = "/" + new_parent_path + "/" + name;
  if (auto form = Paths::get_root_path_form(to_path_)) to_path_ = *form;
  // Must be known before the move creates the target: undo destroys the target subtree only if it
  // was not there before.
  to_path_existed_ = existing(to_path_) != nullptr;
  for (const auto& media : tag.get_sources()) in_play_sources_.insert(media);

  if (auto registry = MediaCollectionRegistry::get_instance())
    for (const auto& collection : registry->get_all())
      if (collection)
        destroyed_ += collection->signal_items_destroyed().connect([this](const DataSourceList& destroyed) {
          // Only media held by the moved tag when the command was made count here. The first match
          // resets the history and ends the search.
          for (const auto& source : destroyed)
            if (auto media = std::dynamic_pointer_cast<MediaSource>(source);
                media && in_play_sources_.count(media)) {
              reset_command_manager();
              return;
            }
        });
}

void ReparentTagCommand::check(bool condition, const char* text) {
  if (!condition) throw BrokenInvariant{text};
}

std::shared_ptr<Tag> ReparentTagCommand::existing(const std::string& path) {
  auto tags = Tag::global();
  return tags ? tags->fetch_by_name(path, false) : nullptr;
}

std::shared_ptr<Tag> ReparentTagCommand::tag_at(const std::string& path, const char* text) {
  auto tag = existing(path);
  check(tag != nullptr, text);
  return tag;
}

// Maps each descendant's path, relative to the tag, to its media: under /a, the tag /a/b/c is
// filed as b/c. Relative keys let the same record be applied at the old and at the new place. A
// missing tag gives an empty structure.
ReparentTagCommand::Structure ReparentTagCommand::get_child_structure_at(const std::string& path) {
  Structure structure;
  auto tag = existing(root_form(path));
  if (!tag) return structure;
  for (const auto& child : tag->get_hierarchical_children()) {
    // The entry is made even for a descendant without media. restore_before_state depends on that,
    // because it takes a descendant without an entry for one made by the move.
    auto& set = structure[without_all(child->get_path(), tag->get_path() + "/")];
    for (const auto& media : child->get_sources()) set.insert(media);
  }
  return structure;
}

void ReparentTagCommand::restore_child_attachments_at(const std::string& path, const Structure& structure) {
  auto tag = tag_at(root_form(path), "Tag.global.exists (path)");
  for (const auto& [relative, media] : structure) {
    // Promotion changes the tag's own path, so it has to come before get_path is used to build the
    // child's path: a flat "a" would give a/b instead of /a/b.
    if (tag->is_flat()) tag->promote();
    auto child = tag_at(tag->get_path() + "/" + relative, "Tag.global.exists (child_path)");
    child->attach_many(MediaSourceList(media.begin(), media.end()));
  }
}

// The child structure leaves out the moved tag itself, so its own media are put back separately
// from the set taken at construction.
void ReparentTagCommand::reattach_in_play_sources_at(const std::string& path) {
  auto tag = tag_at(root_form(path), "Tag.global.exists (path)");
  tag->attach_many(MediaSourceList(in_play_sources_.begin(), in_play_sources_.end()));
}

// Makes sure the direct parent can take children. For /a/b it promotes /a if that exists, and
// otherwise the flat tag a, which must then exist. Flat and top-level paths have no parent to
// prepare.
void ReparentTagCommand::prepare_parent(const std::string& path) {
  if (path.rfind('/', 0) != 0) return;
  auto parent_path = last_parent_path(path);
  if (!parent_path) return;
  if (auto parent = existing(*parent_path)) {
    parent->promote();
    return;
  }
  tag_at(Paths::hierarchical_to_flat(*parent_path), "Tag.global.exists (path)")->promote();
}

void ReparentTagCommand::destroy_subtree(const std::string& path) {
  auto tag = existing(root_form(path));
  if (!tag) return;
  // Descendants go before the tag itself. A subtree that is already gone is accepted, which undo
  // relies on when restore_before_state has removed the copy.
  for (const auto& child : tag->get_hierarchical_children()) destroy_tag(child, true);
  destroy_tag(tag, true);
}

void ReparentTagCommand::copy_subtree(const std::string& from, const std::string& to) {
  auto source = tag_at(from, "Tag.global.exists (from_path)");
  auto dest = Tag::for_path(to);
  check(dest != nullptr, "Tag.global.exists (to_path)");
  dest_parent_attachments_.emplace();
  const MediaSourceList media = media_list(*source);
  // Notes which media each new ancestor lacks, for undo to take away again. This has to happen
  // before the attach below, because attaching to a tag reaches its ancestors too.
  for (const auto& medium : media)
    for (auto ancestor = dest->get_hierarchical_parent(); ancestor;
         ancestor = ancestor->get_hierarchical_parent()) {
      auto& set = (*dest_parent_attachments_)[ancestor->get_path()];
      if (!ancestor->contains(*medium)) set.insert(medium);
    }
  dest->attach_many(media);
  const Tag::TagList children = source->get_hierarchical_children();
  // The list has deeper tags first, so walking it backwards creates parents before children.
  // Moving /a to /x/a turns /a/b/c into the relative b/c and then into /x/a/b/c.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const std::string relative = without_all((*it)->get_path(), source->get_path() + "/");
    auto copy = Tag::for_path(dest->get_path() + "/" + relative);
    check(copy != nullptr, "Tag.global.exists (child_path)");
    copy->attach_many(media_list(**it));
  }
}

void ReparentTagCommand::do_source_parent_detachments() {
  auto tag = tag_at(from_path_, "Tag.global.exists (from_path)");
  // Worked out on the first run and reused on redo.
  if (!src_parent_detachments_) {
    src_parent_detachments_.emplace();
    for (const auto& medium : tag->get_sources()) {
      // An ancestor's count is one for itself plus those of its attached descendants. Moving
      // /a/b/c with a medium counted once on c, running is 2 at b and 3 at a; equal counts mean
      // the medium is there only through the moved tag. If /a/d holds it too, a counts 4 and keeps
      // it.
      int running = tag->get_attachment_count(*medium) + 1;
      for (auto ancestor = tag->get_hierarchical_parent(); ancestor;
           ancestor = ancestor->get_hierarchical_parent()) {
        auto& set = (*src_parent_detachments_)[ancestor->get_path()];
        const int count = ancestor->get_attachment_count(*medium);
        check(count >= running, "curr_parent_attach_count >= running_attach_count");
        // Held only through the moved tags.
        if (count == running) set.insert(medium);
        ++running;
      }
    }
  }
  for (const auto& [path, media] : *src_parent_detachments_) {
    auto parent = tag_at(root_form(path), "Tag.global.exists (path)");
    for (const auto& medium : media) parent->detach(*medium);
  }
}

void ReparentTagCommand::save_before_state() {
  // The state is saved once, on the first run; a second call breaks an invariant instead of
  // overwriting what undo needs.
  check(!src_before_state_, "src_before_state == null");
  check(!dest_before_state_, "dest_before_state == null");
  src_before_state_.emplace();
  dest_before_state_.emplace();
  check(!in_play_child_structure_, "in_play_child_structure == null");
  in_play_child_structure_ = get_child_structure_at(from_path_);
  auto source = tag_at(from_path_, "Tag.global.exists (from_path)");
  src_before_state_->push_back(source->get_proxy());
  to_path_parent_path_ = last_parent_path(to_path_);

  std::shared_ptr<Tag> anchor;
  // Under a parent, the parent is the anchor and the record covers all its descendants. At the top
  // level the target itself is the anchor; for_path may create it here, and its own media are
  // recorded as well.
  if (to_path_parent_path_) {
    check(!existing_dest_child_structure_, "existing_dest_child_structure == null");
    existing_dest_child_structure_ = get_child_structure_at(*to_path_parent_path_);
    to_path_parent_path_ = root_form(*to_path_parent_path_);
    anchor = tag_at(*to_path_parent_path_, "Tag.global.exists (to_path_parent_path)");
  } else {
    check(!existing_dest_child_structure_, "existing_dest_child_structure == null");
    check(!existing_dest_membership_, "existing_dest_membership == null");
    existing_dest_child_structure_ = get_child_structure_at(to_path_);
    anchor = Tag::for_path(to_path_);
    check(anchor != nullptr, "Tag.global.exists (to_path)");
    existing_dest_membership_.emplace();
    for (const auto& medium : anchor->get_sources()) existing_dest_membership_->insert(medium);
  }
  dest_before_state_->push_back(anchor->get_proxy());

  // Each list starts with its top tag and continues backwards through the descendants, so that
  // restoring in list order meets parents before children.
  const Tag::TagList moved = source->get_hierarchical_children();
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) src_before_state_->push_back((*it)->get_proxy());
  const Tag::TagList dest = anchor->get_hierarchical_children();
  for (auto it = dest.rbegin(); it != dest.rend(); ++it) dest_before_state_->push_back((*it)->get_proxy());
}

void ReparentTagCommand::save_after_state() {
  // Once set, this list also makes every later execute take the redo path.
  check(!after_state_, "after_state == null");
  auto tag = tag_at(to_path_, "Tag.global.exists (to_path)");
  after_state_.emplace();
  after_state_->push_back(tag->get_proxy());
  const Tag::TagList children = tag->get_hierarchical_children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) after_state_->push_back((*it)->get_proxy());
}

void ReparentTagCommand::restore_after_state() {
  check(after_state_.has_value(), "after_state != null");
  // get_source is called for its effect of bringing the copied tags back; the memberships follow
  // from the records.
  for (const auto& proxy : *after_state_) proxy->get_source();
  restore_child_attachments_at(to_path_, *in_play_child_structure_);
  reattach_in_play_sources_at(to_path_);
}

void ReparentTagCommand::restore_before_state() {
  check(existing_dest_child_structure_.has_value(), "existing_dest_child_structure != null");
  const std::string anchor_path = to_path_parent_path_ ? root_form(*to_path_parent_path_) : to_path_;
  if (auto anchor = existing(root_form(anchor_path))) {
    for (const auto& child : anchor->get_hierarchical_children()) {
      // The anchor path is cut off without its slash, so /x/a under /x leaves /a, and the slash is
      // dropped to match the recorded key form a.
      std::string relative = without_all(child->get_path(), anchor_path);
      if (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
      auto recorded = existing_dest_child_structure_->find(relative);
      if (recorded == existing_dest_child_structure_->end()) {
        // Made by the move.
        destroy_tag(child, true);
        continue;
      }
      for (const auto& medium : child->get_sources())
        if (!recorded->second.count(medium)) child->detach(*medium);
    }
  }
  // Both the moved tags and those around the destination are fetched, since either may have been
  // destroyed by the move.
  for (const auto* list : {&*src_before_state_, &*dest_before_state_})
    for (const auto& proxy : *list) proxy->get_source();

  if (to_path_parent_path_) {
    auto parent = tag_at(root_form(*to_path_parent_path_), "Tag.global.exists (to_path_parent_path)");
    // Attaching only adds media, so the descendants are emptied first and then given exactly what
    // was recorded. The parent's own media are corrected later, in run_undo.
    for (const auto& child : parent->get_hierarchical_children())
      for (const auto& medium : child->get_sources()) child->detach(*medium);
    restore_child_attachments_at(*to_path_parent_path_, *existing_dest_child_structure_);
  } else {
    check(existing_dest_membership_.has_value(), "existing_dest_membership != null");
    auto dest = tag_at(root_form(to_path_), "Tag.global.exists (to_path)");
    // At the top level the target's own media are replaced too, by the membership saved before the
    // move.
    for (const auto& medium : dest->get_sources()) dest->detach(*medium);
    dest->attach_many(MediaSourceList(existing_dest_membership_->begin(), existing_dest_membership_->end()));
    for (const auto& child : dest->get_hierarchical_children())
      for (const auto& medium : child->get_sources()) child->detach(*medium);
    restore_child_attachments_at(to_path_, *existing_dest_child_structure_);
  }
}

// The order matters. Detaching the old ancestors comes after copying, so that an ancestor common
// to both places already counts the new tags and keeps its media. Destroying the source comes
// last, because copying and counting both read it.
void ReparentTagCommand::first_execute() {
  save_before_state();
  prepare_parent(to_path_);
  copy_subtree(from_path_, to_path_);
  save_after_state();
  do_source_parent_detachments();
  destroy_subtree(from_path_);
}

void ReparentTagCommand::redo_execute() {
  prepare_parent(to_path_);
  restore_after_state();
  do_source_parent_detachments();
  check(dest_parent_attachments_.has_value(), "dest_parent_attachments != null");
  // An ancestor at the destination gets back the media it gained in the first run and lost again
  // in the undo.
  for (const auto& [path, media] : *dest_parent_attachments_)
    tag_at(root_form(path), "Tag.global.exists (path)")
        ->attach_many(MediaSourceList(media.begin(), media.end()));
  destroy_subtree(from_path_);
}

void ReparentTagCommand::run_undo() {
  check(src_before_state_.has_value(), "src_before_state != null");
  // The old parent may have turned flat when its last child left, so it is promoted before its
  // children come back.
  prepare_parent(from_path_);
  restore_before_state();
  // restore_before_state may have fetched a top-level target that did not exist before the move,
  // so it is removed after that step.
  if (!to_path_existed_) destroy_subtree(to_path_);
  restore_child_attachments_at(from_path_, *in_play_child_structure_);
  reattach_in_play_sources_at(from_path_);
  check(src_parent_detachments_.has_value(), "src_parent_detachments != null");
  for (const auto& [path, media] : *src_parent_detachments_)
    tag_at(root_form(path), "Tag.global.exists (path)")
        ->attach_many(MediaSourceList(media.begin(), media.end()));
  check(dest_parent_attachments_.has_value(), "dest_parent_attachments != null");
  // Takes away only what the ancestors gained. Moving /a/b to /a/c/b records nothing for /a, which
  // already held the media, so it keeps them.
  for (const auto& [path, media] : *dest_parent_attachments_) {
    auto parent = tag_at(root_form(path), "Tag.global.exists (path)");
    for (const auto& medium : media) parent->detach(*medium);
  }
  Paths::cleanup_root_path(to_path_);
  Paths::cleanup_root_path(from_path_);
  if (to_path_parent_path_) Paths::cleanup_root_path(*to_path_parent_path_);
}

void ReparentTagCommand::execute() {
  try {
    if (after_state_)
      redo_execute();
    else
      first_execute();
  } catch (const BrokenInvariant& broken) {
    // Steps completed before the failure stay done, and the saved records may no longer fit the
    // tags, so the history is dropped.
    HLOG_CRITICAL("assertion '%s' failed", broken.text);
    reset_command_manager();
  }
}

void ReparentTagCommand::undo() {
  try {
    run_undo();
  } catch (const BrokenInvariant& broken) {
    HLOG_CRITICAL("assertion '%s' failed", broken.text);
    reset_command_manager();
  }
}
