/*
 * Keeps the process-wide collection of videos, fills it from the database at start-up and tracks
 * whether saved thumbnails still fit the installed GStreamer plugins. init compares a stored
 * plugin cookie with the current one and sorts the loaded videos into trash, offline bin and the
 * collection itself. The new cookie is stored only after both regeneration notices have arrived.
 * An index by file size, kept up to date as contents change, serves the search for duplicates.
 */
#include "photos/video/video-source-collection.h"

#include <gst/gst.h>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/util/string-utilities.h"

namespace {

// Null until init has made the collection, and again after internal_reset.
std::shared_ptr<VideoSourceCollection> video_global;
bool interpreter_state_changed = false;
// -1 stands for "no cookie", both here and in the value init reads from the configuration.
int current_state = -1;
bool normal_regen_complete = false;
bool offline_regen_complete = false;

// Runs after each notice but acts only when both have come and a change is pending. Storing the
// cookie earlier would make the next start take thumbnails not yet redone as current. With 5 saved
// and 7 current, the first notice does nothing and the second stores 7.
void save_interpreter_state() {
  if (!normal_regen_complete || !offline_regen_complete || !interpreter_state_changed) return;
  HLOG_MESSAGE("saving video interpreter state to configuration system");
  ConfigFacade::get_instance()->set_video_interpreter_state_cookie(current_state);
  interpreter_state_changed = false;
}

}  // namespace

std::string to_string(VideoSourceCollectionState state) {
  switch (state) {
    case VideoSourceCollectionState::ONLINE:
      return "online";
    case VideoSourceCollectionState::OFFLINE:
      return "offline";
    case VideoSourceCollectionState::TRASH:
      return "trash";
    // Covers UNKNOWN and values outside the enumeration.
    default:
      return "unknown";
  }
}

std::shared_ptr<VideoSourceCollection> VideoSourceCollection::create() {
  // make_shared needs a constructor it may call; this local subclass supplies a public one, so the
  // collection's own need not be public.
  struct Made : VideoSourceCollection {};
  return std::make_shared<Made>();
}

VideoSourceCollection::VideoSourceCollection()
    : MediaSourceCollection("VideoSourceCollection", &VideoSourceCollection::get_video_key) {}

std::shared_ptr<VideoSourceCollection> VideoSourceCollection::global() { return video_global; }

// Returns to the state before init. Whoever still holds a shared pointer to the old collection
// keeps it alive.
void VideoSourceCollection::internal_reset() {
  video_global.reset();
  interpreter_state_changed = false;
  current_state = -1;
  normal_regen_complete = offline_regen_complete = false;
}

// The cast is unchecked, here and in the two tests below, so sources passed to them must be Video
// objects.
int64_t VideoSourceCollection::get_video_key(const DataSource& source) {
  return static_cast<const Video&>(source).get_video_id().id;
}

bool VideoSourceCollection::is_video_trashed(const DataSource& source) {
  return static_cast<const Video&>(source).is_trashed();
}

bool VideoSourceCollection::is_video_offline(const DataSource& source) {
  return static_cast<const Video&>(source).is_offline();
}

// The test ignores what was altered and asks for the video's present state, so any alteration
// gives the right answer. The offline bin works the same way.
std::shared_ptr<MediaSourceHoldingTank> VideoSourceCollection::create_trashcan() {
  return MediaSourceHoldingTank::create(
      *this, [](DataSource& source, const Alteration&) { return is_video_trashed(source); }, &get_video_key);
}

std::shared_ptr<MediaSourceHoldingTank> VideoSourceCollection::create_offline_bin() {
  return MediaSourceHoldingTank::create(
      *this, [](DataSource& source, const Alteration&) { return is_video_offline(source); }, &get_video_key);
}

std::vector<std::string> VideoSourceCollection::get_event_source_ids(EventID event_id) const {
  return VideoTable::get_instance()->get_event_source_ids(event_id);
}

// A null from fetch_by_key stays null through the cast.
std::shared_ptr<Video> VideoSourceCollection::fetch(VideoID video_id) const {
  return std::dynamic_pointer_cast<Video>(fetch_by_key(video_id.id));
}

// Brings the size index up to date before the base class is told, so the index already fits the
// new contents by then. Either list may be null.
void VideoSourceCollection::notify_contents_altered(const DataObjectList* added,
                                                    const DataObjectList* removed) {
  if (added)
    for (const auto& object : *added)
      if (auto video = std::dynamic_pointer_cast<Video>(object))
        filesize_to_video_.emplace(video->get_master_filesize(), video);
  if (removed)
    for (const auto& object : *removed) {
      auto video = std::dynamic_pointer_cast<Video>(object);
      if (!video) continue;
      // Several videos can share a size, so the entry is found by identity within that range. The
      // lookup uses the present size: it must equal the size the video was added with, or its
      // entry stays behind.
      auto [first, last] = filesize_to_video_.equal_range(video->get_master_filesize());
      for (auto it = first; it != last; ++it)
        if (it->second == video) {
          filesize_to_video_.erase(it);
          break;
        }
    }
  MediaSourceCollection::notify_contents_altered(added, removed);
}

std::pair<VideoSourceCollectionState, std::shared_ptr<Video>> VideoSourceCollection::get_state_by_file(
    const Glib::RefPtr<Gio::File>& file) {
  // The first match wins, in the order collection, trash, offline bin. The video is null only
  // alongside UNKNOWN or when the match is not a Video.
  if (auto media = fetch_by_master_file(file))
    return {VideoSourceCollectionState::ONLINE, std::dynamic_pointer_cast<Video>(media)};
  if (auto media = get_trashcan().fetch_by_master_file(file))
    return {VideoSourceCollectionState::TRASH, std::dynamic_pointer_cast<Video>(media)};
  if (auto media = get_offline_bin().fetch_by_master_file(file))
    return {VideoSourceCollectionState::OFFLINE, std::dynamic_pointer_cast<Video>(media)};
  return {VideoSourceCollectionState::UNKNOWN, nullptr};
}

// Matches on size and modification time in whole seconds, not on name or content, so several
// videos may fit. Looks through the collection and the offline bin but not the trash, and appends
// to `result` without clearing it.
void VideoSourceCollection::fetch_by_matching_backing(const Glib::RefPtr<Gio::FileInfo>& info,
                                                      MediaSourceList& result) {
  const uint64_t size = uint64_t(info->get_size());
  const int64_t seconds = int64_t(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
  auto consider = [&](const std::shared_ptr<MediaSource>& media) {
    if (media && media->get_filesize() == size && media->get_timestamp() == seconds) result.push_back(media);
  };
  for (const auto& object : get_all()) consider(std::dynamic_pointer_cast<MediaSource>(object));
  for (const auto& media : get_offline_bin_contents()) consider(media);
}

VideoID VideoSourceCollection::get_basename_filesize_duplicate(const std::string& basename,
                                                               uint64_t filesize) const {
  // The size narrows the search, so names are compared only among videos of equal length. The
  // first match is returned, and a default VideoID when there is none.
  auto [first, last] = filesize_to_video_.equal_range(filesize);
  for (auto it = first; it != last; ++it)
    if (utf8_ci_compare(it->second->get_master_file()->get_basename(), basename) == 0)
      return it->second->get_video_id();
  return VideoID();
}

bool VideoSourceCollection::has_interpreter_state_changed() { return interpreter_state_changed; }

void VideoSourceCollection::notify_normal_thumbs_regenerated() {
  // Later notices are ignored until init or internal_reset clears the flag.
  if (normal_regen_complete) return;
  HLOG_MESSAGE("normal video thumbnail regeneration completed");
  normal_regen_complete = true;
  save_interpreter_state();
}

void VideoSourceCollection::notify_offline_thumbs_regenerated() {
  if (offline_regen_complete) return;
  HLOG_MESSAGE("offline video thumbnail regeneration completed");
  offline_regen_complete = true;
  save_interpreter_state();
}

void VideoSourceCollection::init(const ProgressMonitor& monitor) {
  interpreter_state_changed = false;
  current_state = -1;
  normal_regen_complete = offline_regen_complete = false;

  // Must come before the registry is asked for its cookie below.
  VideoReader::ensure_media_framework();
  const int saved_state = ConfigFacade::get_instance()->get_video_interpreter_state_cookie();
  // GStreamer changes this number when plugin features are added or removed, so a different value
  // means that other formats may now be decodable.
  current_state = int(gst_registry_get_feature_list_cookie(gst_registry_get()));
  if (saved_state == -1) {
    HLOG_MESSAGE("interpreter state cookie not found; assuming all video thumbnails are out of date");
    interpreter_state_changed = true;
  } else if (saved_state != current_state) {
    HLOG_MESSAGE("interpreter state has changed; video thumbnails may be out of date");
    interpreter_state_changed = true;
  }

  // Made before the rows are loaded, since the batches at the end are added through it.
  video_global = create();

  std::vector<VideoRow> rows = VideoTable::get_instance()->get_all();
  MediaSourceList trashed, offline, others;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Moves the row out, so rows[i] must not be read after this; only the count is still used.
    auto video = Video::create(std::move(rows[i]));
    // After a plugin change the verdict stored in the row no longer counts, for trashed and
    // offline videos too.
    if (interpreter_state_changed) video->set_is_interpretable(false);
    // Trash is tested first, so a video that is both trashed and offline goes to the trash.
    if (video->is_trashed())
      trashed.push_back(video);
    else if (video->is_offline())
      offline.push_back(video);
    else
      others.push_back(video);
    if (monitor) monitor(i, rows.size(), true);
  }
  video_global->add_many_to_trash(trashed);
  video_global->add_many_to_offline(offline);
  video_global->add_many(DataObjectList(others.begin(), others.end()));
}
