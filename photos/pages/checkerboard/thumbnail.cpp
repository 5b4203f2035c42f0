/*
 * Draws and feeds the tiles of the checkerboard grid, adding film-strip edges for videos. A tile
 * starts with reserved room and no words or pixels. On exposed() it reads its title, comment and
 * tags and fetches a quick small image, whose arrival starts a timer for the sharp one, while
 * unexposed() drops the image and the tag handlers again. The exposure_ flag and the shown_
 * record, which may be null, carry that state between the methods. The static comparators at the
 * end order tiles by what their media report.
 */
#include "photos/pages/checkerboard/thumbnail.h"

#include <glib/gi18n-lib.h>
#include <glibmm/datetime.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "photos/imaging/image-utilities.h"
#include "photos/media/media-interfaces.h"
#include "photos/pages/ui-resources.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tag.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/core/detail/cast.h"

namespace {

// The film-strip hole, drawn once at the size the sprockets scale from.
constexpr int SPROCKET_BASIS = 36;

// The surface is only scratch space: gdk_pixbuf_get_from_surface copies its pixels into a new
// pixbuf, so the surface can be destroyed before the pixbuf is returned.
PixbufPtr draw_pixbuf(int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* ctx = cairo_create(surface);
  draw(ctx);
  cairo_destroy(ctx);
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  cairo_surface_destroy(surface);
  return pixbuf;
}

const PixbufPtr& sprocket_basis() {
  static const PixbufPtr basis = draw_pixbuf(SPROCKET_BASIS, SPROCKET_BASIS, [](cairo_t* ctx) {
    cairo_set_source_rgba(ctx, 0, 0, 0, 0.85);
    cairo_paint(ctx);
    cairo_set_source_rgba(ctx, 1, 1, 1, 0.9);
    // With a basis of 36 the hole is 18 by 18 and starts at 9, 9, which leaves a dark border of 9
    // pixels on each side.
    Dimensions hole(SPROCKET_BASIS / 2, SPROCKET_BASIS / 2);
    draw_rounded_corners_filled(ctx, hole, GdkPoint{SPROCKET_BASIS / 4, SPROCKET_BASIS / 4}, 0.25);
  });
  return basis;
}

// The basis scaled to the last size used, shared by every video tile.
PixbufPtr current_sprocket;

// The cast is unchecked, so the comparators below may only be given objects that are Thumbnails.
const Thumbnail& thumb(const DataObject& object) { return static_cast<const Thumbnail&>(object); }

// An absent string sorts before a present one and two absent ones are equal. Present strings
// compare byte by byte, not by locale, so "Zoo" comes before "apple".
int64_t compare_bytes(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  return a->compare(*b);
}

// Builds a sort key that ignores case and reads runs of digits as numbers, so "IMG2.jpg" sorts
// before "img10.jpg". Both GLib strings belong to this function and are freed once the key is
// copied.
std::string filename_key(const MediaSource& media) {
  char* lowered = g_utf8_strdown(media.get_basename().c_str(), -1);
  char* key = g_utf8_collate_key_for_filename(lowered, -1);
  std::string out(key);
  g_free(key);
  g_free(lowered);
  return out;
}

}  // namespace

MediaSourceItem::MediaSourceItem(std::shared_ptr<DataSource> source, const Dimensions& initial_pixbuf_dim,
                                 const std::optional<std::string>& title,
                                 const std::optional<std::string>& comment, bool marked_up,
                                 PangoAlignment alignment)
    : CheckerboardItem(std::move(source), initial_pixbuf_dim, title, comment, marked_up, alignment) {
  sprocket_basis();
}

// The trinket offset is set before the base class paints, and the sprockets are drawn after it so
// that the image does not cover them. Other media reset the offset to 0.
void MediaSourceItem::paint_image(cairo_t* ctx, GdkPixbuf* pixbuf, GdkPoint origin) {
  Dimensions dim = Dimensions::for_pixbuf(pixbuf);
  if (enable_sprockets_) {
    // The strip grows with the longer side: 360 pixels give a sprocket of 36, and 128 give 12.8,
    // cut to 12. Below 10 pixels the result would be 0, which the next line raises to 1, since
    // paint_sprockets divides by the sprocket's height.
    int size = static_cast<int>(dim.major_axis() / 360.0 * gdk_pixbuf_get_width(sprocket_basis().get()));
    size = std::max(size, 1);
    // Tiles whose longer sides give the same size reuse one scaled pixbuf; a tile of another size
    // replaces it for all.
    if (!current_sprocket || gdk_pixbuf_get_width(current_sprocket.get()) != size)
      current_sprocket =
          PixbufPtr::adopt(gdk_pixbuf_scale_simple(sprocket_basis().get(), size, size, GDK_INTERP_HYPER));
    set_horizontal_trinket_offset(gdk_pixbuf_get_width(current_sprocket.get()));
  } else {
    set_horizontal_trinket_offset(0);
  }
  CheckerboardItem::paint_image(ctx, pixbuf, origin);
  if (enable_sprockets_) paint_sprockets(ctx, origin, dim);
}

void MediaSourceItem::paint_one_sprocket(cairo_t* ctx, GdkPoint origin) {
  gdk_cairo_set_source_pixbuf(ctx, current_sprocket.get(), origin.x, origin.y);
  cairo_paint(ctx);
}

// Fills both side edges from the top down with whole sprockets, then a cut one. An image of 360 by
// 270 with sprockets of 36 gets 7 rows, and the remaining 18 pixels show the upper half of an
// eighth.
void MediaSourceItem::paint_sprockets(cairo_t* ctx, GdkPoint item_origin, const Dimensions& item_dimensions) {
  const int sw = gdk_pixbuf_get_width(current_sprocket.get()), sh = gdk_pixbuf_get_height(current_sprocket.get());
  const int count = item_dimensions.height / sh;
  const int right = item_origin.x + item_dimensions.width - sw;
  for (int i = 0; i < count; ++i) {
    paint_one_sprocket(ctx, GdkPoint{item_origin.x, item_origin.y + i * sh});
    paint_one_sprocket(ctx, GdkPoint{right, item_origin.y + i * sh});
  }
  const int remainder = item_dimensions.height % sh;
  if (remainder < 1) return;
  const int y = item_origin.y + count * sh;
  for (int x : {item_origin.x, right}) {
    // Clips only ever narrow, so without the save and restore the left strip's clip would still
    // hold and hide the right one.
    cairo_save(ctx);
    cairo_rectangle(ctx, x, y, sw, remainder);
    cairo_clip(ctx);
    paint_one_sprocket(ctx, GdkPoint{x, y});
    cairo_restore(ctx);
  }
}

// Until the tile is first shown its lines only reserve their room (see update_title): no words are
// held for a page of many thousand tiles, nearly all of them off screen.
Thumbnail::Thumbnail(std::shared_ptr<MediaSource> media, int scale)
    : MediaSourceItem(media, Dimensions(), std::nullopt, std::nullopt),
      media_(std::move(media)),
      scale_(scale) {
  original_dim_ = media_->get_dimensions();
  dim_ = original_dim_.get_scaled(scale_, true);
  // The empty image already has the scaled size, so the tile can be laid out before any fetch.
  clear_image(dim_);
  if (PhotosCoreDetail::cast<VideoSource>(media_.get())) set_enable_sprockets(true);
  update_title(true);
  update_comment(true);
  update_tags(true);
}

// Only a shown tile follows tag changes (a hidden one takes its tags when it is shown), so a page of
// many thousand tiles does not put two handlers per tile on the global tags.
void Thumbnail::watch_tags() {
  // Dropping the old handlers first keeps a second call from connecting the tile twice. With no
  // global tags the tile simply has no handlers.
  Halcyra::Connections& connections = shown().tag_connections;
  connections.clear();
  const auto& tags = Tag::global();
  if (!tags) return;
  // Reacts when this tile's media is among those added to or removed from a tag; either list may
  // be null.
  connections += tags->signal_container_contents_altered().connect(
      [this](ContainerSource&, const DataSourceList* added, bool, const DataSourceList* removed, bool) {
        auto holds = [this](const DataSourceList* list) {
          return list && std::find(list->begin(), list->end(), media_) != list->end();
        };
        if (exposure_ && (holds(added) || holds(removed))) update_tags(false);
      });
  // Catches changes to a tag itself, such as a rename. One matching tag is enough, as update_tags
  // reads the whole list again.
  connections += tags->signal_items_altered().connect([this](const AlterationMap& altered) {
    if (!exposure_) return;
    for (const auto& [object, alteration] : altered)
      if (static_cast<Tag&>(*object).contains(*media_)) {
        update_tags(false);
        return;
      }
  });
}

void Thumbnail::update_tags(bool only_heights) {
  const auto& global = Tag::global();
  // For the height alone whether it has tags is enough; the sorted list waits for the tile's exposure.
  if (only_heights) {
    if (global && global->has_tags(*media_))
      reserve_subtitle();
    else
      clear_subtitle();
    return;
  }
  std::optional<Tag::TagList> tags = global ? global->fetch_sorted_for_source(*media_) : std::nullopt;
  if (!tags || tags->empty())
    clear_subtitle();
  else
    set_subtitle(Tag::make_tag_string(*tags, "<small>", ", ", "</small>", true), true);
}

Thumbnail::~Thumbnail() {
  // Before the cancel: a fetch that answers at once finds the tile gone.
  if (shown_) shown_->alive.reset();
  cancel_async_fetch();
}

// An empty name takes no line at all. Otherwise the line is either reserved without keeping the
// words or filled with them, and both must take the same height or the grid would shift when the
// tile is shown.
void Thumbnail::update_title(bool only_heights) {
  std::string name = media_->get_name();
  if (name.empty())
    clear_title();
  else if (only_heights)
    reserve_title();
  else
    set_title(name);
}

void Thumbnail::update_comment(bool only_heights) {
  std::string comment = media_->get_comment().value_or("");
  if (comment.empty())
    clear_comment();
  else if (only_heights)
    reserve_comment();
  else
    set_comment(comment);
}

void Thumbnail::notify_altered(const Alteration::Ptr& alteration) {
  // A hidden tile skips the new words here, because exposed() reads them all again.
  if (exposure_ && alteration) {
    if (alteration->has_detail("metadata", "name")) update_title(false);
    if (alteration->has_detail("metadata", "comment")) update_comment(false);
  }
  MediaSourceItem::notify_altered(alteration);
}

void Thumbnail::notify_collection_property_set(const std::string& name, const std::any& old_value,
                                               const std::any& new_value) {
  if (name == "thumbnail-size") {
    // A value that is not an int is ignored, and one out of range is clamped before the tile is
    // resized.
    if (const int* size = std::any_cast<int>(&new_value)) resize(std::clamp(*size, MIN_SCALE, MAX_SCALE));
  } else if (name == "show-ratings") {
    // Only the trinket depends on this property, and get_bottom_left_trinket reads it afresh, so
    // no state is updated here.
    notify_view_altered();
  }
  MediaSourceItem::notify_collection_property_set(name, old_value, new_value);
}

PixbufPtr Thumbnail::get_bottom_left_trinket(int scale) {
  // The std::any has to stay in a local, since the pointer taken from it points inside it. A
  // missing or non-bool value counts as off, and an unrated item has no trinket even when ratings
  // are on.
  std::any show = get_collection_property("show-ratings", false);
  const bool* shown = std::any_cast<bool>(&show);
  Rating rating = media_->get_rating();
  if (!shown || !*shown || rating == Rating::UNRATED) return {};
  return UiResources::get_rating_trinket(rating, scale);
}

PixbufPtr Thumbnail::get_top_right_trinket(int) {
  // Flaggable is a separate interface that a media source may lack, in which case the cast gives
  // null and the corner stays empty.
  auto* flaggable = dynamic_cast<Flaggable*>(media_.get());
  return flaggable && flaggable->is_flagged() ? UiResources::get_flag_trinket() : PixbufPtr();
}

// Joins name, local date and rating: in UTC an unrated "Photo 1" taken at 1600086400 reads "Photo
// 1, 2020-09-14, Unrated". A time of 0 or less leaves the date out.
std::string Thumbnail::get_accessible_name() const {
  std::string name = media_->get_name();
  if (int64_t time = media_->get_exposure_time(); time > 0)
    name += ", " + Glib::DateTime::create_now_local(time).format("%Y-%m-%d");
  switch (Rating rating = media_->get_rating()) {
    case Rating::REJECTED:
      name += std::string(", ") + _("Rejected");
      break;
    case Rating::UNRATED:
      name += std::string(", ") + _("Unrated");
      break;
    default: {
      int stars = rating_serialize(rating);
      name += ", " + std::to_string(stars) + " " + (stars == 1 ? _("star") : _("stars"));
    }
  }
  return name;
}

// Does nothing when no fetch was started, and forgets the cancellable afterwards, so it can be
// called repeatedly.
void Thumbnail::cancel_async_fetch() {
  if (!shown_ || !shown_->cancellable) return;
  shown_->cancellable->cancel();
  shown_->cancellable.reset();
}

void Thumbnail::exposed() {
  // Handlers are connected only on the step from hidden to shown; a repeated call keeps them and
  // just reads the words again.
  if (!exposure_) watch_tags();
  exposure_ = true;
  // unexposed() clears the image, so a tile coming back on screen starts again from the small
  // cache.
  if (!has_image()) schedule_low_quality_fetch();
  update_title(false);
  update_comment(false);
  update_tags(false);
  MediaSourceItem::exposed();
}

void Thumbnail::schedule_low_quality_fetch() {
  cancel_async_fetch();
  Shown& fetch = shown();
  fetch.cancellable = Gio::Cancellable::create();
  ++fetch_count_;
  // The callback holds a bare this, and this weak pointer tells it whether the tile still exists.
  // It must be tested before any member is touched.
  std::weak_ptr<bool> alive = fetch.alive;
  // Always from the small cache, whatever the tile's scale: scrolling stays cheap.
  ThumbnailCache::fetch_async_scaled(
      media_, static_cast<int>(ThumbnailCacheSize::SMALLEST), dim_, GDK_INTERP_NEAREST,
      [this, alive](PixbufPtr scaled, PixbufPtr unscaled, const Dimensions&, GdkInterpType,
                    const std::optional<Glib::Error>& error) {
        if (alive.expired()) return;
        if (error)
          HLOG_CRITICAL("Unable to fetch low-quality thumbnail for %s (scale: %d): %s", to_string().c_str(), scale_,
                        error->what().c_str());
        if (scaled) set_image(scaled);
        if (unscaled) shown_->unscaled_pixbuf = unscaled;
        high_quality_ = false;
        // Runs after an error too, so a failed small image still leads to an attempt at the sharp
        // one.
        delayed_high_quality_fetch();
      },
      fetch.cancellable);
}

// Gathers bursts of requests into one fetch. The first call starts the timer, and later ones only
// set a flag that makes it wait one more full interval. With an interval of T, calls at 0 and T/2
// lead to a fetch at about 2T, not two fetches.
void Thumbnail::delayed_high_quality_fetch() {
  Shown& fetch = shown();
  if (fetch.hq_scheduled) {
    fetch.hq_reschedule = true;
    return;
  }
  fetch.hq_scheduled = true;
  fetch.hq_timer = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Thumbnail::on_schedule_high_quality),
                                                  HQ_IMPROVEMENT_MSEC);
}

// Timer callback: returning true keeps the timer for another round, false ends it.
bool Thumbnail::on_schedule_high_quality() {
  Shown& fetch = shown();
  if (fetch.hq_reschedule) {
    fetch.hq_reschedule = false;
    return true;
  }
  // A small image still on its way is no longer wanted, since the sharp one would be replaced by
  // it if it came later.
  cancel_async_fetch();
  fetch.cancellable = Gio::Cancellable::create();
  // The tile may have been hidden while the timer ran; then nothing is fetched, but the timer
  // state below is still cleared.
  if (exposure_) {
    ++fetch_count_;
    ++hq_fetch_count_;
    std::weak_ptr<bool> alive = fetch.alive;
    ThumbnailCache::fetch_async_scaled(
        media_, scale_, dim_, GDK_INTERP_BILINEAR,
        [this, alive](PixbufPtr scaled, PixbufPtr unscaled, const Dimensions&, GdkInterpType,
                      const std::optional<Glib::Error>& error) {
          if (alive.expired()) return;
          if (error)
            HLOG_CRITICAL("Unable to fetch high-quality thumbnail for %s (scale: %d): %s", to_string().c_str(),
                          scale_, error->what().c_str());
          if (scaled) set_image(scaled);
          if (unscaled) shown_->unscaled_pixbuf = unscaled;
          // An answer without a pixbuf leaves the tile marked as not sharp, whatever image it
          // shows.
          high_quality_ = static_cast<bool>(scaled);
        },
        fetch.cancellable);
  }
  // Must be cleared, or later requests would only set the reschedule flag and no timer would start
  // again.
  fetch.hq_scheduled = false;
  fetch.hq_timer.disconnect();
  return false;
}

// A running timer is not stopped here; on_schedule_high_quality finds exposure_ false and fetches
// nothing.
void Thumbnail::unexposed() {
  exposure_ = false;
  if (shown_) shown_->tag_connections.clear();
  paint_empty();
  MediaSourceItem::unexposed();
}

// Releases both pixbufs but keeps the tile's dimensions, so hiding it does not move its
// neighbours.
void Thumbnail::paint_empty() {
  cancel_async_fetch();
  high_quality_ = false;
  clear_image(dim_);
  if (shown_) shown_->unscaled_pixbuf = PixbufPtr();
}

// The media's dimensions may have changed with the image, so they are read again first. A shown
// tile keeps its old picture until the sharp one arrives, while a hidden one just takes an empty
// image of the new size.
void Thumbnail::notify_thumbnail_altered() {
  original_dim_ = media_->get_dimensions();
  dim_ = original_dim_.get_scaled(scale_, true);
  if (exposure_)
    delayed_high_quality_fetch();
  else
    paint_empty();
  MediaSourceItem::notify_thumbnail_altered();
}

// A shown tile gets a rough preview at once and the sharp image after the timer. The delayed fetch
// also stands in for a small fetch cancelled here, when there is no picture to scale yet.
void Thumbnail::resize(int new_scale) {
  if (new_scale == scale_) return;
  scale_ = new_scale;
  dim_ = original_dim_.get_scaled(scale_, true);
  cancel_async_fetch();
  high_quality_ = false;
  if (!exposure_) {
    clear_image(dim_);
    return;
  }
  // The unscaled pixbuf is preferred because rescaling the displayed one would lose more detail
  // with each change of size.
  PixbufPtr source = shown_ && shown_->unscaled_pixbuf ? shown_->unscaled_pixbuf : get_image();
  if (source) {
    Dimensions target = dim_;
    set_image(resize_pixbuf(source.get(), target, GDK_INTERP_NEAREST));
  }
  delayed_high_quality_fetch();
}

int64_t Thumbnail::photo_id_ascending_comparator(const DataObject& a, const DataObject& b) {
  return thumb(a).get_media_source()->get_instance_id() - thumb(b).get_media_source()->get_instance_id();
}

int64_t Thumbnail::photo_id_descending_comparator(const DataObject& a, const DataObject& b) {
  return photo_id_ascending_comparator(b, a);
}

// Equal titles fall back to the instance id, which keeps their order the same from one sort to the
// next.
int64_t Thumbnail::title_ascending_comparator(const DataObject& a, const DataObject& b) {
  int64_t result = compare_bytes(thumb(a).get_media_source()->get_name(), thumb(b).get_media_source()->get_name());
  return result != 0 ? result : photo_id_ascending_comparator(a, b);
}

int64_t Thumbnail::title_descending_comparator(const DataObject& a, const DataObject& b) {
  // Swapping the arguments reverses the tie-break as well: of two equal titles with ids 3 and 7,
  // ascending puts 3 first and descending 7.
  int64_t result = title_ascending_comparator(b, a);
  return result != 0 ? result : photo_id_ascending_comparator(b, a);
}

int64_t Thumbnail::filename_ascending_comparator(const DataObject& a, const DataObject& b) {
  int64_t result = filename_key(*thumb(a).get_media_source()).compare(filename_key(*thumb(b).get_media_source()));
  return result != 0 ? result : photo_id_ascending_comparator(a, b);
}

int64_t Thumbnail::filename_descending_comparator(const DataObject& a, const DataObject& b) {
  int64_t result = filename_ascending_comparator(b, a);
  return result != 0 ? result : photo_id_ascending_comparator(b, a);
}

// Shots from the same second are ordered by file name, and then by id if the names match too.
int64_t Thumbnail::exposure_time_ascending_comparator(const DataObject& a, const DataObject& b) {
  int64_t time_a = thumb(a).get_media_source()->get_exposure_time();
  int64_t time_b = thumb(b).get_media_source()->get_exposure_time();
  return time_a == time_b ? filename_ascending_comparator(a, b) : time_a - time_b;
}

int64_t Thumbnail::exposure_time_desending_comparator(const DataObject& a, const DataObject& b) {
  int64_t result = exposure_time_ascending_comparator(b, a);
  return result != 0 ? result : filename_descending_comparator(a, b);
}

// Compares the serialized ratings as numbers, with the instance id deciding between equal ones.
int64_t Thumbnail::rating_ascending_comparator(const DataObject& a, const DataObject& b) {
  int rating_a = rating_serialize(thumb(a).get_media_source()->get_rating());
  int rating_b = rating_serialize(thumb(b).get_media_source()->get_rating());
  return rating_a == rating_b ? photo_id_ascending_comparator(a, b) : rating_a - rating_b;
}

int64_t Thumbnail::rating_descending_comparator(const DataObject& a, const DataObject& b) {
  int64_t result = rating_ascending_comparator(b, a);
  return result != 0 ? result : photo_id_ascending_comparator(b, a);
}

bool Thumbnail::title_comparator_predicate(const DataObject&, const Alteration& alteration) {
  return alteration.has_detail("metadata", "title");
}

bool Thumbnail::exposure_time_comparator_predicate(const DataObject&, const Alteration& alteration) {
  return alteration.has_detail("metadata", "exposure-time");
}

// The rating orders read only the rating and the id, so a change of title or comment alone gives
// false.
bool Thumbnail::rating_comparator_predicate(const DataObject&, const Alteration& alteration) {
  return alteration.has_detail("metadata", "rating");
}
