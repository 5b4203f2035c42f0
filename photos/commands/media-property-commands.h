#pragma once
// The undoable commands that change what photos and videos carry besides their pixels: title,
// comment, rating, flag, the developer of RAW photos, the exposure date and time, the trash state,
// and duplicating photos.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/commands/multiple-data-source-at-once-command.h"
#include "photos/commands/multiple-data-source-command.h"
#include "photos/commands/page-command.h"
#include "photos/formats/raw-support.h"
#include "photos/media/media-source.h"
#include "photos/model/rating.h"

class Dateable;
class Event;
class LibraryPhoto;
class PhotoTransformationState;

// The title or the comment of a medium, for the commands that edit either.
struct MediaTextField {
  std::optional<std::string> (*get)(const MediaSource& media);
  void (*set)(MediaSource& media, const std::optional<std::string>& text);
  static const MediaTextField TITLE;
  static const MediaTextField COMMENT;
};

class EditTextCommand : public SingleDataSourceCommand {
 public:
  void execute() override;
  void undo() override;

 protected:
  EditTextCommand(const MediaTextField& field, const std::shared_ptr<MediaSource>& source,
                  const std::optional<std::string>& new_text, std::string name);

 private:
  const MediaTextField& field_;
  std::optional<std::string> new_text_, old_text_;
};

class EditTitleCommand : public EditTextCommand {
 public:
  EditTitleCommand(const std::shared_ptr<MediaSource>& source, const std::optional<std::string>& new_title);
};

class EditCommentCommand : public EditTextCommand {
 public:
  EditCommentCommand(const std::shared_ptr<MediaSource>& source, const std::optional<std::string>& new_comment);
};

// One new text on every medium at once; undo gives each its own text back.
class EditMultipleTextCommand : public MultipleDataSourceAtOnceCommand {
 protected:
  EditMultipleTextCommand(const MediaTextField& field, const MediaSourceList& media,
                          const std::optional<std::string>& new_text, std::string name);
  void execute_on_all(const DataSourceList& sources) override;
  void undo_on_all(const DataSourceList& sources) override;

 private:
  const MediaTextField& field_;
  std::optional<std::string> new_text_;
  std::map<const DataSource*, std::optional<std::string>> old_texts_;
};

class EditMultipleTitlesCommand : public EditMultipleTextCommand {
 public:
  EditMultipleTitlesCommand(const MediaSourceList& media, const std::optional<std::string>& new_title);
};

class EditMultipleCommentsCommand : public EditMultipleTextCommand {
 public:
  EditMultipleCommentsCommand(const MediaSourceList& media, const std::optional<std::string>& new_comment);
};

// Sets a rating, or steps it up or down (the source clamps the step).
class SetRatingSingleCommand : public SingleDataSourceCommand {
 public:
  SetRatingSingleCommand(const std::shared_ptr<MediaSource>& source, Rating rating);
  static std::shared_ptr<SetRatingSingleCommand> new_inc_dec(const std::shared_ptr<MediaSource>& source, bool up);
  void execute() override;
  void undo() override;

 private:
  SetRatingSingleCommand(const std::shared_ptr<MediaSource>& source, bool up);

  Rating last_rating_;
  Rating new_rating_ = Rating::UNRATED;
  bool set_ = true;
  bool up_ = false;
};

class SetRatingCommand : public MultipleDataSourceCommand {
 public:
  SetRatingCommand(const DataViewList& views, Rating rating);
  static std::shared_ptr<SetRatingCommand> new_inc_dec(const DataViewList& views, bool up);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  SetRatingCommand(const DataViewList& views, bool up);
  void save_source_states();

  std::map<const DataSource*, Rating> last_ratings_;
  Rating new_rating_ = Rating::UNRATED;
  bool set_ = true;
  bool up_ = false;
};

// From 1000 sources on a progress display shows from construction until the first execute ends.
class FlagUnflagCommand : public MultipleDataSourceAtOnceCommand {
 public:
  static constexpr int MIN_PROGRESS_BAR_THRESHOLD = 1000;
  FlagUnflagCommand(const MediaSourceList& media, bool flag);
  ~FlagUnflagCommand() override;

 protected:
  void execute_on_all(const DataSourceList& sources) override;
  void undo_on_all(const DataSourceList& sources) override;

 private:
  void mark(const DataSourceList& sources, bool flag);

  bool flag_;
  std::unique_ptr<CommandProgress> progress_;
};

class SetRawDeveloperCommand : public MultipleDataSourceCommand {
 public:
  SetRawDeveloperCommand(const DataViewList& views, RawDeveloper developer);

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  RawDeveloper new_developer_;
  std::map<const DataSource*, RawDeveloper> last_developers_;
  std::map<const DataSource*, std::shared_ptr<PhotoTransformationState>> last_states_;
};

// Moves one medium's exposure time by a shift; the medium keeps or finds its event.
class AdjustDateTimePhotoCommand : public SingleDataSourceCommand {
 public:
  AdjustDateTimePhotoCommand(const std::shared_ptr<MediaSource>& dateable, int64_t time_shift, bool modify_original);
  void execute() override;
  void undo() override;

 private:
  void set_time(int64_t exposure_time);

  int64_t time_shift_;
  bool modify_original_;
  std::shared_ptr<Event> prev_event_;
};

// Shifts each medium by the same amount (keep relativity), or sets every one to the first one's
// time plus the shift; a medium without a time always gets that time. Failed file changes are
// reported together.
class AdjustDateTimePhotosCommand : public MultipleDataSourceCommand {
 public:
  AdjustDateTimePhotosCommand(const DataViewList& views, int64_t time_shift, bool keep_relativity,
                              bool modify_originals);
  void execute() override;
  void undo() override;

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  void set_time(MediaSource& media, int64_t exposure_time);
  void report_failures(const char* one, const char* many);

  int64_t time_shift_;
  bool keep_relativity_;
  bool modify_originals_;
  int64_t new_time_ = 0;
  std::map<const DataSource*, std::shared_ptr<Event>> prev_events_;
  std::map<const DataSource*, int64_t> prev_times_;
  std::vector<std::shared_ptr<DataObject>> error_list_;
};

class DuplicateMultiplePhotosCommand : public MultipleDataSourceCommand {
 public:
  explicit DuplicateMultiplePhotosCommand(const DataViewList& views);
  void execute() override;
  void undo() override;

 protected:
  void execute_on_source(DataSource& source) override;
  void undo_on_source(DataSource& source) override;

 private:
  void connect_destroyed();

  std::map<const DataSource*, std::shared_ptr<LibraryPhoto>> dupes_;
  int failed_ = 0;
  Halcyra::ScopedConnection destroyed_;
};

// Works on its own copy of the media: it forgets each one that is destroyed and drops the history
// when none is left, without touching the caller's list.
class TrashUntrashPhotosCommand : public PageCommand {
 public:
  static constexpr int MIN_PROGRESS = 5;
  TrashUntrashPhotosCommand(const MediaSourceList& sources, bool to_trash);
  void execute() override;
  void undo() override;

  const MediaSourceList& get_sources() const { return sources_; }

 private:
  void run(bool trash);
  void on_destroyed(const std::shared_ptr<DataSource>& source);

  MediaSourceList sources_;
  bool to_trash_;
  Halcyra::Connections destroyed_;
};
