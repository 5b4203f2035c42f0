/*
 * Applies and reverses event edits by keeping the old value beside the new one, and regroups media
 * by setting the event of each source in turn. A move is a pair: the outer command forwards
 * prepare(), execute() and undo() to an inner RealMovePhotosCommand that the subclass constructor
 * builds. The inner one records at construction where each medium came from, and needs a
 * destination before it runs. NewEventCommand supplies that on its first successful execute(), the
 * other moves while they are being built. When a proxy of the destination or of an old event
 * breaks, the command history is dropped, because the way back is lost.
 */
#include "photos/commands/event-commands.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "photos/core/thumbnail-view.h"
#include "photos/media/event.h"
#include "photos/media/media-source.h"

// The do/while (0) makes the macro a single statement, so it also works under an if without
// braces. Code after it dereferences the checked pointer at once and so depends on HLOG_FATAL not
// returning.
#define COMMAND_ASSERT(expr)                                                 \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

// One shared instance, built on the first call. Its functions start out empty, and calling an
// empty std::function throws, which is why execute() tests both before use.
EventCommandNavigation& EventCommandNavigation::get() {
  static EventCommandNavigation navigation;
  return navigation;
}

// Rename and comment.

RenameEventCommand::RenameEventCommand(Event& event, std::optional<std::string> new_name)
    : SimpleProxyableCommand(event, _("Rename Event"), ""),
      new_name_(std::move(new_name)),
      old_name_(event.get_raw_name()) {}

// The unchecked cast holds because the constructor accepts nothing but an Event. The event arrives
// as a parameter and is not stored here, since the object may be a different one on each run.
void RenameEventCommand::execute_on_source(DataSource& source) { static_cast<Event&>(source).rename(new_name_); }

// The old name was read when the command was built, so undo returns to that value, not to a name
// given between construction and execute().
void RenameEventCommand::undo_on_source(DataSource& source) { static_cast<Event&>(source).rename(old_name_); }

EditEventCommentCommand::EditEventCommentCommand(Event& event, std::optional<std::string> new_comment)
    : SimpleProxyableCommand(event, _("Edit Comment"), ""),
      new_comment_(std::move(new_comment)),
      old_comment_(event.get_comment()) {}

void EditEventCommentCommand::execute_on_source(DataSource& source) {
  static_cast<Event&>(source).set_comment(new_comment_);
}

void EditEventCommentCommand::undo_on_source(DataSource& source) {
  static_cast<Event&>(source).set_comment(old_comment_);
}

// Key photo.

SetKeyPhotoCommand::SetKeyPhotoCommand(const std::shared_ptr<Event>& event,
                                       std::shared_ptr<MediaSource> new_primary_source)
    : SingleDataSourceCommand(event, _("Make Key Photo for Event"), ""),
      new_primary_source_(std::move(new_primary_source)),
      old_primary_source_(event->get_primary_source()) {}

// Both key photos are held by shared_ptr, so neither object can go away while this command sits in
// the history.
void SetKeyPhotoCommand::execute() { static_cast<Event&>(*source_).set_primary_source(new_primary_source_); }

void SetKeyPhotoCommand::undo() { static_cast<Event&>(*source_).set_primary_source(old_primary_source_); }

// Moves.

MovePhotosCommand::MovePhotosCommand(std::string name, std::string explanation)
    : Command(std::move(name), std::move(explanation)) {}

// The unique_ptr needs the complete inner type to delete it, and inside the outer class that type
// is merely declared.
MovePhotosCommand::~MovePhotosCommand() = default;

MovePhotosCommand::RealMovePhotosCommand& MovePhotosCommand::get_real_command() const {
  COMMAND_ASSERT(real_command_ != nullptr);
  return *real_command_;
}

void MovePhotosCommand::prepare() {
  COMMAND_ASSERT(real_command_ != nullptr);
  // The inner command drops the history of the manager that holds the outer one.
  if (!real_command_->get_command_manager())
    if (auto manager = get_command_manager()) real_command_->internal_set_command_manager(manager);
  real_command_->prepare();
}

void MovePhotosCommand::execute() {
  COMMAND_ASSERT(real_command_ != nullptr);
  real_command_->execute();
}

void MovePhotosCommand::undo() {
  COMMAND_ASSERT(real_command_ != nullptr);
  real_command_->undo();
}

MovePhotosCommand::RealMovePhotosCommand::RealMovePhotosCommand(const std::shared_ptr<Event>& destination,
                                                                const DataViewList& views,
                                                                std::string progress_text,
                                                                std::string undo_progress_text, std::string name,
                                                                std::string explanation)
    : MultipleDataSourceCommand(views, std::move(progress_text), std::move(undo_progress_text), std::move(name),
                                std::move(explanation)) {
  // NewEventCommand passes null here and calls set_destination() later, from its first run.
  if (destination) set_destination(*destination);
  for (const auto& source : source_list_) {
    auto* media = dynamic_cast<MediaSource*>(source.get());
    std::shared_ptr<SourceProxy> old;
    if (media)
      if (auto event = media->get_event()) old = event->get_proxy();
    // Once an old event can no longer be brought back, undo could not return this medium to it, so
    // the whole history goes.
    if (old) broken_ += old->signal_broken().connect([this] { on_proxy_broken(); });
    old_events_[source.get()] = std::move(old);
  }
}

// The handlers capture this, and a shared proxy can outlive the command, so the connections are
// given up here.
MovePhotosCommand::RealMovePhotosCommand::~RealMovePhotosCommand() { broken_.clear(); }

void MovePhotosCommand::RealMovePhotosCommand::set_destination(Event& destination) {
  // A destination is set once and kept for every redo. A second one would leave the handler of the
  // first still connected.
  COMMAND_ASSERT(destination_ == nullptr);
  destination_ = destination.get_proxy();
  broken_ += destination_->signal_broken().connect([this] { on_proxy_broken(); });
}

std::shared_ptr<Event> MovePhotosCommand::RealMovePhotosCommand::get_destination() const {
  return destination_ ? std::dynamic_pointer_cast<Event>(destination_->get_source()) : nullptr;
}

void MovePhotosCommand::RealMovePhotosCommand::on_proxy_broken() {
  HLOG_DEBUG("on_proxy_broken");
  reset_command_manager();
}

void MovePhotosCommand::RealMovePhotosCommand::execute() {
  COMMAND_ASSERT(destination_ != nullptr);
  auto& navigation = EventCommandNavigation::get();
  if (navigation.current_page && navigation.switch_to_event) {
    // The page is dealt with before any medium moves, while the counts still describe the state
    // before the move.
    const auto current = navigation.current_page();
    auto destination = get_destination();
    if (destination) {
      if (current.is_event_page) {
        // As many sources as the shown event has media means that the event is about to empty.
        // With 5 media and 5 sources the page changes to the destination; with 5 media and 4
        // sources it stays.
        if (current.event && current.event->get_media_count() == get_source_count())
          navigation.switch_to_event(destination);
      } else if (destination->get_media_count() == 0) {
        // From a page that is not an event page, the switch happens just for a destination that
        // holds nothing yet, as after a New Event.
        navigation.switch_to_event(destination);
      }
    }
  }
  MultipleDataSourceCommand::execute();
}

void MovePhotosCommand::RealMovePhotosCommand::execute_on_source(DataSource& source) {
  auto* media = dynamic_cast<MediaSource*>(&source);
  if (!media) return;
  // A destination that broke has already dropped the history; nothing is moved into nowhere.
  if (auto destination = get_destination()) media->set_event(destination);
}

void MovePhotosCommand::RealMovePhotosCommand::undo_on_source(DataSource& source) {
  auto* media = dynamic_cast<MediaSource*>(&source);
  if (!media) return;
  auto it = old_events_.find(&source);
  std::shared_ptr<Event> old;
  if (it != old_events_.end() && it->second) old = std::dynamic_pointer_cast<Event>(it->second->get_source());
  // For a medium that had no event, old is still null here and is passed on as such.
  media->set_event(old);
}

// New event.

NewEventCommand::NewEventCommand(const DataViewList& views) : MovePhotosCommand(_("New Event"), "") {
  COMMAND_ASSERT(!views.empty());
  // The first view decides the key photo. The medium is kept because the event is created from it
  // later, in execute().
  key_source_ = std::dynamic_pointer_cast<MediaSource>(views.front()->get_source());
  COMMAND_ASSERT(key_source_ != nullptr);
  real_command_ = std::make_unique<RealMovePhotosCommand>(nullptr, views, _("Creating New Event"),
                                                          _("Removing Event"), _("New Event"), "");
}

void NewEventCommand::execute() {
  // Redo moves the media into the same event, brought back from its proxy when it emptied meanwhile.
  if (!real_command_->has_destination()) {
    auto event = Event::create_empty_event(key_source_);
    // The event model has reported the database error; there is nothing to move into.
    if (!event) return;
    // Has to come before the move, whose inner execute() asserts that a destination is set. It
    // also makes has_destination() true, so a redo skips the creation.
    real_command_->set_destination(*event);
  }
  MovePhotosCommand::execute();
}

std::shared_ptr<Event> NewEventCommand::get_created_event() const { return real_command_->get_destination(); }

// Move to an existing event.

SetEventCommand::SetEventCommand(const DataViewList& views, const std::shared_ptr<Event>& new_event)
    : MovePhotosCommand(_("Move Photos"), _("Move photos to an event")) {
  // A null new_event is not caught here but by the assertion in the inner execute().
  real_command_ = std::make_unique<RealMovePhotosCommand>(new_event, views, _("Moving Photos to New Event"),
                                                          _("Setting Photos to Previous Event"), _("Move Photos"), "");
}

// Merge.

std::shared_ptr<Event> MergeEventsCommand::choose_master(const std::vector<std::shared_ptr<Event>>& events) {
  // named_count stays 0 until a named event with media is met, and from then on unnamed events are
  // out. For the counts unnamed 10, named 3, named 7, unnamed 50, the master is the first, then
  // the second, then the third, and stays the third. An empty list gives null.
  std::shared_ptr<Event> master;
  int master_count = 0;
  int named_count = 0;
  for (const auto& event : events) {
    const int count = event->get_media_count();
    if (!master) {
      master = event;
      master_count = count;
      if (event->has_name()) named_count = count;
    } else if (event->has_name()) {
      if (count > named_count) {
        master = event;
        named_count = count;
      }
    } else if (named_count == 0 && count > master_count) {
      // Also replaces a leading named event that holds no media, since that leaves named_count at
      // 0.
      master = event;
      master_count = count;
    }
  }
  return master;
}

MergeEventsCommand::MergeEventsCommand(const DataViewList& views) : MovePhotosCommand(_("Merge"), "") {
  std::vector<std::shared_ptr<Event>> events;
  for (const auto& view : views)
    if (auto event = std::dynamic_pointer_cast<Event>(view->get_source())) events.push_back(event);
  std::shared_ptr<Event> master = choose_master(events);
  COMMAND_ASSERT(master != nullptr);
  DataViewList media_thumbs;
  // The media of the master are in the list too: they are set to the event they already have, and
  // undo puts them back into the same one. The thumbnail views exist because the inner command
  // takes views, not sources.
  for (const auto& event : events)
    for (const auto& media : event->get_media()) media_thumbs.push_back(ThumbnailView::create(media));
  COMMAND_ASSERT(media_thumbs.size() > 0);
  real_command_ =
      std::make_unique<RealMovePhotosCommand>(master, media_thumbs, _("Merging"), _("Unmerging"), _("Merge"), "");
}
