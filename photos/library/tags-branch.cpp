/*
 * Mirrors the global tag collection as a tree of sidebar entries and turns the user's actions on
 * them into commands. The branch fills itself through the same handler that later receives the
 * collection's additions and removals, and a map from tag address to entry links the two sides.
 * Pruning an entry takes its descendants out of the tree as well, while the map keeps theirs until
 * their own removal is handled, so code that starts from the map asks has_entry() before it
 * touches the tree. Dragged tags travel as the bytes of their path, written by the dragged entry
 * and resolved back to a tag by the drop target.
 */
#include "photos/library/tags-branch.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/menu.h>
#include <gtkmm/selectiondata.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/tag-commands.h"
#include "photos/commands/tag-reparent-command.h"
#include "photos/dialogs/dialogs.h"
#include "photos/main/app-window-seam.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/pages/tag/sidebar-renaming.h"
#include "photos/pages/tag/tag-page.h"
#include "photos/pages/ui-resources.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/windows/app-window.h"

extern "C" GResource* photos_tag_ui_get_resource(void);

namespace {

namespace Paths = HierarchicalTagUtilities;

// Without a command manager nothing runs, and the caller is not told.
void run(const std::shared_ptr<Command>& command) {
  if (auto manager = AppWindow::get_command_manager()) manager->execute(command);
}

}  // namespace

Gtk::Menu* load_sidebar_context_menu(const Glib::RefPtr<Gtk::UIManager>& ui, const std::string& file,
                                     const std::string& path) {
  const std::string resource = UiResources::get_ui(file);
  try {
    ui->add_ui_from_resource(resource);
  } catch (const Glib::Error& error) {
    AppWindowSeam::panic(
        Halcyra::format("Error loading UI file %s: %s", resource.c_str(), error.what().c_str()));
  }
  // The manager would otherwise build its widgets later, from an idle. Forcing it here lets
  // get_widget() find the menu, and means that the caller's action groups must already be
  // inserted.
  ui->ensure_update();
  // Null both for a path the file does not define and for a widget that is not a menu; either one
  // panics.
  auto* menu = dynamic_cast<Gtk::Menu*>(ui->get_widget(path));
  if (!menu)
    AppWindowSeam::panic(Halcyra::format("Error loading UI file %s: no %s", resource.c_str(), path.c_str()));
  // Still owned by the manager: the caller must keep ui for as long as it uses the menu.
  return menu;
}

std::shared_ptr<Tag> dragged_tag(const Gtk::SelectionData& data) {
  // The length is checked before it is cast: selection data without content can report -1, which
  // would become a huge size_t.
  if (data.get_data_type() != TAG_PATH_MIME_TYPE || data.get_length() <= 0) return nullptr;
  const std::string path(reinterpret_cast<const char*>(data.get_data()),
                         static_cast<size_t>(data.get_length()));
  auto tags = Tag::global();
  return tags ? tags->fetch_by_name(path, false) : nullptr;
}

// ---- The header ----

TagsGrouping::TagsGrouping()
    : SidebarGrouping(_("Tags"), Gio::ThemedIcon::create("folder-tag")), ui_(Gtk::UIManager::create()) {
  (void)photos_tag_ui_get_resource();
  auto group = Gtk::ActionGroup::create("SidebarDefault");
  group->add(Gtk::Action::create("CommonNewTag", _("_New")), [this] { on_new_tag(); });
  ui_->insert_action_group(group);
  menu_ = load_sidebar_context_menu(ui_, "tag_sidebar_context.ui", "/SidebarTagContextMenu");
}

Gtk::Menu* TagsGrouping::get_sidebar_context_menu(GdkEventButton*) { return menu_; }

void TagsGrouping::on_new_tag() {
  // Held in a variable because the tag it creates is read back after it has run. Only if there is
  // one does the sidebar start renaming it.
  auto command = std::make_shared<NewRootTagCommand>();
  run(command);
  if (auto tag = command->get_created_tag()) SidebarRenaming::get().rename_tag(*tag);
}

bool TagsGrouping::internal_drop_received_arbitrary(const Gtk::SelectionData& data) {
  if (data.get_data_type() != TAG_PATH_MIME_TYPE) return false;
  auto tag = dragged_tag(data);
  if (!tag) return false;
  // A path of one component is at the top already: the drop is accepted but no command is made. A
  // path of two or more is moved below "/".
  if (Paths::enumerate_path_components(tag->get_path()).size() > 1)
    run(std::make_shared<ReparentTagCommand>(*tag, "/"));
  return true;
}

// ---- One tag ----

TagsSidebarEntry::TagsSidebarEntry(std::shared_ptr<Tag> tag) : tag_(std::move(tag)) {}

SidebarIcon TagsSidebarEntry::icon() {
  static const SidebarIcon shared = Gio::ThemedIcon::create("folder-tag");
  return shared;
}

std::unique_ptr<Page> TagsSidebarEntry::create_page() { return std::make_unique<TagPage>(tag_); }

void TagsSidebarEntry::rename(const std::string& new_name) {
  auto prepared = Tag::prep_tag_name(new_name);
  if (!prepared) return;
  // A slash separates the levels of a tag path, so it cannot be part of one name: "Sea/side"
  // becomes "Seaside".
  prepared->erase(std::remove(prepared->begin(), prepared->end(), '/'), prepared->end());
  // Tested after the slashes are gone, since a name made only of slashes is empty only then.
  if (prepared->empty() || *prepared == tag_->get_user_visible_name()) return;
  run(std::make_shared<RenameTagCommand>(*tag_, *prepared));
}

void TagsSidebarEntry::destroy_source() {
  if (Dialogs::confirm_delete_tag(*tag_)) run(std::make_shared<DeleteTagCommand>(*tag_));
}

bool TagsSidebarEntry::internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) {
  run(std::make_shared<TagUntagPhotosCommand>(*tag_, media, static_cast<int>(media.size()), true));
  return true;
}

bool TagsSidebarEntry::internal_drop_received_arbitrary(const Gtk::SelectionData& data) {
  if (data.get_data_type() != TAG_PATH_MIME_TYPE) return false;
  auto dragged = dragged_tag(data);
  if (!dragged) return false;
  const std::string& path = dragged->get_path();
  // A tag dropped on itself or on its own descendant would end up below itself. With "/a" dragged
  // onto "/a/b", the target's parent paths contain "/a", so the drop is accepted and nothing
  // moves.
  const auto ancestors = Paths::enumerate_parent_paths(tag_->get_path());
  if (path == tag_->get_path() || std::find(ancestors.begin(), ancestors.end(), path) != ancestors.end())
    return true;
  // A tag without a parent is at the top and so can move here; one already directly under this tag
  // needs no command.
  auto parent = dragged->get_hierarchical_parent();
  if (!parent || parent->get_path() != tag_->get_path())
    run(std::make_shared<ReparentTagCommand>(*dragged, tag_->get_path()));
  return true;
}

void TagsSidebarEntry::prepare_selection_data(Gtk::SelectionData& data) {
  const std::string& path = tag_->get_path();
  // The units are 8 bits wide and the size leaves out a terminating zero, which is why
  // dragged_tag() builds its string from the length.
  data.set(TAG_PATH_MIME_TYPE, 8, reinterpret_cast<const guint8*>(path.data()),
           static_cast<int>(path.size()));
}

// ---- The branch ----

namespace {

// Orders siblings by tag name; the address comparison serves only pairs in which an entry is not a
// tag's.
int compare_entries(SidebarEntry& a, SidebarEntry& b) {
  auto* ta = dynamic_cast<TagsSidebarEntry*>(&a);
  auto* tb = dynamic_cast<TagsSidebarEntry*>(&b);
  if (!ta || !tb) return &a == &b ? 0 : (&a < &b ? -1 : 1);
  return Tag::compare_names(*ta->for_tag(), *tb->for_tag());
}

}  // namespace

TagsBranch::TagsBranch()
    : SidebarBranch(std::make_shared<TagsGrouping>(),
                    SidebarBranchOptions{SidebarBranchOptions::HIDE_IF_EMPTY |
                                         SidebarBranchOptions::AUTO_OPEN_ON_NEW_CHILD |
                                         SidebarBranchOptions::STARTUP_OPEN_GROUPING},
                    compare_entries) {
  auto tags = Tag::global();
  // Without a collection the branch stays empty and follows nothing.
  if (!tags) return;
  const DataObjectList all = tags->get_all();
  on_tags_added_removed(&all, nullptr);
  connections_ += tags->signal_contents_altered().connect(
      [this](const DataObjectList* added, const DataObjectList* removed) {
        on_tags_added_removed(added, removed);
      });
  connections_ += tags->signal_items_altered().connect(
      [this](const AlterationMap& altered) { on_tags_altered(altered); });
}

TagsBranch::~TagsBranch() = default;

std::shared_ptr<TagsSidebarEntry> TagsBranch::get_entry_for_tag(const Tag& tag) const {
  auto found = entry_map_.find(&tag);
  return found == entry_map_.end() ? nullptr : found->second;
}

void TagsBranch::add_tag(const std::shared_ptr<Tag>& tag) {
  // Up to the first ancestor already in the branch, then grafted downwards.
  std::vector<std::shared_ptr<Tag>> chain{tag};
  // Adding "/a/b/c" when only "/a" has an entry collects c and b and stops at a. The loop below
  // then grafts b under a, and c under b.
  for (auto parent = tag->get_hierarchical_parent(); parent && !entry_map_.count(parent.get());
       parent = parent->get_hierarchical_parent())
    chain.push_back(parent);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // The tag itself went into the chain unchecked. It may have its entry already, as an ancestor
    // of a tag added before it.
    if (entry_map_.count(it->get())) continue;
    auto entry = std::make_shared<TagsSidebarEntry>(*it);
    entry_map_[it->get()] = entry;
    auto parent = (*it)->get_hierarchical_parent();
    // A top-level tag has no parent and goes directly under the header.
    auto parent_entry = parent ? get_entry_for_tag(*parent) : nullptr;
    graft(parent_entry ? static_cast<SidebarEntry&>(*parent_entry) : *get_root(), entry);
  }
}

void TagsBranch::on_tags_added_removed(const DataObjectList* added, const DataObjectList* removed) {
  if (added) {
    std::vector<std::shared_ptr<Tag>> sorted;
    for (const auto& object : *added)
      if (auto tag = std::dynamic_pointer_cast<Tag>(object)) sorted.push_back(tag);
    // Parents need not come first here, as add_tag() supplies missing ancestors; sorting makes the
    // order of grafting follow the names.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return Tag::compare_names(*a, *b) < 0; });
    for (const auto& tag : sorted) add_tag(tag);
  }
  if (removed)
    for (const auto& object : *removed) {
      // An object that is not a tag casts to null, which is never a key, so it ends in the warning
      // too.
      auto found = entry_map_.find(dynamic_cast<const Tag*>(object.get()));
      if (found == entry_map_.end()) {
        HLOG_WARNING("A removed tag had no sidebar entry");
        continue;
      }
      // Keeps the entry alive after the map has let go of it, for the calls below.
      auto entry = found->second;
      entry_map_.erase(found);
      // Gone already with a removed ancestor.
      if (has_entry(*entry)) prune(*entry);
    }
}

void TagsBranch::on_tags_altered(const AlterationMap& altered) {
  for (const auto& [object, alteration] : altered) {
    // Other alterations leave the row as it is: its text, tooltip and position depend on the name.
    if (!alteration->has_detail("metadata", "name")) continue;
    auto* tag = dynamic_cast<const Tag*>(object.get());
    auto entry = tag ? get_entry_for_tag(*tag) : nullptr;
    if (!entry) continue;
    const std::string name = tag->get_user_visible_name();
    entry->signal_sidebar_name_changed().emit(name);
    entry->signal_sidebar_tooltip_changed().emit(name);
    // The new name may sort elsewhere among its siblings. An entry that has left the tree with an
    // ancestor cannot be moved, hence the check.
    if (has_entry(*entry)) reorder(*entry);
  }
}
