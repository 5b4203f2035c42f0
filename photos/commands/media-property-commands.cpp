/*
 * Changes properties of photos and videos so that each change can be taken back: the constructors
 * or the first steps of a run save the old values, and undo writes them back or applies the
 * opposite change. Single commands act on get_source(); the multiple ones are called by their base
 * class once per source or once with the whole list, and look up saved values by the address of
 * the source. Date changes also find the media a new event, so they save the old event as well.
 * Duplicating and trashing watch for destroyed items and drop the command history when undo has
 * lost its objects. Slow or failing work is reported through CommandHost.
 */
#include "photos/commands/media-property-commands.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/core/event-view.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/media/media-interfaces.h"
#include "photos/photo/photo.h"
#include "photos/util/resources.h"
#include "photos/video/video-source-collection.h"

namespace {

// The reference cast throws std::bad_cast for a source that is not a medium, so it belongs where
// the sources are known to be media. Code that may meet other kinds uses the pointer cast and
// tests for null.
MediaSource& media_of(DataSource& source) { return dynamic_cast<MediaSource&>(source); }

DataSourceList as_data_sources(const MediaSourceList& media) { return DataSourceList(media.begin(), media.end()); }

// A view collection of every event, for finding a medium its event.
std::unique_ptr<ViewCollection> all_events() {
  // Built anew on each call, so it shows the events of that moment and goes out of date as soon as
  // events are added or removed. Without a global event collection it is returned empty.
  auto events = std::make_unique<ViewCollection>("tmp");
  if (const auto& global = Event::global())
    for (const auto& object : global->get_all())
      events->add(EventView::create(std::dynamic_pointer_cast<Event>(object)));
  return events;
}

// shared_from_this() needs a source that a shared_ptr already owns; the result shares that
// ownership instead of starting a second count.
std::shared_ptr<MediaSource> media_ptr(DataSource& source) {
  return std::dynamic_pointer_cast<MediaSource>(source.shared_from_this());
}

std::string rating_step_name(bool up) { return up ? _("Increase Rating") : _("Decrease Rating"); }

}  // namespace

// ---- Title and comment ----

const MediaTextField MediaTextField::TITLE = {
    [](const MediaSource& m) { return m.get_title(); },
    [](MediaSource& m, const std::optional<std::string>& text) { m.set_title(text); }};
// Each field is a getter and setter pair, so the same two command classes, for one medium and for
// many, serve both titles and comments. A further text field needs just another pair.
const MediaTextField MediaTextField::COMMENT = {
    [](const MediaSource& m) { return m.get_comment(); },
    [](MediaSource& m, const std::optional<std::string>& text) { m.set_comment(text); }};

// The old text is read through the same field while the command is being built, so the source must
// not be null and must still hold the text that undo should bring back.
EditTextCommand::EditTextCommand(const MediaTextField& field, const std::shared_ptr<MediaSource>& source,
                                 const std::optional<std::string>& new_text, std::string name)
    : SingleDataSourceCommand(source, std::move(name), ""),
      field_(field),
      new_text_(new_text),
      old_text_(field.get(*source)) {}

void EditTextCommand::execute() { field_.set(media_of(*get_source()), new_text_); }
void EditTextCommand::undo() { field_.set(media_of(*get_source()), old_text_); }

EditTitleCommand::EditTitleCommand(const std::shared_ptr<MediaSource>& source,
                                   const std::optional<std::string>& new_title)
    : EditTextCommand(MediaTextField::TITLE, source, new_title, _("Edit Title")) {}

EditCommentCommand::EditCommentCommand(const std::shared_ptr<MediaSource>& source,
                                       const std::optional<std::string>& new_comment)
    : EditTextCommand(MediaTextField::COMMENT, source, new_comment, _("Edit Comment")) {}

EditMultipleTextCommand::EditMultipleTextCommand(const MediaTextField& field, const MediaSourceList& media,
                                                 const std::optional<std::string>& new_text, std::string name)
    : MultipleDataSourceAtOnceCommand(as_data_sources(media), std::move(name), ""), field_(field), new_text_(new_text) {
  // Saved per medium, since the media can have different texts before they all receive the same
  // one. The keys are plain addresses, which undo matches against the sources it is given.
  for (const auto& m : media) old_texts_[m.get()] = field.get(*m);
}

void EditMultipleTextCommand::execute_on_all(const DataSourceList& sources) {
  for (const auto& s : sources) field_.set(media_of(*s), new_text_);
}

void EditMultipleTextCommand::undo_on_all(const DataSourceList& sources) {
  for (const auto& s : sources) field_.set(media_of(*s), old_texts_[s.get()]);
}

EditMultipleTitlesCommand::EditMultipleTitlesCommand(const MediaSourceList& media,
                                                     const std::optional<std::string>& new_title)
    : EditMultipleTextCommand(MediaTextField::TITLE, media, new_title, _("Edit Title")) {}

EditMultipleCommentsCommand::EditMultipleCommentsCommand(const MediaSourceList& media,
                                                         const std::optional<std::string>& new_comment)
    : EditMultipleTextCommand(MediaTextField::COMMENT, media, new_comment, _("Edit Comment")) {}

// ---- Rating ----

SetRatingSingleCommand::SetRatingSingleCommand(const std::shared_ptr<MediaSource>& source, Rating rating)
    : SingleDataSourceCommand(source, Resources::rating_label(rating), ""),
      last_rating_(source->get_rating()),
      new_rating_(rating) {}

// Builds the stepping form: set_ is false, so rate() looks at up_ and ignores new_rating_.
SetRatingSingleCommand::SetRatingSingleCommand(const std::shared_ptr<MediaSource>& source, bool up)
    : SingleDataSourceCommand(source, rating_step_name(up), ""),
      last_rating_(source->get_rating()),
      set_(false),
      up_(up) {}

// Gives the stepping form a name at the call, where the constructors differ only in a Rating or a
// bool as the last argument.
std::shared_ptr<SetRatingSingleCommand> SetRatingSingleCommand::new_inc_dec(const std::shared_ptr<MediaSource>& source,
                                                                            bool up) {
  return std::shared_ptr<SetRatingSingleCommand>(new SetRatingSingleCommand(source, up));
}

namespace {

// Sets the rating, or steps it; the medium clamps a step to the range.
void rate(MediaSource& media, bool set, Rating rating, bool up) {
  // The rating argument counts only when set is true, and up only when it is false.
  if (set)
    media.set_rating(rating);
  else if (up)
    media.increase_rating();
  else
    media.decrease_rating();
}

}  // namespace

void SetRatingSingleCommand::execute() { rate(media_of(*get_source()), set_, new_rating_, up_); }

// Restores the saved rating instead of stepping the other way. A medium already at the top stays
// there on an increase, and a step down would then leave it one lower than it was.
void SetRatingSingleCommand::undo() { media_of(*get_source()).set_rating(last_rating_); }

SetRatingCommand::SetRatingCommand(const DataViewList& views, Rating rating)
    : MultipleDataSourceCommand(views, Resources::rating_progress(rating), _("Restoring previous rating"), Resources::rating_label(rating),
                                ""),
      new_rating_(rating) {
  // The base constructor has filled source_list_ by now, and no rating has been changed yet, so
  // these are the values undo needs.
  save_source_states();
}

// The undo progress text is the opposite of the progress text, although undo writes back the saved
// ratings and does not step.
SetRatingCommand::SetRatingCommand(const DataViewList& views, bool up)
    : MultipleDataSourceCommand(views, up ? _("Increasing ratings") : _("Decreasing ratings"),
                                up ? _("Decreasing ratings") : _("Increasing ratings"), rating_step_name(up), ""),
      set_(false),
      up_(up) {
  save_source_states();
}

std::shared_ptr<SetRatingCommand> SetRatingCommand::new_inc_dec(const DataViewList& views, bool up) {
  return std::shared_ptr<SetRatingCommand>(new SetRatingCommand(views, up));
}

void SetRatingCommand::save_source_states() {
  for (const auto& s : source_list_) last_ratings_[s.get()] = media_of(*s).get_rating();
}

void SetRatingCommand::execute_on_source(DataSource& source) { rate(media_of(source), set_, new_rating_, up_); }

// The lookup relies on save_source_states() having stored a rating for each source in the list.
void SetRatingCommand::undo_on_source(DataSource& source) { media_of(source).set_rating(last_ratings_[&source]); }

// ---- Flag ----

FlagUnflagCommand::FlagUnflagCommand(const MediaSourceList& media, bool flag)
    : MultipleDataSourceAtOnceCommand(as_data_sources(media), flag ? _("Flag") : _("Unflag"),
                                      flag ? _("Flag selected photos") : _("Unflag selected photos")),
      flag_(flag) {
  // The progress display opens with the command, before execute() is called. Smaller selections
  // leave progress_ null, and the code below tests for that.
  if (static_cast<int>(media.size()) >= MIN_PROGRESS_BAR_THRESHOLD) {
    progress_ = CommandHost::get().open_progress(flag ? _("Flagging selected photos") : _("Unflagging selected photos"),
                                                 {}, false);
    if (progress_) progress_->show_now();
  }
}

FlagUnflagCommand::~FlagUnflagCommand() {
  // Closes a display that is still open because the command was never executed; after a run
  // progress_ is already null.
  if (progress_) progress_->close();
}

void FlagUnflagCommand::execute_on_all(const DataSourceList& sources) {
  mark(sources, flag_);
  // The display serves the first run alone. With progress_ reset, a later undo or redo goes
  // through mark() without one.
  if (progress_) {
    progress_->close();
    progress_.reset();
  }
}

void FlagUnflagCommand::undo_on_all(const DataSourceList& sources) { mark(sources, !flag_); }

void FlagUnflagCommand::mark(const DataSourceList& sources, bool flag) {
  const int total = static_cast<int>(sources.size());
  int done = 0;
  for (const auto& s : sources) {
    if (auto* flaggable = dynamic_cast<Flaggable*>(s.get())) {
      if (flag)
        flaggable->mark_flagged();
      else
        flaggable->mark_unflagged();
    }
    // Sources that cannot be flagged are counted too, so the fraction reaches the full total at
    // the end.
    ++done;
    if (progress_) {
      progress_->set_fraction(done, total);
      // The loop holds the thread, so the event loop is run by hand after each source to let the
      // display redraw.
      CommandHost::get().spin_event_loop();
    }
  }
}

// ---- RAW developer ----

SetRawDeveloperCommand::SetRawDeveloperCommand(const DataViewList& views, RawDeveloper developer)
    : MultipleDataSourceCommand(views, _("Setting RAW developer"), _("Restoring previous RAW developer"),
                                _("Set Developer"), ""),
      new_developer_(developer) {
  for (const auto& s : source_list_) {
    auto* photo = dynamic_cast<Photo*>(s.get());
    // Sources that are not RAW photos get no entry in last_developers_. The same map then serves
    // as the filter in execute and undo, which leave such sources untouched.
    if (!photo || photo->get_master_file_format() != PhotoFileFormat::RAW) continue;
    last_developers_[s.get()] = photo->get_raw_developer();
    // Saved along with the developer, before anything changes, so that undo can also bring back
    // the adjustments made to the photo.
    last_states_[s.get()] = photo->save_transformation_state();
  }
}

void SetRawDeveloperCommand::execute_on_source(DataSource& source) {
  if (!last_developers_.count(&source)) return;
  auto& photo = dynamic_cast<Photo&>(source);
  RawDeveloper developer = new_developer_;
  // The fallback is decided per photo: with CAMERA chosen for two photos of which one lacks it,
  // one gets CAMERA and the other EMBEDDED. new_developer_ itself stays as chosen.
  if (developer == RawDeveloper::CAMERA && !photo.is_raw_developer_available(RawDeveloper::CAMERA))
    developer = RawDeveloper::EMBEDDED;
  photo.set_raw_developer(developer);
}

void SetRawDeveloperCommand::undo_on_source(DataSource& source) {
  auto it = last_developers_.find(&source);
  if (it == last_developers_.end()) return;
  auto& photo = dynamic_cast<Photo&>(source);
  photo.set_raw_developer(it->second);
  // Loaded after the developer is set back, so the saved transformations have the last word.
  photo.load_transformation_state(last_states_[&source]);
}

// ---- Date and time ----

namespace {

// False when the file could not be changed (then nothing else changed).
bool set_exposure_time(MediaSource& media, int64_t time, bool modify_original) {
  // modify_original matters for photos alone. Other media fall through to the Dateable call below
  // and count as a success, whatever the flag says.
  if (modify_original) {
    if (auto* photo = dynamic_cast<Photo*>(&media)) {
      try {
        photo->set_exposure_time_persistent(time);
        return true;
      } catch (const Glib::Error& error) {
        // A Glib::Error ends here as a warning and a false result. The caller decides how to tell
        // the user: the single command at once, the multiple one in a list after the run.
        HLOG_WARNING("Unable to set the exposure time of %s: %s", media.to_string().c_str(), error.what().c_str());
        return false;
      }
    }
  }
  if (auto* dateable = dynamic_cast<Dateable*>(&media)) dateable->set_exposure_time(time);
  return true;
}

}  // namespace

AdjustDateTimePhotoCommand::AdjustDateTimePhotoCommand(const std::shared_ptr<MediaSource>& dateable,
                                                       int64_t time_shift, bool modify_original)
    : SingleDataSourceCommand(dateable, _("Adjust Date and Time"), ""),
      time_shift_(time_shift),
      modify_original_(modify_original) {}

void AdjustDateTimePhotoCommand::set_time(int64_t exposure_time) {
  if (!set_exposure_time(media_of(*get_source()), exposure_time, modify_original_))
    CommandHost::get().error_message(_("Original photo could not be adjusted."));
}

void AdjustDateTimePhotoCommand::execute() {
  MediaSource& media = media_of(*get_source());
  // The time is changed first because the event is then chosen for the medium with its new time.
  // With a time of 1000 and a shift of 3600 it becomes 4600, and undo subtracts 3600 again.
  set_time(media.get_exposure_time() + time_shift_);
  // Has to be read before generate_single_event(), which can put the medium into another event.
  prev_event_ = media.get_event();
  auto events = all_events();
  Event::generate_single_event(media_ptr(media), *events);
}

void AdjustDateTimePhotoCommand::undo() {
  MediaSource& media = media_of(*get_source());
  set_time(media.get_exposure_time() - time_shift_);
  media.set_event(prev_event_);
}

AdjustDateTimePhotosCommand::AdjustDateTimePhotosCommand(const DataViewList& views, int64_t time_shift,
                                                         bool keep_relativity, bool modify_originals)
    : MultipleDataSourceCommand(views, _("Adjusting Date and Time"), _("Undoing Date and Time Adjustment"),
                                _("Adjust Date and Time"), ""),
      time_shift_(time_shift),
      keep_relativity_(keep_relativity),
      modify_originals_(modify_originals) {
  for (const auto& s : source_list_) {
    auto* media = dynamic_cast<MediaSource*>(s.get());
    // Unlike in the single command, the old events are saved at construction, before execute()
    // moves any medium.
    prev_events_[s.get()] = media ? media->get_event() : nullptr;
  }
  // The shifted time of the first medium is the common time for media that do not keep their
  // distance to each other. An empty list leaves new_time_ unset here, and then no source asks for
  // it.
  if (!source_list_.empty())
    if (auto* first = dynamic_cast<MediaSource*>(source_list_.front().get()))
      new_time_ = first->get_exposure_time() + time_shift_;
}

void AdjustDateTimePhotosCommand::set_time(MediaSource& media, int64_t exposure_time) {
  // Failures are collected rather than shown, so a run over many media ends in one message instead
  // of one for each file.
  if (!set_exposure_time(media, exposure_time, modify_originals_)) error_list_.push_back(media.shared_from_this());
}

void AdjustDateTimePhotosCommand::report_failures(const char* one, const char* many) {
  // The callers mark both texts with N_(), which lets them be extracted but leaves them
  // untranslated; ngettext() translates here and picks the form for the number of failures. An
  // empty list shows nothing.
  if (!error_list_.empty())
    CommandHost::get().multiple_object_error(error_list_, ngettext(one, many, error_list_.size()),
                                             _("Time Adjustment Error"));
}

void AdjustDateTimePhotosCommand::execute() {
  // The list still holds the failures of the previous run or undo, which would otherwise be
  // reported again.
  error_list_.clear();
  MultipleDataSourceCommand::execute();
  report_failures(N_("One original photo could not be adjusted."),
                  N_("The following original photos could not be adjusted."));
  // A second pass over the events, after the base class has finished its run. In
  // execute_on_source() a medium is placed while those after it still have their old times.
  auto events = all_events();
  for (const auto& s : source_list_)
    if (auto media = std::dynamic_pointer_cast<MediaSource>(s)) Event::generate_single_event(media, *events);
}

void AdjustDateTimePhotosCommand::undo() {
  error_list_.clear();
  MultipleDataSourceCommand::undo();
  report_failures(N_("Time adjustments could not be undone on the following photo file."),
                  N_("Time adjustments could not be undone on the following photo files."));
}

void AdjustDateTimePhotosCommand::execute_on_source(DataSource& source) {
  MediaSource& media = media_of(source);
  int64_t time;
  // Take times of 100, 250 and 0 with a shift of 50, so new_time_ is 150. Keeping relativity gives
  // 150, 300 and 150, since a time of 0 means there is nothing to shift; without it all three
  // become 150.
  if (!keep_relativity_ || media.get_exposure_time() == 0) {
    // A replaced time cannot be worked out again from the shift, so it is stored. A shifted one
    // gets no entry, and that absence tells undo to subtract.
    prev_times_[&source] = media.get_exposure_time();
    time = new_time_;
  } else {
    time = media.get_exposure_time() + time_shift_;
  }
  set_time(media, time);
  // Collected again for each medium, so that events which joined the global collection since the
  // previous one are found as well.
  auto events = all_events();
  Event::generate_single_event(media_ptr(media), *events);
}

void AdjustDateTimePhotosCommand::undo_on_source(DataSource& source) {
  MediaSource& media = media_of(source);
  if (auto it = prev_times_.find(&source); it != prev_times_.end()) {
    set_time(media, it->second);
    // Taken out once used, so the map holds just the times that are replaced at present.
    prev_times_.erase(it);
  } else {
    set_time(media, media.get_exposure_time() - time_shift_);
  }
  // Puts the medium straight back into its saved event, so undo does not generate events at all.
  media.set_event(prev_events_[&source]);
}

// ---- Duplicate ----

DuplicateMultiplePhotosCommand::DuplicateMultiplePhotosCommand(const DataViewList& views)
    : MultipleDataSourceCommand(views, _("Duplicating photos"), _("Removing duplicated photos"), _("Duplicate"),
                                _("Make a duplicate of the photo")) {
  connect_destroyed();
}

void DuplicateMultiplePhotosCommand::connect_destroyed() {
  if (!LibraryPhoto::global()) return;
  // Undo has to destroy the duplicates, so when one of them is destroyed from elsewhere the
  // history can no longer be played back and is dropped. Other photos that are destroyed do not
  // matter here.
  destroyed_ = LibraryPhoto::global()->signal_item_destroyed().connect([this](const std::shared_ptr<DataSource>& s) {
    for (const auto& [original, dupe] : dupes_)
      if (dupe == s) {
        reset_command_manager();
        return;
      }
  });
}

void DuplicateMultiplePhotosCommand::execute() {
  // A redo makes new duplicates, so the results of the run before must not linger.
  dupes_.clear();
  failed_ = 0;
  MultipleDataSourceCommand::execute();
  if (failed_ > 0)
    CommandHost::get().error_message(Halcyra::format(ngettext("Unable to duplicate one photo due to a file error",
                                                              "Unable to duplicate %d photos due to file errors",
                                                              failed_),
                                                     failed_));
}

void DuplicateMultiplePhotosCommand::execute_on_source(DataSource& source) {
  auto* photo = dynamic_cast<LibraryPhoto*>(&source);
  if (!photo) return;
  try {
    // The right side is evaluated first, so when duplicate() throws, no entry is made and undo
    // finds nothing to remove for this photo.
    dupes_[&source] = photo->duplicate();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to duplicate file %s: %s", photo->get_master_file()->get_path().c_str(), error.what().c_str());
    // One file that fails does not stop the others; execute() reports the number once at the end.
    ++failed_;
  }
}

void DuplicateMultiplePhotosCommand::undo() {
  // Undo destroys the duplicates itself. With the handler still connected, the first of them would
  // reset the command history in the middle of the undo, so it is connected again only after
  // dupes_ has been cleared.
  destroyed_.disconnect();
  MultipleDataSourceCommand::undo();
  dupes_.clear();
  failed_ = 0;
  connect_destroyed();
}

void DuplicateMultiplePhotosCommand::undo_on_source(DataSource& source) {
  auto it = dupes_.find(&source);
  // Passes over sources that were not library photos or whose duplication failed.
  if (it == dupes_.end() || !it->second) return;
  auto marker = LibraryPhoto::global()->mark(it->second);
  LibraryPhoto::global()->destroy_marked(*marker, true);
}

// ---- Trash ----

TrashUntrashPhotosCommand::TrashUntrashPhotosCommand(const MediaSourceList& sources, bool to_trash)
    : PageCommand(to_trash ? _("Move Photos to Trash") : _("Restore Photos from Trash"),
                  to_trash ? _("Move the photos to the Lumbra trash") : _("Restore the photos back to the Lumbra library")),
      sources_(sources),
      to_trash_(to_trash) {
  // Both collections get the same handler, since the list can mix photos and videos. A collection
  // that does not exist is left out.
  auto on_destroyed = [this](const std::shared_ptr<DataSource>& s) { this->on_destroyed(s); };
  if (LibraryPhoto::global()) destroyed_ += LibraryPhoto::global()->signal_item_destroyed().connect(on_destroyed);
  if (auto videos = VideoSourceCollection::global()) destroyed_ += videos->signal_item_destroyed().connect(on_destroyed);
}

void TrashUntrashPhotosCommand::execute() { run(to_trash_); }

void TrashUntrashPhotosCommand::undo() { run(!to_trash_); }

void TrashUntrashPhotosCommand::run(bool trash) {
  const int total = static_cast<int>(sources_.size());
  std::unique_ptr<CommandProgress> progress;
  if (total > MIN_PROGRESS) {
    progress = CommandHost::get().open_progress(trash ? _("Moving Photos to Trash") : _("Restoring Photos From Trash"),
                                                {}, true);
    // Updates after a fifth of the media, but at least every 2 and at most every 10: the formula
    // gives 6 for 30 media and 10 for 200.
    if (progress) progress->update_display_every(std::max(2, std::min(10, total / 5)));
  }
  std::vector<TransactionController*> controllers;
  if (LibraryPhoto::global()) controllers.push_back(&LibraryPhoto::global()->get_transaction_controller());
  if (auto videos = VideoSourceCollection::global()) controllers.push_back(&videos->get_transaction_controller());
  // Both transactions are opened around the whole loop, even when the list holds one kind of
  // medium, so the changes are committed together at the end and not one by one.
  for (auto* controller : controllers) controller->begin();
  // A copy: a handler that runs during the event processing may forget a destroyed medium.
  const MediaSourceList todo = sources_;
  uint64_t done = 0;
  for (const auto& media : todo) {
    if (trash)
      media->trash();
    else
      media->untrash();
    ++done;
    // done has already been raised, so the last call reports the full total.
    if (progress) progress->monitor(done, total, true);
  }
  for (auto* controller : controllers) controller->commit();
  if (progress) progress->close();
}

void TrashUntrashPhotosCommand::on_destroyed(const std::shared_ptr<DataSource>& source) {
  auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& m) { return m.get() == source.get(); });
  // The signals tell of every item destroyed in the two collections. Leaving here also keeps an
  // unrelated one from reaching the reset below.
  if (it == sources_.end()) return;
  sources_.erase(it);
  // While some media remain, undo and redo still work on those. Only when the last one is gone is
  // there nothing left to act on, and the history is dropped.
  if (sources_.empty()) reset_command_manager();
}
