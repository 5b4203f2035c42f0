#pragma once
// The one place that knows every media collection: it finds any media item by its source id, the
// collection for a file, the last import batch and the media of an event, and brackets transactions
// on all media collections at once (in registration order: photos, then videos).
//
// One instance per process, made by init and kept to the end; the registry holds its collections.
#include <giomm/file.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "photos/media/media-source-collection.h"

class MediaCollectionRegistry {
 public:
  static void init();
  static void terminate();
  // Null before init.
  static std::shared_ptr<MediaCollectionRegistry> get_instance();
  // Test-only: forgets the instance, so the next init starts empty.
  static void internal_reset();

  // A later collection with the same type name takes over the lookup; both stay in the list.
  void register_collection(const std::shared_ptr<MediaSourceCollection>& collection);
  std::shared_ptr<MediaSourceCollection> get_collection(const std::string& type_name) const;
  const std::vector<std::shared_ptr<MediaSourceCollection>>& get_all() const { return all_; }

  void freeze_all();
  void thaw_all();
  // One database transaction over every collection, their announcements merged until the commit.
  void begin_transaction_on_all();
  void commit_transaction_on_all();

  // "thumb" for ids that begin so, else the part before the one "-"; none for any other form.
  static std::optional<std::string> get_typename_from_source_id(const std::string& source_id);
  static bool is_valid_source_id(const std::string& source_id);

  // Null for an id of no registered kind or of no form a kind uses.
  std::shared_ptr<MediaSource> fetch_media(const std::string& source_id) const;
  std::optional<ImportID> get_last_import_id() const;
  std::vector<std::string> get_source_ids_for_event_id(EventID event_id) const;
  // The first collection, in registration order, that recognises the file.
  std::shared_ptr<MediaSourceCollection> get_collection_for_file(const Glib::RefPtr<Gio::File>& file) const;

 private:
  std::vector<std::shared_ptr<MediaSourceCollection>> all_;
  std::unordered_map<std::string, std::shared_ptr<MediaSourceCollection>> by_typename_;
};
