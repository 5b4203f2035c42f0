/*
 * Keeps a medium in step with its collection, its event and its search keywords as it changes.
 * Alterations pass through notify_altered, which refreshes the keywords, tells the event and then
 * lets the base class announce. A change of event stores the new id, moves the item between the
 * two events and ends in that same path. Deleting the master file also clears away the import
 * directories this leaves empty.
 */
#include "photos/media/media-source.h"

#include "common/log.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/transaction-controller.h"
#include "photos/util/file-utilities.h"
#include "photos/util/input-text.h"
#include "photos/util/string-utilities.h"

BackingFileState BackingFileState::from_photo_row(const BackingPhotoRow& row,
                                                  std::optional<std::string> md5) {
  return BackingFileState(row.filepath.value_or(""), row.filesize, row.timestamp, std::move(md5));
}

void MediaSource::notify_master_replaced(const Glib::RefPtr<Gio::File>& old_file,
                                         const Glib::RefPtr<Gio::File>& new_file) {
  // The collection's file index follows every member; it is told first, as its connection was the
  // first one made.
  if (auto* collection = dynamic_cast<MediaSourceCollection*>(get_membership()))
    collection->on_master_replaced(std::static_pointer_cast<MediaSource>(shared_from_this()), old_file, new_file);
  master_replaced_.emit(old_file, new_file);
}

std::string MediaSource::get_basename() const { return get_file()->get_basename(); }

// Keys a file by its local path, or by its URI when it has none; a null file gives an empty key.
std::string MediaSource::file_key(const Glib::RefPtr<Gio::File>& file) {
  if (!file) return {};
  std::string path = file->get_path();
  return path.empty() ? file->get_uri() : path;
}

std::string MediaSource::get_name() const {
  std::optional<std::string> title = get_title();
  return is_string_empty(title) ? get_basename() : *title;
}

void MediaSource::update_indexable_keywords() { make_indexable_keywords(); }

void MediaSource::make_indexable_keywords() const {
  indexable_keywords_ = prepare_indexable_strings({get_title(), get_basename(), get_comment()});
  keywords_made_ = true;
}

// Built on the first request. The flag is tested rather than the value, so an absent result is not
// worked out again on each call.
std::optional<std::string> MediaSource::get_indexable_keywords() const {
  if (!keywords_made_) make_indexable_keywords();
  return indexable_keywords_;
}

void MediaSource::notify_altered(const Alteration::Ptr& alteration) {
  Alteration::Ptr announced = alteration;
  // The comment is part of the keywords too: without it a changed comment would stay unfindable until
  // the next rename.
  if (alteration &&
      (alteration->has_detail("metadata", "name") || alteration->has_detail("metadata", "comment") ||
       alteration->has_detail("backing", "master"))) {
    // Rebuilt before anything is announced, so a listener that reads the keywords during this
    // alteration finds the new text.
    update_indexable_keywords();
    announced = alteration->compress(*Alteration::create("indexable", "keywords"));
  }
  // The event keeps its order and key item without a view of every member: it hears first, as its
  // views did. A held item is out of sight.
  if (announced && !get_holding_tank())
    if (auto event = get_event()) event->internal_notify_member_altered(*this, *announced);
  ThumbnailSource::notify_altered(announced);
}

std::optional<std::string> MediaSource::prep_title(const std::optional<std::string>& text) {
  using O = PrepareInputTextOptions;
  return prepare_input_text(text, O::VALIDATE | O::INVALID_IS_NULL | O::STRIP | O::STRIP_CRLF | O::NORMALIZE,
                            1024);
}

std::optional<std::string> MediaSource::prep_comment(const std::optional<std::string>& text) {
  using O = PrepareInputTextOptions;
  // Unlike a title, a comment keeps its line breaks: STRIP_CRLF is left out.
  return prepare_input_text(text, O::VALIDATE | O::INVALID_IS_NULL | O::STRIP | O::NORMALIZE, -1);
}

namespace {
std::function<Glib::RefPtr<Gio::File>()>& import_dir_provider() {
  static std::function<Glib::RefPtr<Gio::File>()> provider;
  return provider;
}
}  // namespace

void MediaSource::set_import_dir_provider(std::function<Glib::RefPtr<Gio::File>()> provider) {
  import_dir_provider() = std::move(provider);
}

// The result speaks for the master file alone; trouble with the directories is only logged.
bool MediaSource::delete_original_file() {
  Glib::RefPtr<Gio::File> file = get_master_file();
  bool ok = true;
  try {
    file->remove();
  } catch (const Glib::Error& error) {
    HLOG_MESSAGE("Unable to delete original photo %s: %s", file->get_parse_name().c_str(),
                 error.what().c_str());
    ok = false;
  }
  Glib::RefPtr<Gio::File> import_dir =
      import_dir_provider() ? import_dir_provider()() : Glib::RefPtr<Gio::File>();
  // Without a provider, or for a file outside the import directory, no directory is touched. The
  // upward walk relies on this check, as it stops only on reaching the import directory.
  if (!import_dir || !file->has_prefix(import_dir)) return ok;
  // With import directory /p and file /p/a/b/x.jpg, it tries /p/a/b, then /p/a, and stops at /p.
  // The first directory that still has contents ends the walk.
  for (Glib::RefPtr<Gio::File> parent = file->get_parent(); parent && !parent->equal(import_dir);
       parent = parent->get_parent()) {
    bool empty = false;
    try {
      empty = query_is_directory_empty(parent);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to query file info for %s: %s", parent->get_parse_name().c_str(),
                   error.what().c_str());
      break;
    }
    if (!empty) break;
    try {
      parent->remove();
      HLOG_DEBUG("Deleted empty directory %s", parent->get_parse_name().c_str());
    } catch (const Glib::Error& error) {
      HLOG_MESSAGE("Unable to delete empty directory %s: %s", parent->get_parse_name().c_str(),
                   error.what().c_str());
    }
  }
  return ok;
}

// The cached event is returned without comparing ids, so code that changes the event id must reset
// event_ too. An expired or empty cache falls back to a lookup by id.
std::shared_ptr<Event> MediaSource::get_event() const {
  if (auto event = event_.lock()) return event;
  EventID event_id = get_event_id();
  if (event_id.is_invalid() || !Event::global()) return nullptr;
  auto event = Event::global()->fetch(event_id);
  event_ = event;
  return event;
}

bool MediaSource::set_event(const std::shared_ptr<Event>& event) {
  EventID event_id = event ? event->get_event_id() : EventID();
  if (event_id == get_event_id()) return true;
  // Looked up, not only the cache: an item loaded with its event sits in that event's views before
  // anyone asked for its event.
  std::shared_ptr<Event> old_event = get_event();
  // The old event had to be fetched before this, since a lookup after it would use the new id. On
  // failure neither event has been touched.
  if (!set_event_id(event_id)) return false;
  auto self = std::static_pointer_cast<MediaSource>(shared_from_this());
  if (old_event) old_event->detach(*this);
  if (event) event->attach(self);
  // Set before the announcement, because notify_altered calls get_event to find the event to tell.
  event_ = event;
  notify_altered(Alteration::create("metadata", "event"));
  return true;
}

// Moves a batch within one transaction, attaching all items to the new event in a single call. A
// null event just detaches them.
void MediaSource::set_many_to_event(const std::vector<std::shared_ptr<MediaSource>>& media,
                                    const std::shared_ptr<Event>& event, TransactionController& controller) {
  EventID event_id = event ? event->get_event_id() : EventID();
  controller.begin();
  for (const auto& item : media) {
    if (auto old_event = item->get_event()) old_event->detach(*item);
    item->set_event_id(event_id);
    item->event_ = event;
  }
  if (event) event->attach_many(media);
  auto alteration = Alteration::create("metadata", "event");
  // Announced only once every item is attached, so the new event already holds the whole batch
  // when it hears of the first change.
  for (const auto& item : media) item->notify_altered(alteration);
  controller.commit();
}
