// The edits of a photo: named groups of the row's transformations text, orientation, and the geometry
// and colour state derived from them.
#include <cmath>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/imaging/auto-enhance.h"
#include "photos/imaging/image-utilities.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo.h"

namespace {

// Returns nullptr both when the map is unset and when it lacks the name. Otherwise the result is a
// copy, so a caller may edit the group without touching the row until it stores it again.
std::shared_ptr<KeyValueMap> group_copy(const std::optional<Transformations>& map, const std::string& name) {
  if (!map) return nullptr;
  auto found = map->find(name);
  return found == map->end() ? nullptr : found->second->copy();
}

// A key whose string can't be read is kept with an empty value instead of being dropped.
PixelTransformationBundle::Entries entries_of(const KeyValueMap& group) {
  PixelTransformationBundle::Entries entries;
  for (const auto& key : group.get_keys()) entries[key] = group.get_string(key).value_or("");
  return entries;
}

// The map holds shared pointers, so copying it plainly would leave both maps pointing at the same
// groups. An unset map stays unset and does not become an empty one, because has_transformations
// tests only whether the map is set.
std::optional<Transformations> deep_copy(const std::optional<Transformations>& map) {
  if (!map) return std::nullopt;
  Transformations copy;
  for (const auto& [name, group] : *map) copy[name] = group->copy();
  return copy;
}

// A snapshot of the edits, made by save_transformation_state and put back by
// load_transformation_state. It keeps the photo alive through its shared pointer and marks itself
// broken once the photo's baseline is replaced, since the saved edits belong to the earlier
// pixels.
class SavedTransformationState : public PhotoTransformationState {
 public:
  SavedTransformationState(std::shared_ptr<Photo> photo, Orientation orientation,
                           std::optional<Transformations> transformations,
                           std::optional<Transformations> original_transforms,
                           std::shared_ptr<PixelTransformer> transformer,
                           std::shared_ptr<PixelTransformationBundle> adjustments, bool enhanced)
      : photo(std::move(photo)),
        orientation(orientation),
        transformations(std::move(transformations)),
        original_transforms(std::move(original_transforms)),
        transformer(std::move(transformer)),
        adjustments(std::move(adjustments)),
        enhanced(enhanced) {
    // The constructor parameter has the same name as the member and has already been moved from,
    // so this-> is needed to reach the pointer that is still set.
    replaced_ = this->photo->signal_baseline_replaced().connect([this] { mark_broken(); });
  }
  // The slot captures a bare this, so it must be disconnected before the object goes away, or a
  // later signal would call into freed memory.
  ~SavedTransformationState() override { replaced_.disconnect(); }

  const std::shared_ptr<Photo> photo;
  const Orientation orientation;
  // The const covers the maps but not the groups behind their pointers, which is why loading makes
  // deep copies.
  const std::optional<Transformations> transformations, original_transforms;
  const std::shared_ptr<PixelTransformer> transformer;
  const std::shared_ptr<PixelTransformationBundle> adjustments;
  const bool enhanced;

 private:
  sigc::connection replaced_;
};

// Values 5 to 8 are the orientations that swap width and height: a 4000x3000 image with
// orientation 6 is shown as 3000x4000.
bool is_quarter_turned(Orientation orientation) {
  int value = static_cast<int>(orientation);
  return value >= 5 && value <= 8;
}

}  // namespace

bool Photo::has_transformation(const std::string& name) const {
  std::lock_guard lock(row_lock_);
  return row_.transformations && row_.transformations->count(name) > 0;
}

// Hands out a copy, so changes to the result take effect only through set_transformation.
std::shared_ptr<KeyValueMap> Photo::get_transformation(const std::string& name) const {
  std::lock_guard lock(row_lock_);
  return group_copy(row_.transformations, name);
}

// Replaces any group of the same name. The row keeps the passed pointer itself, not a copy, so the
// caller should not alter the group afterwards. The result is the table's answer alone. Several
// callers already hold row_lock_ when they get here, so that lock has to be recursive.
bool Photo::set_transformation(const std::shared_ptr<KeyValueMap>& group) {
  std::lock_guard lock(row_lock_);
  if (!row_.transformations) row_.transformations.emplace();
  (*row_.transformations)[group->get_group()] = group;
  return PhotoTable::get_instance()->set_transformation(row_.photo_id, *group);
}

bool Photo::remove_transformation(const std::string& name) {
  std::lock_guard lock(row_lock_);
  bool present = false;
  if (row_.transformations) {
    present = row_.transformations->erase(name) > 0;
    // has_transformations asks only whether the map is set, so an emptied map must be reset or the
    // photo would still count as edited.
    if (row_.transformations->empty()) row_.transformations.reset();
  }
  // Runs even if the row had no such group, and a removal reported by the table alone is enough
  // for a true result.
  bool stored = PhotoTable::get_instance()->remove_transformation(row_.photo_id, name);
  return present || stored;
}

// Orientation is kept outside the map, so a photo that was only rotated counts too, and stops
// counting once it is turned back to the original orientation.
bool Photo::has_transformations() const {
  std::lock_guard lock(row_lock_);
  return row_.transformations.has_value() || row_.orientation != backing_photo_row_.original_orientation;
}

void Photo::remove_all_transformations(bool announce) {
  bool changed;
  {
    std::lock_guard lock(row_lock_);
    changed = PhotoTable::get_instance()->remove_all_transformations(row_.photo_id);
    row_.transformations.reset();
    row_.enhanced = false;
    // Both cached colour objects derive from the adjustments group that was just dropped;
    // ensure_color_cache rebuilds them on the next request.
    transformer_.reset();
    adjustments_.reset();
    Orientation original = backing_photo_row_.original_orientation;
    if (row_.orientation != original) {
      PhotoTable::get_instance()->set_orientation(row_.photo_id, original);
      row_.orientation = original;
      changed = true;
    }
  }
  // Sent after the block that holds row_lock_ has ended, and only if something was in fact undone.
  if (announce && changed) notify_altered(Alteration::create("image", "revert"));
}

// Drops the external edited file and returns the photo to its development or master. The steps run
// in order: take the reader, switch the row, delete the backing record, optionally clear the
// edits, signal, then trash the file. Table and trash errors are logged and do not stop the later
// steps.
void Photo::detach_editable(bool delete_editable, bool remove_transformations, bool announce) {
  std::shared_ptr<PhotoFileReader> reader;
  {
    std::lock_guard lock(readers_lock_);
    // Taking the reader and clearing the member in one step under the lock means that of two
    // concurrent calls only one gets the reader; the other follows the short path below.
    reader = std::exchange(editable_reader_, nullptr);
  }
  if (!reader) {
    if (remove_transformations) remove_all_transformations(false);
    if (announce) notify_altered(Alteration::create("image", "revert"));
    return;
  }
  std::optional<BackingPhotoID> editable_id;
  {
    // Both locks are needed because the new backing row may come from developments_.
    // developments_lock_ is taken before row_lock_, and code that needs both should keep that
    // order to avoid a deadlock.
    std::lock_guard developments(developments_lock_);
    std::lock_guard lock(row_lock_);
    if (row_.editable_id.is_valid()) {
      editable_id = row_.editable_id;
      try {
        PhotoTable::get_instance()->detach_editable(row_);
        editable_.reset();
        // Reached only if the table call did not throw, so a failed detach leaves the backing row
        // as it was. The development matching the row's developer is preferred, and the master is
        // the fallback.
        backing_photo_row_ = developments_ && developments_->count(row_.developer) ? developments_->at(row_.developer)
                                                                                   : row_.master;
      } catch (const Glib::Error& error) {
        HLOG_WARNING("Unable to remove editable from PhotoTable: %s", error.what().c_str());
      }
    }
  }
  if (editable_id) {
    try {
      BackingPhotoTable::get_instance()->remove(*editable_id);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to remove editable from BackingPhotoTable: %s", error.what().c_str());
    }
  }
  // Passes false so that listeners get one revert alteration, from the end of this method, and not
  // two.
  if (remove_transformations) remove_all_transformations(false);
  auto file = Gio::File::create_for_path(reader->get_filepath());
  // Comes after the backing row has been switched, so listeners that query the photo see the new
  // baseline. Saved transformation states become broken here.
  notify_baseline_replaced();
  notify_editable_replaced(file, {});
  if (delete_editable) {
    try {
      file->trash();
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to trash editable %s for %s: %s", file->get_path().c_str(), to_string().c_str(),
                   error.what().c_str());
    }
  }
  if (announce) notify_altered(Alteration::create("image", "revert"));
}

Orientation Photo::get_orientation() const {
  std::lock_guard lock(row_lock_);
  return row_.orientation;
}

Orientation Photo::get_original_orientation() const {
  std::lock_guard lock(row_lock_);
  return backing_photo_row_.original_orientation;
}

// False means either that the orientation was already set or that the table write failed. The row
// changes only after a successful write, so memory does not run ahead of the table.
bool Photo::set_orientation(Orientation orientation) {
  {
    std::lock_guard lock(row_lock_);
    if (orientation == row_.orientation) return false;
    if (!PhotoTable::get_instance()->set_orientation(row_.photo_id, orientation)) return false;
    row_.orientation = orientation;
  }
  notify_altered(Alteration::create("image", "orientation"));
  return true;
}

void Photo::rotate(Rotation rotation) {
  // Held across both the read and the write, so that two concurrent quarter turns add up instead
  // of both starting from the same orientation.
  std::lock_guard lock(row_lock_);
  set_orientation(orientation_perform(row_.orientation, rotation));
}

// Gives the crop as stored, in coordinates that ignore orientation. Here -1 marks a missing key,
// and a group lacking any of the four edges counts as no crop at all; set_crop does not store
// negative left or top values for images at least two pixels wide and high.
std::optional<Box> Photo::get_raw_crop() const {
  auto crop = get_transformation("crop");
  if (!crop) return std::nullopt;
  int left = crop->get_int("left", -1), top = crop->get_int("top", -1);
  int right = crop->get_int("right", -1), bottom = crop->get_int("bottom", -1);
  if (left == -1 || top == -1 || right == -1 || bottom == -1) return std::nullopt;
  return Box(left, top, right, bottom);
}

std::optional<Box> Photo::get_crop(unsigned exceptions) const {
  std::lock_guard lock(row_lock_);
  auto crop = get_raw_crop();
  if (!crop || photo_exception_prohibits(exceptions, PHOTO_EXCEPTION_ORIENTATION)) return crop;
  // The crop was stored against the image without orientation or crop, so its box must be rotated
  // within that same space. Leaving out the crop also ends the mutual recursion, as get_dimensions
  // itself calls get_crop.
  Dimensions space = get_dimensions(PHOTO_EXCEPTION_ORIENTATION | PHOTO_EXCEPTION_CROP);
  return orientation_rotate_box(row_.orientation, space, *crop);
}

// Takes a box in the displayed orientation and stores it without orientation, so the crop stays on
// the same part of the picture when the photo is rotated later.
void Photo::set_crop(const Box& crop) {
  bool stored;
  {
    std::lock_guard lock(row_lock_);
    Dimensions dim = get_dimensions(PHOTO_EXCEPTION_ORIENTATION | PHOTO_EXCEPTION_CROP);
    const int w = dim.width, h = dim.height;
    Box raw = orientation_derotate_box(row_.orientation, dim, crop);
    // Edges are pixel positions from 0 to w - 1, and left stops one short of the last so that
    // right has room. With w = 4000, a left of 3999 becomes 3998 and a right of 4000 becomes 3999;
    // a left of -5 becomes 0. A right smaller than left is raised to left, which is why left is
    // computed first.
    int left = raw.left >= w - 1 ? w - 2 : std::max(raw.left, 0);
    int top = raw.top >= h - 1 ? h - 2 : std::max(raw.top, 0);
    int right = raw.right >= w ? w - 1 : std::max(raw.right, left);
    int bottom = raw.bottom >= h ? h - 1 : std::max(raw.bottom, top);
    auto group = KeyValueMap::create("crop");
    group->set_int("left", left);
    group->set_int("top", top);
    group->set_int("right", right);
    group->set_int("bottom", bottom);
    stored = set_transformation(group);
  }
  if (stored) notify_altered(Alteration::create("image", "crop"));
}

// Unset means there is no straighten group; a group without an angle reads as 0.0.
std::optional<double> Photo::get_straighten() const {
  auto group = get_transformation("straighten");
  if (!group) return std::nullopt;
  return group->get_double("angle", 0.0);
}

void Photo::set_straighten(double angle) {
  auto group = KeyValueMap::create("straighten");
  group->set_double("angle", angle);
  if (set_transformation(group)) notify_altered(Alteration::create("image", "straighten"));
}

void Photo::add_redeye_instance(KeyValueMap::Point center, int radius) {
  bool stored;
  {
    // Covers reading, extending and storing the group, so two concurrent calls can't take the same
    // number.
    std::lock_guard lock(row_lock_);
    auto group = get_transformation("redeye");
    if (!group) {
      group = KeyValueMap::create("redeye");
      group->set_int("num_points", 0);
    }
    // The count doubles as the next free index. The first call writes radius0 and center0 and sets
    // num_points to 1; the second writes radius1 and center1 and sets it to 2.
    int n = group->get_int("num_points", 0);
    group->set_int("radius" + std::to_string(n), radius);
    group->set_point("center" + std::to_string(n), center);
    group->set_int("num_points", n + 1);
    stored = set_transformation(group);
  }
  if (stored) notify_altered(Alteration::create("image", "redeye"));
}

// Builds the adjustments and their transformer on demand. The caller must hold row_lock_, since
// this method does not take it. The two are made together, as a transformer has to match its
// adjustments, and code that changes the adjustments group must also reset or update both.
void Photo::ensure_color_cache() const {
  if (adjustments_ && transformer_) return;
  adjustments_ = PixelTransformationBundle::create();
  if (auto group = group_copy(row_.transformations, "adjustments"))
    adjustments_->load(entries_of(*group));
  else
    adjustments_->set_to_identity();
  transformer_ = adjustments_->generate_transformer();
}

std::shared_ptr<PixelTransformationBundle> Photo::get_color_adjustments() const {
  std::lock_guard lock(row_lock_);
  ensure_color_cache();
  // A copy, so the caller can change it without disturbing the cache.
  return adjustments_->copy();
}

std::shared_ptr<PixelTransformer> Photo::get_pixel_transformer() const {
  std::lock_guard lock(row_lock_);
  ensure_color_cache();
  return transformer_->copy();
}

std::shared_ptr<PixelTransformation> Photo::get_color_adjustment(PixelTransformationType type) const {
  return get_color_adjustments()->get_transformation(type);
}

// Stores the adjustments as the group of that name and keeps the cached transformer in step. An
// identity bundle removes the group instead, so neutral settings don't make the photo count as
// edited.
void Photo::set_color_adjustments(const PixelTransformationBundle& adjustments) {
  // New adjustments end the enhanced state. enhance therefore has to set the flag again after
  // calling this method.
  set_enhanced(false);
  bool announce;
  if (adjustments.is_identity()) {
    std::lock_guard lock(row_lock_);
    announce = remove_transformation("adjustments");
    adjustments_.reset();
    transformer_.reset();
  } else {
    auto group = KeyValueMap::create("adjustments");
    for (const auto& [key, value] : adjustments.save()) group->set_string(key, value);
    std::lock_guard lock(row_lock_);
    if (adjustments_ && transformer_) {
      // Swaps each old transformation for the new one of the same type within the existing
      // transformer. The loop needs the old adjustments, so adjustments_ may be overwritten only
      // after it.
      for (const auto& old : adjustments_->get_transformations())
        if (auto replacement = adjustments.get_transformation(old->get_transformation_type()))
          transformer_->replace_transformation(old, replacement);
      adjustments_ = adjustments.copy();
    } else {
      adjustments_ = adjustments.copy();
      transformer_ = adjustments_->generate_transformer();
    }
    announce = set_transformation(group);
  }
  if (announce) notify_altered(Alteration::create("image", "color-adjustments"));
}

Dimensions Photo::get_raw_dimensions() const {
  std::lock_guard lock(row_lock_);
  return backing_photo_row_.dim;
}

// Full size turned by the current orientation, with neither straightening nor crop applied.
Dimensions Photo::get_original_dimensions() const {
  std::lock_guard lock(row_lock_);
  return orientation_rotate_dimensions(row_.orientation, backing_photo_row_.dim);
}

// Unlike get_original_dimensions, this uses the orientation the backing file came with, so the
// user's rotations don't affect it.
Dimensions Photo::get_master_dimensions() const {
  std::lock_guard lock(row_lock_);
  return orientation_rotate_dimensions(backing_photo_row_.original_orientation, backing_photo_row_.dim);
}

// Applies orientation, straightening and crop in that order, skipping the steps named in
// exceptions. A 4000x3000 image with orientation 6 first becomes 3000x4000; a crop then replaces
// that size with its own.
Dimensions Photo::get_dimensions(unsigned exceptions) const {
  std::lock_guard lock(row_lock_);
  Dimensions dim = backing_photo_row_.dim;
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_ORIENTATION) && is_quarter_turned(row_.orientation))
    dim = Dimensions(dim.height, dim.width);
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_STRAIGHTEN)) {
    auto [w, h] = compute_arb_rotated_size(dim.width, dim.height, get_straighten().value_or(0.0));
    // The cast drops the fraction, so 99.9 becomes 99.
    dim = Dimensions(static_cast<int>(w), static_cast<int>(h));
  }
  // The same exceptions are passed on, so the crop box is rotated exactly when the size above was.
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_CROP))
    if (auto crop = get_crop(exceptions)) dim = Dimensions(crop->get_width(), crop->get_height());
  return dim;
}

GdkPoint Photo::unscaled_to_raw_point(GdkPoint point) const {
  std::lock_guard lock(row_lock_);
  Dimensions space = orientation_rotate_dimensions(row_.orientation, get_dimensions());
  GdkPoint raw = orientation_derotate_point(row_.orientation, space, point);
  // The stored crop also ignores orientation, so its offset can be added only after the point has
  // been derotated. With a crop starting at 100, 50, a derotated point 10, 20 becomes 110, 70.
  if (auto crop = get_raw_crop()) {
    raw.x += crop->left;
    raw.y += crop->top;
  }
  return raw;
}

GdkRectangle Photo::unscaled_to_raw_rect(const GdkRectangle& rectangle) const {
  GdkPoint a = unscaled_to_raw_point({rectangle.x, rectangle.y});
  GdkPoint b = unscaled_to_raw_point({rectangle.x + rectangle.width, rectangle.y + rectangle.height});
  // Derotating can swap which corner is the upper left, so the rectangle is rebuilt from both.
  // Corners 110, 70 and 60, 170 give x 60, y 70, width 50 and height 100.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Works out adjustments from a small rendering with the edits left out, so that existing colour
// changes don't feed into the result. Returns nullptr if no picture can be had; a thrown error is
// swallowed and ends in that same branch.
std::shared_ptr<PixelTransformationBundle> Photo::get_enhance_transformations() {
  PixbufPtr picture;
  try {
    picture = get_pixbuf_with_options(Scaling::for_best_fit(360, false), PHOTO_EXCEPTION_ALL, BackingFetchMode::BASELINE);
  } catch (const Glib::Error&) {
  }
  if (!picture) {
    HLOG_WARNING("Photo: get_enhance_transformations: couldn't obtain pixbuf to build transform histogram");
    return nullptr;
  }
  return AutoEnhance::create_auto_enhance_adjustments(picture.get());
}

bool Photo::enhance() {
  auto adjustments = get_enhance_transformations();
  if (!adjustments) return false;
  {
    std::lock_guard lock(row_lock_);
    if (!row_.original_transforms) row_.original_transforms.emplace();
    PhotoTable::get_instance()->set_original_transforms(row_.photo_id, nullptr);
    auto before = group_copy(row_.transformations, "adjustments");
    // An empty group stands for no earlier adjustments, so unenhance finds something to load in
    // that case too.
    if (!before) before = KeyValueMap::create("adjustments");
    (*row_.original_transforms)["adjustments"] = before;
    PhotoTable::get_instance()->set_original_transforms(row_.photo_id, before.get());
    // Must follow the saving of the earlier group, which this call replaces in the row.
    set_color_adjustments(*adjustments);
  }
  // Has to come last, because set_color_adjustments clears the flag.
  set_enhanced(true);
  return true;
}

// Restores the adjustments that enhance put aside, or removes the group if none were kept. Returns
// false without changing anything if the photo is not enhanced.
bool Photo::unenhance() {
  // A unique_lock, so that the branch without saved adjustments can release it before notifying.
  std::unique_lock lock(row_lock_);
  if (!row_.enhanced) return false;
  if (auto before = group_copy(row_.original_transforms, "adjustments")) {
    auto bundle = PixelTransformationBundle::create();
    bundle->load(entries_of(*before));
    set_color_adjustments(*bundle);
  } else {
    bool removed = remove_transformation("adjustments");
    // remove_transformation changes only the row and the table, so the cached colour objects must
    // be dropped here.
    adjustments_.reset();
    transformer_.reset();
    lock.unlock();
    if (removed) notify_altered(Alteration::create("image", "color-adjustments"));
  }
  set_enhanced(false);
  return true;
}

// The photo must be owned by a shared_ptr, as shared_from_this requires. Everything is copied
// under one lock, so the snapshot is consistent and later edits don't reach it. A colour cache not
// yet built is saved as null and is rebuilt on demand after loading.
std::shared_ptr<PhotoTransformationState> Photo::save_transformation_state() const {
  std::lock_guard lock(row_lock_);
  auto self = std::const_pointer_cast<Photo>(std::static_pointer_cast<const Photo>(shared_from_this()));
  return std::make_shared<SavedTransformationState>(
      self, row_.orientation, deep_copy(row_.transformations), deep_copy(row_.original_transforms),
      transformer_ ? transformer_->copy() : nullptr, adjustments_ ? adjustments_->copy() : nullptr, row_.enhanced);
}

bool Photo::load_transformation_state(const std::shared_ptr<PhotoTransformationState>& state) {
  auto saved = std::dynamic_pointer_cast<SavedTransformationState>(state);
  if (!saved) return false;
  // Fresh copies each time, so that one state can be loaded again and again.
  auto transformations = deep_copy(saved->transformations);
  auto original = deep_copy(saved->original_transforms);
  auto transformer = saved->transformer ? saved->transformer->copy() : nullptr;
  auto adjustments = saved->adjustments ? saved->adjustments->copy() : nullptr;
  {
    std::lock_guard lock(row_lock_);
    // The table is written first, so a failure returns with the row and the colour cache
    // untouched.
    if (!PhotoTable::get_instance()->set_transformation_state(row_.photo_id, saved->orientation, transformations))
      return false;
    row_.orientation = saved->orientation;
    row_.transformations = std::move(transformations);
    row_.original_transforms = std::move(original);
    row_.enhanced = saved->enhanced;
    transformer_ = std::move(transformer);
    adjustments_ = std::move(adjustments);
  }
  notify_altered(Alteration::create("image", "transformation-state"));
  return true;
}

// Compares the row with the metadata and the backing row. Metadata is fetched before row_lock_ is
// taken. If there is none, title and comment stay unset, so a title or comment in the row counts
// as an alteration.
bool Photo::has_alterations() {
  auto metadata = get_metadata();
  std::optional<int64_t> exposure;
  std::optional<std::string> title, comment;
  if (metadata) {
    if (auto date_time = metadata->get_exposure_date_time()) exposure = date_time->get_timestamp();
    title = metadata->get_title();
    comment = metadata->get_comment();
  }
  std::lock_guard lock(row_lock_);
  // Without an exposure date in the metadata, the backing file's timestamp is the value to compare
  // against.
  if (!exposure && row_.exposure_time != backing_photo_row_.timestamp) return true;
  if (has_transformations()) return true;
  if (exposure && *exposure != row_.exposure_time) return true;
  return row_.comment != comment || row_.title != title;
}

// True if orientation or exposure time differs while no transformation group is set. Orientation
// counts as metadata here, though has_transformations treats it as an edit. The result is also
// false when nothing has changed.
bool Photo::only_metadata_changed() {
  auto metadata = get_metadata();
  std::optional<int64_t> exposure;
  if (metadata)
    if (auto date_time = metadata->get_exposure_date_time()) exposure = date_time->get_timestamp();
  std::lock_guard lock(row_lock_);
  if (row_.transformations) return false;
  return row_.orientation != backing_photo_row_.original_orientation || (exposure && *exposure != row_.exposure_time);
}
