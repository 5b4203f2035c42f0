/*
 * Keeps one process-wide registry of media collections and answers questions about media by asking
 * them. Collections enter through register_collection into a list, walked in registration order
 * for bulk calls and merged answers, and a map by type name. fetch_media cuts the type name out of
 * a source id, finds the collection in the map and lets it resolve the whole id.
 */
#include "photos/media/media-collection-registry.h"

#include "common/log.h"

namespace {
// A reference to a function-local static: it exists from the first call on, and init and
// internal_reset can change the pointer in place.
std::shared_ptr<MediaCollectionRegistry>& instance() {
  static std::shared_ptr<MediaCollectionRegistry> registry;
  return registry;
}
}  // namespace

void MediaCollectionRegistry::init() {
  if (!instance()) instance() = std::make_shared<MediaCollectionRegistry>();
}

// The instance stays, as its collections live to the end of the process.
void MediaCollectionRegistry::terminate() {}

std::shared_ptr<MediaCollectionRegistry> MediaCollectionRegistry::get_instance() { return instance(); }

void MediaCollectionRegistry::internal_reset() { instance().reset(); }

void MediaCollectionRegistry::register_collection(const std::shared_ptr<MediaSourceCollection>& collection) {
  if (!collection) {
    HLOG_CRITICAL("register_collection: assertion 'collection != NULL' failed");
    return;
  }
  // The bulk calls walk this list, so a collection registered twice would be frozen, thawed, begun
  // and committed twice.
  all_.push_back(collection);
  by_typename_[collection->get_typename()] = collection;
}

std::shared_ptr<MediaSourceCollection> MediaCollectionRegistry::get_collection(
    const std::string& type_name) const {
  auto it = by_typename_.find(type_name);
  return it != by_typename_.end() ? it->second : nullptr;
}

void MediaCollectionRegistry::freeze_all() {
  for (const auto& collection : all_) collection->freeze_notifications();
}

void MediaCollectionRegistry::thaw_all() {
  for (const auto& collection : all_) collection->thaw_notifications();
}

// Pair with commit_transaction_on_all and register nothing in between: a collection added
// meanwhile would get a commit without a begin.
void MediaCollectionRegistry::begin_transaction_on_all() {
  for (const auto& collection : all_) collection->get_transaction_controller().begin();
}

void MediaCollectionRegistry::commit_transaction_on_all() {
  for (const auto& collection : all_) collection->get_transaction_controller().commit();
}

std::optional<std::string> MediaCollectionRegistry::get_typename_from_source_id(
    const std::string& source_id) {
  // Tested first because these ids need no dash: "thumb1f" gives "thumb", while "video-1f" gives
  // "video" through the dash and "video-1-f" gives nothing.
  if (source_id.rfind("thumb", 0) == 0) return std::string("thumb");
  auto dash = source_id.find('-');
  if (dash == std::string::npos || source_id.find('-', dash + 1) != std::string::npos) return std::nullopt;
  return source_id.substr(0, dash);
}

bool MediaCollectionRegistry::is_valid_source_id(const std::string& source_id) {
  return source_id.rfind("thumb", 0) == 0 || source_id.rfind("video-", 0) == 0;
}

std::shared_ptr<MediaSource> MediaCollectionRegistry::fetch_media(const std::string& source_id) const {
  std::optional<std::string> type_name = get_typename_from_source_id(source_id);
  // Ids come from stored texts and the command line: a malformed one names nothing.
  if (!type_name) return nullptr;
  auto collection = get_collection(*type_name);
  if (!collection) {
    HLOG_CRITICAL("source id '%s' has unrecognized media type '%s'", source_id.c_str(), type_name->c_str());
    return nullptr;
  }
  return collection->fetch_by_source_id(source_id);
}

std::optional<ImportID> MediaCollectionRegistry::get_last_import_id() const {
  // Zero stands for "no import yet", so only positive ids count. With 100 from one collection and
  // 250 from another the answer is 250.
  ImportID last(0);
  for (const auto& collection : all_) {
    std::optional<ImportID> id = collection->get_last_import_id();
    if (id && id->id > last.id) last = *id;
  }
  if (last.id > 0) return last;
  return std::nullopt;
}

std::vector<std::string> MediaCollectionRegistry::get_source_ids_for_event_id(EventID event_id) const {
  std::vector<std::string> ids;
  for (const auto& collection : all_) {
    std::vector<std::string> more = collection->get_event_source_ids(event_id);
    ids.insert(ids.end(), more.begin(), more.end());
  }
  return ids;
}

std::shared_ptr<MediaSourceCollection> MediaCollectionRegistry::get_collection_for_file(
    const Glib::RefPtr<Gio::File>& file) const {
  for (const auto& collection : all_)
    if (collection->is_file_recognized(file)) return collection;
  return nullptr;
}
