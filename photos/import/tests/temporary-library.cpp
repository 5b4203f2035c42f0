/*
 * Sets up the library's global state on the caller's folders and takes it down again. Opening goes
 * from the database and its tables through the thumbnail cache and media registry to photos,
 * events, tags and tombstones; closing resets the tags first and terminates the database last.
 */
#include "photos/import/tests/temporary-library.h"

#include "photos/config/config-facade.h"
#include "photos/db/backing-photo-table.h"
#include "photos/db/database-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"
#include "photos/db/video-table.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/media/event.h"
#include "photos/media/media-collection-registry.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tag.h"
#include "photos/tombstone/tombstone.h"

namespace ImportTest {

void open_library(const std::string& dir, const std::string& library) {
  ConfigFacade::get_instance()->set_import_dir(library);
  DatabaseTable::init(dir + "/photo.db");
  PhotoTable::get_instance();
  TagTable::get_instance();
  BackingPhotoTable::get_instance();
  VideoTable::get_instance();
  ThumbnailCache::init(dir + "/cache");
  MediaCollectionRegistry::init();
  LibraryPhoto::init();
  // The photo collection is handed to the registry, so both have to be initialised by the calls
  // just above.
  MediaCollectionRegistry::get_instance()->register_collection(LibraryPhoto::global());
  Event::init();
  Tag::init();
  Tombstone::init();
}

void close_library() {
  Tag::internal_reset();
  Event::internal_reset();
  LibraryPhoto::internal_reset();
  MediaCollectionRegistry::internal_reset();
  ThumbnailCache::terminate();
  DatabaseTable::terminate();
}

}  // namespace ImportTest
