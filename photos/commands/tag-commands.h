#pragma once
// The undoable commands on tags and saved searches: tagging media by path, renaming, deleting and
// creating tags, replacing one medium's tags, tagging and untagging many media with one tag, and
// renaming and deleting saved searches. Tags are held through their proxies wherever an undo must get
// a destroyed tag back; a broken proxy or a destroyed medium drops the undo history.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/connections.h"
#include "photos/commands/multiple-data-source-at-once-command.h"
#include "photos/commands/page-command.h"
#include "photos/media/media-source.h"
#include "photos/tags/tag.h"

class SavedSearch;
class SourceProxy;

// Media of the registry's collections whose destruction drops the undo history.
class MediaDestroyedWatch {
 public:
  // `on_destroyed` runs for every destroyed medium.
  explicit MediaDestroyedWatch(std::function<void(const std::shared_ptr<DataSource>&)> on_destroyed);

 private:
  Halcyra::Connections connections_;
};

// Creates the missing tags of every path (and of its parents) at construction; execute attaches each
// tag to the given media that it did not hold, and undo detaches exactly those.
class AddTagsCommand : public PageCommand {
 public:
  AddTagsCommand(const std::vector<std::string>& paths, const MediaSourceList& sources);
  void execute() override;
  void undo() override;

 private:
  static std::string make_name(const std::vector<std::string>& paths);

  std::vector<std::pair<std::shared_ptr<SourceProxy>, MediaSourceList>> map_;
  Halcyra::Connections broken_;
  std::unique_ptr<MediaDestroyedWatch> destroyed_;
};

// A refused rename (the name is taken) shows why and leaves no undo entry.
class RenameTagCommand : public SimpleProxyableCommand {
 public:
  RenameTagCommand(Tag& tag, const std::string& new_name);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  std::string old_name_;
  std::string new_name_;
  bool executed_ = false;
};

// Deletes the tag with all its descendants; undo brings every one of them back.
class DeleteTagCommand : public SimpleProxyableCommand {
 public:
  explicit DeleteTagCommand(Tag& tag);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  std::optional<std::vector<std::shared_ptr<SourceProxy>>> descendants_;
  Halcyra::Connections broken_;
};

// Every execution (redo included) creates a new child.
class NewChildTagCommand : public SimpleProxyableCommand {
 public:
  explicit NewChildTagCommand(Tag& parent);
  // Only after an execution.
  std::shared_ptr<Tag> get_created_child() const;

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  std::shared_ptr<Tag> created_child_;
};

// Redo brings back the same tag.
class NewRootTagCommand : public PageCommand {
 public:
  NewRootTagCommand();
  void execute() override;
  void undo() override;
  std::shared_ptr<Tag> get_created_tag() const;

 private:
  std::shared_ptr<SourceProxy> proxy_;
};

// Replaces the tags of one medium by the given tags and all their ancestors.
class ModifyTagsCommand : public SingleDataSourceCommand {
 public:
  ModifyTagsCommand(const std::shared_ptr<MediaSource>& media, const Tag::TagList& new_tag_list);
  void execute() override;
  void undo() override;

 private:
  void swap(const std::vector<std::shared_ptr<SourceProxy>>& off,
            const std::vector<std::shared_ptr<SourceProxy>>& on);

  std::shared_ptr<MediaSource> media_;
  std::vector<std::shared_ptr<SourceProxy>> to_remove_;
  std::vector<std::shared_ptr<SourceProxy>> to_add_;
  Halcyra::Connections broken_;
};

// Tags (attach) or untags many media with one tag. The undo of an attach leaves each ancestor the
// media it holds through another of its children; the undo of a detach gives back every tag the
// media left.
class TagUntagPhotosCommand : public SimpleProxyableCommand {
 public:
  TagUntagPhotosCommand(Tag& tag, const MediaSourceList& sources, int count, bool attach);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  static std::string make_name(const Tag& tag, int count, bool attach);
  void do_attach(Tag& tag);
  void do_detach(Tag& tag);

  MediaSourceList sources_;
  bool attach_;
  std::optional<Tag::DetachedMedia> detached_;
  std::optional<Tag::TagList> reached_;
  std::unique_ptr<MediaDestroyedWatch> destroyed_;
};

// A refused rename (the name is taken) shows why and leaves no undo entry.
class RenameSavedSearchCommand : public SingleDataSourceCommand {
 public:
  RenameSavedSearchCommand(const std::shared_ptr<SavedSearch>& search, const std::string& new_name);
  void execute() override;
  void undo() override;

 private:
  bool rename(const std::string& name);

  std::shared_ptr<SavedSearch> search_;
  std::string old_name_;
  std::string new_name_;
  bool executed_ = false;
};

class DeleteSavedSearchCommand : public SingleDataSourceCommand {
 public:
  explicit DeleteSavedSearchCommand(const std::shared_ptr<SavedSearch>& search);
  void execute() override;
  void undo() override;

 private:
  std::shared_ptr<SavedSearch> search_;
};

// Destroys the tag through the global collection, deleting its row when asked.
void destroy_tag(const std::shared_ptr<Tag>& tag, bool delete_backing);
