/*
 * Holds the library's photos and the indexes that find them by file, by size and by where they
 * are: online, in the trash or offline. The trash and the offline bin are holding tanks with file
 * indexes of their own, updated from the signals of the photos they hold. The collection's indexes
 * follow its change notices, and sizes are remembered per photo so that they can be taken out
 * again after the photo's rows have changed. File lookups ask the collection first and the tanks
 * after it. After an import the photos' keywords are gathered per tag and then attached.
 */
#include "photos/library-photo/library-photo-source-collection.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "common/log.h"
#include "photos/core/detail/cast.h"
#include "photos/core/detail/check.h"
#include "photos/core/detail/reserve.h"
#include "photos/db/photo-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/library-photo/library-photo.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/util/string-utilities.h"

namespace {

// Maps are keyed by URI because two handles for one location are different pointers. A null file
// gives the empty string.
std::string key(const Glib::RefPtr<Gio::File>& file) { return file ? file->get_uri() : std::string(); }

std::shared_ptr<LibraryPhoto> as_photo(const std::shared_ptr<DataObject>& object) {
  return std::dynamic_pointer_cast<LibraryPhoto>(object);
}

std::vector<Glib::RefPtr<Gio::File>> development_files(const LibraryPhoto& photo) {
  return photo.get_raw_developer_files().value_or(std::vector<Glib::RefPtr<Gio::File>>{});
}

// Takes out a single matching pair and leaves equal ones in place. Returning right after the erase
// matters, as the iterator is no longer valid.
template <class Map>
void erase_pair(Map& map, const typename Map::key_type& k, const typename Map::mapped_type& v) {
  auto [first, last] = map.equal_range(k);
  for (auto it = first; it != last; ++it)
    if (it->second == v) {
      map.erase(it);
      return;
    }
}

}  // namespace

const char* to_string(LibraryPhotoSourceCollectionState state) {
  switch (state) {
    case LibraryPhotoSourceCollectionState::ONLINE: return "online";
    case LibraryPhotoSourceCollectionState::OFFLINE: return "offline";
    case LibraryPhotoSourceCollectionState::TRASH: return "trash";
    case LibraryPhotoSourceCollectionState::EDITABLE: return "editable";
    case LibraryPhotoSourceCollectionState::DEVELOPER: return "developer";
    default: return "unknown";
  }
}

// The holding tank.

LibraryPhotoSourceHoldingTank::LibraryPhotoSourceHoldingTank(MediaSourceCollection& sources, KeepCheck check_to_keep)
    : MediaSourceHoldingTank(sources, std::move(check_to_keep), LibraryPhotoSourceCollection::get_photo_key) {}

std::shared_ptr<LibraryPhotoSourceHoldingTank> LibraryPhotoSourceHoldingTank::create(MediaSourceCollection& sources,
                                                                                     KeepCheck check_to_keep) {
  return std::shared_ptr<LibraryPhotoSourceHoldingTank>(
      new LibraryPhotoSourceHoldingTank(sources, std::move(check_to_keep)));
}

LibraryPhotoSourceHoldingTank::~LibraryPhotoSourceHoldingTank() = default;

// Knows editable and developer files only; the callers here ask for the master file first. A file
// listed as both is answered with the editable's photo.
std::shared_ptr<LibraryPhoto> LibraryPhotoSourceHoldingTank::fetch_by_backing_file(const Glib::RefPtr<Gio::File>& file) const {
  if (auto found = editable_file_to_photo_.find(key(file)); found != editable_file_to_photo_.end()) return found->second;
  if (auto found = development_file_to_photo_.find(key(file)); found != development_file_to_photo_.end())
    return found->second;
  return nullptr;
}

// Each file is entered both ways: URI to photo for the lookup, and photo to URI so that
// forget_files() can undo it from the recorded keys, whatever files the photo names by then.
void LibraryPhotoSourceHoldingTank::enter_files(const std::shared_ptr<LibraryPhoto>& photo) {
  if (auto editable = photo->get_editable_file()) {
    editable_file_to_photo_[key(editable)] = photo;
    photo_to_editable_files_.emplace(photo.get(), key(editable));
  }
  for (const auto& file : development_files(*photo)) {
    development_file_to_photo_[key(file)] = photo;
    photo_to_development_files_.emplace(photo.get(), key(file));
  }
}

// The URIs are read from the reverse maps before those are cleared; in the other order the forward
// entries would stay and keep the photo alive.
void LibraryPhotoSourceHoldingTank::forget_files(const LibraryPhoto& photo) {
  auto [ef, el] = photo_to_editable_files_.equal_range(&photo);
  for (auto it = ef; it != el; ++it) editable_file_to_photo_.erase(it->second);
  photo_to_editable_files_.erase(&photo);
  auto [df, dl] = photo_to_development_files_.equal_range(&photo);
  for (auto it = df; it != dl; ++it) development_file_to_photo_.erase(it->second);
  photo_to_development_files_.erase(&photo);
}

// Indexes the photos that enter the tank, listens to them while they are held, and undoes both
// when they leave. The base class is told last, with the indexes already up to date.
void LibraryPhotoSourceHoldingTank::notify_contents_altered(const DataSourceList* added, const DataSourceList* removed) {
  if (added) {
    for (const auto& source : *added) {
      auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
      if (!photo) continue;
      enter_files(photo);
      std::weak_ptr<LibraryPhoto> weak = photo;
      // A shared pointer captured by the photo's own signals would hold the photo for as long as
      // they are connected, so the handlers get a bare one and make a shared one when they run.
      LibraryPhoto* raw = photo.get();
      auto& handlers = handlers_[raw];
      handlers += photo->signal_editable_replaced().connect([this, raw](const Glib::RefPtr<Gio::File>& old_file,
                                                                        const Glib::RefPtr<Gio::File>& new_file) {
        // Either file may be null, for a first editable or a removed one. The old entry goes
        // before the new one comes, so replacing a file by one of the same URI leaves it indexed.
        if (old_file) {
          editable_file_to_photo_.erase(key(old_file));
          erase_pair(photo_to_editable_files_, raw, key(old_file));
        }
        if (new_file) {
          editable_file_to_photo_[key(new_file)] = std::static_pointer_cast<LibraryPhoto>(raw->shared_from_this());
          photo_to_editable_files_.emplace(raw, key(new_file));
        }
      });
      handlers += photo->signal_raw_development_modified().connect([this, raw] {
        // The signal does not say which files changed, so all recorded ones are dropped and the
        // current list is entered afresh.
        auto [df, dl] = photo_to_development_files_.equal_range(raw);
        for (auto it = df; it != dl; ++it) development_file_to_photo_.erase(it->second);
        photo_to_development_files_.erase(raw);
        auto self = std::static_pointer_cast<LibraryPhoto>(raw->shared_from_this());
        for (const auto& file : development_files(*raw)) {
          development_file_to_photo_[key(file)] = self;
          photo_to_development_files_.emplace(raw, key(file));
        }
      });
    }
  }
  if (removed) {
    for (const auto& source : *removed) {
      auto* photo = dynamic_cast<LibraryPhoto*>(source.get());
      if (!photo) continue;
      forget_files(*photo);
      handlers_.erase(photo);
    }
  }
  MediaSourceHoldingTank::notify_contents_altered(added, removed);
}

// The collection.

LibraryPhotoSourceCollection::LibraryPhotoSourceCollection()
    : MediaSourceCollection("LibraryPhotoSourceCollection", get_photo_key) {
  tank_relays_ += get_trashcan().signal_contents_altered().connect(
      [this](const DataSourceList* a, const DataSourceList* r) { signal_trashcan_contents_altered().emit(a, r); });
  tank_relays_ += get_offline_bin().signal_contents_altered().connect(
      [this](const DataSourceList* a, const DataSourceList* r) { signal_offline_contents_altered().emit(a, r); });
}

std::shared_ptr<LibraryPhotoSourceCollection> LibraryPhotoSourceCollection::create() {
  return std::make_shared<LibraryPhotoSourceCollection>();
}

LibraryPhotoSourceCollection::~LibraryPhotoSourceCollection() {
  // The relays call into this object, so they go first, before members and base class are
  // destroyed.
  tank_relays_.clear();
}

// The static cast relies on the source being a Photo. The tanks use the same key, so a photo keeps
// its key when it moves between them and the collection.
int64_t LibraryPhotoSourceCollection::get_photo_key(const DataSource& source) {
  return static_cast<const Photo&>(source).get_photo_id().id;
}

std::shared_ptr<MediaSourceHoldingTank> LibraryPhotoSourceCollection::create_trashcan() {
  // The check looks at the photo's present state and not at the alteration that led to it. The
  // offline bin does the same with is_offline().
  return LibraryPhotoSourceHoldingTank::create(
      *this, [](DataSource& source, const Alteration&) { return static_cast<LibraryPhoto&>(source).is_trashed(); });
}

std::shared_ptr<MediaSourceHoldingTank> LibraryPhotoSourceCollection::create_offline_bin() {
  return LibraryPhotoSourceHoldingTank::create(
      *this, [](DataSource& source, const Alteration&) { return static_cast<LibraryPhoto&>(source).is_offline(); });
}

LibraryPhotoSourceHoldingTank& LibraryPhotoSourceCollection::trash_tank() {
  return static_cast<LibraryPhotoSourceHoldingTank&>(get_trashcan());
}

LibraryPhotoSourceHoldingTank& LibraryPhotoSourceCollection::offline_tank() {
  return static_cast<LibraryPhotoSourceHoldingTank&>(get_offline_bin());
}

bool LibraryPhotoSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const LibraryPhoto*>(&source) != nullptr;
}

bool LibraryPhotoSourceCollection::is_file_recognized(const FileRef& file) const {
  return photo_file_format_is_file_supported(file);
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::fetch(PhotoID photo_id) const {
  std::shared_ptr<DataSource> source = fetch_by_key(photo_id.id);
  auto* photo = PhotosCoreDetail::cast<LibraryPhoto>(source.get());
  // The result takes over the reference held by source and points at the cast object, so the count
  // is not raised again. The pointer is taken beforehand because source is empty after the move.
  return photo ? std::shared_ptr<LibraryPhoto>(std::move(source), photo) : nullptr;
}

std::shared_ptr<MediaSource> LibraryPhotoSourceCollection::fetch_by_numeric_id(int64_t id) const {
  return fetch(PhotoID(id));
}

std::shared_ptr<MediaSource> LibraryPhotoSourceCollection::fetch_by_source_id(const std::string& source_id) const {
  // The registry hands only ids of the photo prefix here; anything else names no photo.
  if (source_id.rfind(Photo::TYPENAME, 0) != 0 || source_id.size() == 5) return nullptr;
  // Parsed in place: tags name every photo they hold by this id at start-up.
  const std::string_view digits = std::string_view(source_id).substr(5);
  // Sixteen hex digits fill 64 bits, so a longer text can't fit. After this test from_chars reads
  // every digit and can't fail: 000000000000002a gives 42, and sixteen f's become -1 in the cast
  // below.
  if (digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return nullptr;
  uint64_t id = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
  return fetch_by_numeric_id(static_cast<int64_t>(id));
}

std::vector<std::string> LibraryPhotoSourceCollection::get_event_source_ids(EventID event_id) const {
  return PhotoTable::get_instance()->get_event_source_ids(event_id);
}

bool LibraryPhotoSourceCollection::has_backlink(const SourceBacklink& backlink) const {
  // The tanks are reached through non-const getters, hence the cast. A link held only by a trashed
  // or offline photo counts as present.
  auto* self = const_cast<LibraryPhotoSourceCollection*>(this);
  return MediaSourceCollection::has_backlink(backlink) || self->get_trashcan().has_backlink(backlink) ||
         self->get_offline_bin().has_backlink(backlink);
}

void LibraryPhotoSourceCollection::remove_backlink(const SourceBacklink& backlink) {
  get_trashcan().remove_backlink(backlink);
  get_offline_bin().remove_backlink(backlink);
  MediaSourceCollection::remove_backlink(backlink);
}

// File and size bookkeeping of the members.

void LibraryPhotoSourceCollection::enter_sizes(const std::shared_ptr<LibraryPhoto>& photo, bool master, bool editable,
                                               bool developments, int64_t minimum_development_size) {
  if (master) {
    // A photo without a master row is entered under 0. The entry itself matters:
    // notify_items_altered() takes it as the sign that the photo is a member.
    const int64_t size = photo->get_master_photo_row() ? photo->get_master_photo_row()->filesize : 0;
    filesize_to_photo_[size].push_back(photo);
    photo_to_master_filesize_[photo.get()] = size;
  }
  if (editable) {
    if (auto row = photo->get_editable_photo_row(); row && row->filesize >= 0) {
      filesize_to_photo_[row->filesize].push_back(photo);
      photo_to_editable_filesize_[photo.get()] = row->filesize;
    }
  }
  if (developments) {
    for (const auto& row : photo->get_raw_development_photo_rows().value_or(std::vector<BackingPhotoRow>{})) {
      // Callers choose the floor: 0 on entry into the collection lets developments of no bytes in,
      // 1 after a modification leaves them out.
      if (row.filesize < minimum_development_size) continue;
      filesize_to_photo_[row.filesize].push_back(photo);
      photo_to_raw_development_filesize_.emplace(photo.get(), row.filesize);
    }
  }
}

// Drops one listing of the photo, not all. A photo whose master and editable are both 5000 bytes
// stands twice under 5000; taking the editable out leaves the master's listing. An unknown size or
// photo changes nothing, and an emptied size is removed.
void LibraryPhotoSourceCollection::remove_size(const LibraryPhoto& photo, int64_t size) {
  auto found = filesize_to_photo_.find(size);
  if (found == filesize_to_photo_.end()) return;
  auto& photos = found->second;
  auto at = std::find_if(photos.begin(), photos.end(), [&](const auto& p) { return p.get() == &photo; });
  if (at == photos.end()) return;
  photos.erase(at);
  if (photos.empty()) filesize_to_photo_.erase(found);
}

void LibraryPhotoSourceCollection::notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) {
  if (added) {
    PhotosCoreDetail::reserve_more(photo_to_master_filesize_, added->size());
    PhotosCoreDetail::reserve_more(filesize_to_photo_, added->size());
    for (const auto& object : *added) {
      auto photo = as_photo(object);
      if (!photo) continue;
      if (auto editable = photo->get_editable_file()) editable_file_table_[key(editable)] = photo;
      for (const auto& file : development_files(*photo)) development_file_table_[key(file)] = photo;
      enter_sizes(photo, true, true, true, 0);
    }
  }
  if (removed) {
    for (const auto& object : *removed) {
      auto photo = as_photo(object);
      if (!photo) continue;
      if (auto editable = photo->get_editable_file()) editable_file_table_.erase(key(editable));
      for (const auto& file : development_files(*photo)) development_file_table_.erase(key(file));
      // The sizes recorded on entry are used, not those of the photo's rows: a row may have
      // changed since, and its new size would not find the old listing.
      if (auto found = photo_to_master_filesize_.find(photo.get()); found != photo_to_master_filesize_.end()) {
        remove_size(*photo, found->second);
        photo_to_master_filesize_.erase(found);
      }
      if (auto found = photo_to_editable_filesize_.find(photo.get()); found != photo_to_editable_filesize_.end()) {
        remove_size(*photo, found->second);
        photo_to_editable_filesize_.erase(found);
      }
      auto [df, dl] = photo_to_raw_development_filesize_.equal_range(photo.get());
      for (auto it = df; it != dl; ++it) remove_size(*photo, it->second);
      photo_to_raw_development_filesize_.erase(photo.get());
    }
  }
  MediaSourceCollection::notify_contents_altered(added, removed);
}

void LibraryPhotoSourceCollection::notify_items_altered(const AlterationMap& items) {
  for (const auto& [object, alteration] : items) {
    if (!alteration->has_detail("image", "master") && !alteration->has_detail("image", "editable")) continue;
    auto photo = as_photo(object);
    // Alterations may name photos whose sizes are not indexed; entering them here would list a
    // photo that is not a member.
    if (!photo || !photo_to_master_filesize_.count(photo.get())) continue;
    // Old sizes go out by the recorded values before the new ones come in: a master that grew from
    // 1000 to 1200 bytes leaves 1000 and is listed under 1200. Developments are left alone, as
    // on_raw_development_modified() looks after them.
    remove_size(*photo, photo_to_master_filesize_[photo.get()]);
    photo_to_master_filesize_.erase(photo.get());
    if (auto found = photo_to_editable_filesize_.find(photo.get()); found != photo_to_editable_filesize_.end()) {
      remove_size(*photo, found->second);
      photo_to_editable_filesize_.erase(found);
    }
    enter_sizes(photo, true, true, false, 0);
  }
  MediaSourceCollection::notify_items_altered(items);
}

void LibraryPhotoSourceCollection::on_raw_development_modified(const std::shared_ptr<LibraryPhoto>& photo) {
  auto [df, dl] = photo_to_raw_development_filesize_.equal_range(photo.get());
  for (auto it = df; it != dl; ++it) remove_size(*photo, it->second);
  photo_to_raw_development_filesize_.erase(photo.get());
  for (const auto& file : development_files(*photo)) development_file_table_[key(file)] = photo;
  enter_sizes(photo, false, false, true, 1);
}

void LibraryPhotoSourceCollection::on_editable_replaced(const std::shared_ptr<LibraryPhoto>& photo,
                                                        const FileRef& old_file, const FileRef& new_file) {
  if (old_file) editable_file_table_.erase(key(old_file));
  if (new_file) editable_file_table_[key(new_file)] = photo;
}

// Lookups.

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::fetch_by_editable_file(const FileRef& file) const {
  auto found = editable_file_table_.find(key(file));
  return found == editable_file_table_.end() ? nullptr : found->second;
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::fetch_by_raw_development_file(const FileRef& file) const {
  auto found = development_file_table_.find(key(file));
  return found == development_file_table_.end() ? nullptr : found->second;
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::get_trashed_by_file(const FileRef& file) {
  if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(trash_tank().fetch_by_master_file(file))) return photo;
  return trash_tank().fetch_by_backing_file(file);
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::get_offline_by_file(const FileRef& file) {
  if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(offline_tank().fetch_by_master_file(file))) return photo;
  return offline_tank().fetch_by_backing_file(file);
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::get_trashed_by_md5(const std::string& md5) {
  return std::dynamic_pointer_cast<LibraryPhoto>(get_trashcan().fetch_by_md5(md5));
}

std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::get_offline_by_md5(const std::string& md5) {
  return std::dynamic_pointer_cast<LibraryPhoto>(get_offline_bin().fetch_by_md5(md5));
}

// Tries the collection's three kinds of file before the trash and the offline bin, and the first
// hit decides. A file that is an online photo's editable and a trashed photo's master thus answers
// EDITABLE. The state is set on every path, UNKNOWN with a null photo.
std::shared_ptr<LibraryPhoto> LibraryPhotoSourceCollection::get_state_by_file(const FileRef& file,
                                                                            LibraryPhotoSourceCollectionState& state) {
  using State = LibraryPhotoSourceCollectionState;
  if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(fetch_by_master_file(file))) {
    state = State::ONLINE;
    return photo;
  }
  if (auto photo = fetch_by_editable_file(file)) {
    state = State::EDITABLE;
    return photo;
  }
  if (auto photo = fetch_by_raw_development_file(file)) {
    state = State::DEVELOPER;
    return photo;
  }
  if (auto photo = get_trashed_by_file(file)) {
    state = State::TRASH;
    return photo;
  }
  if (auto photo = get_offline_by_file(file)) {
    state = State::OFFLINE;
    return photo;
  }
  state = State::UNKNOWN;
  return nullptr;
}

PhotoID LibraryPhotoSourceCollection::get_basename_filesize_duplicate(const std::string& basename,
                                                                      int64_t filesize) const {
  // The size narrows the search before names are compared. Case is ignored, so IMG_1.JPG and
  // img_1.jpg of equal size are duplicates; the first one found is returned, and a default PhotoID
  // stands for none.
  auto found = filesize_to_photo_.find(filesize);
  if (found == filesize_to_photo_.end()) return PhotoID();
  for (const auto& photo : found->second)
    if (utf8_ci_compare(photo->get_master_file()->get_basename(), basename) == 0) return photo->get_photo_id();
  return PhotoID();
}

void LibraryPhotoSourceCollection::fetch_by_matching_backing(const Glib::RefPtr<Gio::FileInfo>& info,
                                                             LibraryPhotoList& matches_master,
                                                             LibraryPhotoList& matches_editable,
                                                             LibraryPhotoList& matched_development) {
  // One photo can land in all three lists, but a comparison adds it at most once to each: the loop
  // over developments stops at the first match.
  auto compare = [&](const std::shared_ptr<LibraryPhoto>& photo) {
    if (auto row = photo->get_master_photo_row(); row && row->matches_file_info(info)) matches_master.push_back(photo);
    if (auto row = photo->get_editable_photo_row(); row && row->matches_file_info(info))
      matches_editable.push_back(photo);
    for (const auto& row : photo->get_raw_development_photo_rows().value_or(std::vector<BackingPhotoRow>{})) {
      if (row.matches_file_info(info)) {
        matched_development.push_back(photo);
        break;
      }
    }
  };
  // A photo entered under several of its sizes is compared once.
  std::vector<const LibraryPhoto*> seen;
  if (auto found = filesize_to_photo_.find(info->get_size()); found != filesize_to_photo_.end()) {
    for (const auto& photo : found->second) {
      if (std::find(seen.begin(), seen.end(), photo.get()) != seen.end()) continue;
      seen.push_back(photo.get());
      compare(photo);
    }
  }
  // The size index covers the collection's members only, so each offline photo is compared
  // whatever its size; trashed photos are not looked at.
  for (const auto& held : get_offline_bin().get_all())
    if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(held)) compare(photo);
}

// Reimport notices.

void LibraryPhotoSourceCollection::notify_master_reimported(LibraryPhoto& photo,
                                                            const std::shared_ptr<PhotoMetadata>& metadata) {
  master_reimported_.emit(photo, metadata);
}

void LibraryPhotoSourceCollection::notify_editable_reimported(LibraryPhoto& photo,
                                                              const std::shared_ptr<PhotoMetadata>& metadata) {
  editable_reimported_.emit(photo, metadata);
}

void LibraryPhotoSourceCollection::notify_source_reimported(LibraryPhoto& photo,
                                                            const std::shared_ptr<PhotoMetadata>& metadata) {
  source_reimported_.emit(photo, metadata);
}

void LibraryPhotoSourceCollection::notify_baseline_reimported(LibraryPhoto& photo,
                                                              const std::shared_ptr<PhotoMetadata>& metadata) {
  baseline_reimported_.emit(photo, metadata);
}

// Keywords of an imported batch become tags.

void LibraryPhotoSourceCollection::postprocess_imported_media(const MediaSourceList& media) {
  // Photos are collected per tag first so that each tag is attached once: 300 photos with one
  // keyword make one attach_many() call, not 300. A vector keeps the tags in order of first use.
  std::vector<std::pair<std::shared_ptr<Tag>, MediaSourceList>> tagged;
  auto map_to = [&tagged](const std::shared_ptr<Tag>& tag, const std::shared_ptr<MediaSource>& item) {
    if (!tag) return;
    for (auto& [t, list] : tagged)
      if (t == tag) {
        list.push_back(item);
        return;
      }
    tagged.emplace_back(tag, MediaSourceList{item});
  };
  if (const auto& tags = Tag::global()) {
    // Built again only when a tag was made: the names are sorted for every build.
    HierarchicalTagIndex global;
    // No count is negative, so the first photo builds the index. A later photo builds it again
    // only when the count differs: if handling one photo takes the tags from 10 to 11, the next
    // one gets a new index.
    int indexed_count = -1;
    for (const auto& item : media) {
      auto photo = std::dynamic_pointer_cast<LibraryPhoto>(item);
      if (!photo) continue;
      if (tags->get_count() != indexed_count) {
        global = HierarchicalTagIndex::get_global_index();
        indexed_count = tags->get_count();
      }
      // The import read the file's keywords already; the file is read again only when it did not.
      std::optional<HierarchicalTagIndex> index;
      // Three cases: paths read at import and not empty build the index, an empty list means none
      // and the file is not read, and an absent one falls back to the file's metadata.
      if (const auto& paths = photo->get_import_hierarchical_keywords()) {
        if (!paths->empty()) index = HierarchicalTagUtilities::process_hierarchical_import_keywords(*paths);
      } else if (std::shared_ptr<PhotoMetadata> metadata = photo->get_metadata();
                 metadata && metadata->has_hierarchical_keywords()) {
        index = HierarchicalTagUtilities::process_hierarchical_import_keywords(metadata->get_hierarchical_keywords());
      }
      if (const auto& keywords = photo->get_import_keywords()) {
        for (const auto& keyword : *keywords) {
          // A keyword that is also in the photo's own hierarchy is left to that hierarchy. With
          // the path Places/Paris, the plain keyword Paris could otherwise make a second,
          // top-level tag.
          if (index && index->is_tag_in_index(keyword)) continue;
          auto name = Tag::prep_tag_name(keyword);
          if (!name) continue;
          // A name already in the tag tree goes to its place there; an unknown one becomes a path
          // of its own. If /Places/Paris exists, the keyword Paris tags that.
          map_to(Tag::for_path(global.is_tag_in_index(*name) ? global.get_path_for_name(*name) : *name), photo);
        }
      }
      if (index)
        for (const auto& path : index->get_all_paths())
          if (auto name = Tag::prep_tag_name(path)) map_to(Tag::for_path(*name), photo);
    }
  }
  // Cleared for every photo, even when there is no tag collection, and only after the loop above
  // has read them.
  for (const auto& item : media)
    if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(item)) photo->clear_import_keywords();
  // The lists are complete only now, so this can't move into the loop over the photos.
  for (const auto& [tag, list] : tagged) tag->attach_many(list);
  MediaSourceCollection::postprocess_imported_media(media);
}
