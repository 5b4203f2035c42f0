#pragma once
// The undoable changes of events: a new name, a comment, a key photo, and moving photos and videos
// between events (into a new event, into a chosen one, or merging several into one). Events are held
// through their proxies, so an undo brings back an event that emptied and was destroyed meanwhile.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/commands/multiple-data-source-at-once-command.h"
#include "photos/commands/multiple-data-source-command.h"
#include "photos/commands/page-command.h"
#include "photos/core/source-proxy.h"

class Event;
class MediaSource;

// What the moves ask of the library window, which is built above the commands: the window installs
// these. Unset, a move changes no page.
struct EventCommandNavigation {
  // The event of the current page when that is an event page; `is_event_page` false otherwise.
  struct CurrentPage {
    bool is_event_page = false;
    std::shared_ptr<Event> event;
  };
  std::function<CurrentPage()> current_page;
  std::function<void(const std::shared_ptr<Event>& event)> switch_to_event;

  static EventCommandNavigation& get();
};

class RenameEventCommand : public SimpleProxyableCommand {
 public:
  RenameEventCommand(Event& event, std::optional<std::string> new_name);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  std::optional<std::string> new_name_;
  std::optional<std::string> old_name_;
};

class EditEventCommentCommand : public SimpleProxyableCommand {
 public:
  EditEventCommentCommand(Event& event, std::optional<std::string> new_comment);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  std::optional<std::string> new_comment_;
  std::optional<std::string> old_comment_;
};

class SetKeyPhotoCommand : public SingleDataSourceCommand {
 public:
  SetKeyPhotoCommand(const std::shared_ptr<Event>& event, std::shared_ptr<MediaSource> new_primary_source);
  void execute() override;
  void undo() override;

 private:
  std::shared_ptr<MediaSource> new_primary_source_;
  std::shared_ptr<MediaSource> old_primary_source_;
};

// The outer command the manager keeps; the inner one moves the media, with the progress display and
// the safety net of its family.
class MovePhotosCommand : public Command {
 public:
  class RealMovePhotosCommand;
  ~MovePhotosCommand() override;

  void prepare() override;
  void execute() override;
  void undo() override;

  RealMovePhotosCommand& get_real_command() const;

 protected:
  MovePhotosCommand(std::string name, std::string explanation);
  std::unique_ptr<RealMovePhotosCommand> real_command_;
};

class MovePhotosCommand::RealMovePhotosCommand : public MultipleDataSourceCommand {
 public:
  // Without a destination now, one must be set before the first execute.
  RealMovePhotosCommand(const std::shared_ptr<Event>& destination, const DataViewList& views,
                        std::string progress_text, std::string undo_progress_text, std::string name,
                        std::string explanation);
  ~RealMovePhotosCommand() override;

  void set_destination(Event& destination);
  bool has_destination() const { return destination_ != nullptr; }
  // The destination as it is now (brought back when it was destroyed); null once it broke.
  std::shared_ptr<Event> get_destination() const;

  void execute() override;

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  void on_proxy_broken();

  std::shared_ptr<SourceProxy> destination_;
  // Each medium's event at construction; a null proxy for one that had none.
  std::map<const DataSource*, std::shared_ptr<SourceProxy>> old_events_;
  Halcyra::Connections broken_;
};

// Moves the media into a new event whose key photo is the first of them. The event is made when the
// command first runs, not when it is built: a command that never runs leaves no empty event behind.
class NewEventCommand : public MovePhotosCommand {
 public:
  // The views must not be empty.
  explicit NewEventCommand(const DataViewList& views);
  void execute() override;

  // The event made by the first run; null before it.
  std::shared_ptr<Event> get_created_event() const;

 private:
  std::shared_ptr<MediaSource> key_source_;
};

class SetEventCommand : public MovePhotosCommand {
 public:
  SetEventCommand(const DataViewList& views, const std::shared_ptr<Event>& new_event);
};

class MergeEventsCommand : public MovePhotosCommand {
 public:
  // Views of events, at least one of which holds a medium.
  explicit MergeEventsCommand(const DataViewList& views);

  // The event the others merge into: a named event with media wins over unnamed ones, the largest
  // named event among named ones, else the largest; ties keep the earlier.
  static std::shared_ptr<Event> choose_master(const std::vector<std::shared_ptr<Event>>& events);
};
