#pragma once
// Moves a tag, with its descendants and their media, under another parent tag or to the top level.
// Since a medium on a tag is on every ancestor too, the move takes media off the old ancestors that
// held them only through the moved tags and puts them on the new ones; the command records both
// places before the move, the destination after it and every membership it changed, so that undo
// restores both places exactly (tags the move made or destroyed included) and redo repeats it.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "photos/commands/page-command.h"
#include "photos/commands/tag-commands.h"

class ReparentTagCommand : public PageCommand {
 public:
  // "/" as the new parent path moves the tag to the top level.
  ReparentTagCommand(Tag& tag, const std::string& new_parent_path);
  void execute() override;
  void undo() override;

  const std::string& get_from_path() const { return from_path_; }
  const std::string& get_to_path() const { return to_path_; }

 private:
  using MediaSet = std::set<std::shared_ptr<MediaSource>>;
  using Structure = std::map<std::string, MediaSet>;
  using ProxyList = std::vector<std::shared_ptr<SourceProxy>>;

  // Checked at every step; one that does not hold is a programming error, answered by dropping the
  // undo history rather than acting on a library in an unknown state.
  void check(bool condition, const char* text);
  std::shared_ptr<Tag> tag_at(const std::string& path, const char* text);
  std::shared_ptr<Tag> existing(const std::string& path);

  Structure get_child_structure_at(const std::string& path);
  void restore_child_attachments_at(const std::string& path, const Structure& structure);
  void reattach_in_play_sources_at(const std::string& path);
  void prepare_parent(const std::string& path);
  void destroy_subtree(const std::string& path);
  void copy_subtree(const std::string& from, const std::string& to);
  void do_source_parent_detachments();
  void save_before_state();
  void save_after_state();
  void restore_after_state();
  void restore_before_state();
  void first_execute();
  void redo_execute();
  void run_undo();

  std::string from_path_;
  std::string to_path_;
  std::optional<std::string> to_path_parent_path_;
  std::optional<ProxyList> src_before_state_;
  std::optional<ProxyList> dest_before_state_;
  std::optional<ProxyList> after_state_;
  MediaSet in_play_sources_;
  std::optional<Structure> dest_parent_attachments_;
  std::optional<Structure> src_parent_detachments_;
  std::optional<Structure> in_play_child_structure_;
  std::optional<Structure> existing_dest_child_structure_;
  std::optional<MediaSet> existing_dest_membership_;
  bool to_path_existed_ = false;
  Halcyra::Connections destroyed_;
};
