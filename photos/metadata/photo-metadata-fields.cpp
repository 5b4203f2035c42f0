// Which tags hold what: dates, size, title, comment, keywords, orientation, location, camera data and
// rating, read in order of preference and written back.
#include <gexiv2/gexiv2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <set>

#include "common/log.h"
#include "common/printf.h"
#include "photo-metadata.h"
#include "photos/model/hierarchical-tag-index.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/util/resources.h"

// The first tag of a list also names the domain AT_LEAST_DEFAULT_DOMAIN falls back to, EXIF here,
// so reordering a list can change what is written as well as what is read first.
const std::vector<std::string> PhotoMetadata::DATE_TIME_TAGS = {"Exif.Image.DateTime", "Xmp.tiff.DateTime",
                                                                "Xmp.xmp.ModifyDate"};
// Shares Exif.Image.DateTime with DATE_TIME_TAGS and both DateTimeDigitized tags with
// DIGITIZED_DATE_TIME_TAGS. Setting or clearing the exposure date can therefore change those dates
// too, and when several dates are set in turn, the order of the calls matters.
const std::vector<std::string> PhotoMetadata::EXPOSURE_DATE_TIME_TAGS = {
    "Exif.Photo.DateTimeOriginal",  "Xmp.exif.DateTimeOriginal",  "Xmp.xmp.CreateDate",
    "Exif.Photo.DateTimeDigitized", "Xmp.exif.DateTimeDigitized", "Exif.Image.DateTime"};
const std::vector<std::string> PhotoMetadata::DIGITIZED_DATE_TIME_TAGS = {"Exif.Photo.DateTimeDigitized",
                                                                          "Xmp.exif.DateTimeDigitized"};
const std::vector<std::string> PhotoMetadata::WIDTH_TAGS = {"Exif.Photo.PixelXDimension",
                                                            "Xmp.exif.PixelXDimension", "Xmp.tiff.ImageWidth",
                                                            "Xmp.exif.PixelXDimension"};
// Paired with WIDTH_TAGS by position: get_pixel_dimensions reads entry i of both, so a tag added
// to one list needs its partner at the same place in the other.
const std::vector<std::string> PhotoMetadata::HEIGHT_TAGS = {
    "Exif.Photo.PixelYDimension", "Xmp.exif.PixelYDimension", "Xmp.tiff.ImageHeight",
    "Xmp.exif.PixelYDimension"};
const std::vector<std::string> PhotoMetadata::TITLE_TAGS = {
    "Iptc.Application2.Caption", "Xmp.dc.title", "Iptc.Application2.Headline", "Xmp.photoshop.Headline"};
const std::vector<std::string> PhotoMetadata::KEYWORD_TAGS = {"Xmp.dc.subject", "Iptc.Application2.Keywords"};
const std::vector<std::string> PhotoMetadata::ARTIST_TAGS = {"Exif.Image.Artist", "Exif.Canon.OwnerName"};
const std::vector<std::string> PhotoMetadata::RATING_TAGS = {"Xmp.xmp.Rating", "Iptc.Application2.Urgency",
                                                             "Xmp.photoshop.Urgency", "Exif.Image.Rating"};
// The levels of a path are separated by "|" in the first field and by "/" in the other two, so a
// value has to be split and joined with the separator of its own field.
const std::vector<HierarchicalKeywordField> PhotoMetadata::KEYWORD_HIERARCHY_TAGS = {
    {"Xmp.lr.hierarchicalSubject", "|", false, true},
    {"Xmp.digiKam.TagsList", "/", false, true},
    {"Xmp.MicrosoftPhoto.LastKeywordXMP", "/", false, true},
};

namespace {

// Kept out of TITLE_TAGS because it takes precedence over them: when the image has it, get_title
// reads it alone and set_title puts a new title there alone.
constexpr const char* OBJECT_NAME_TAG = "Iptc.Application2.ObjectName";
constexpr const char* COMMENT_TAG = "Exif.Photo.UserComment";
// Not one of RATING_TAGS, as it holds a percentage rather than a number of stars and needs the
// thresholds in get_rating.
constexpr const char* RATING_PERCENT_TAG = "Exif.Image.RatingPercent";
// DEFAULT without STRIP_CRLF: comments keep their line breaks.
constexpr PrepareInputTextOptions COMMENT_OPTIONS = static_cast<PrepareInputTextOptions>(47);
constexpr int TEXT_LIMIT = 1024;

// A decimal integer from the leading characters, as atoi reads it (blanks, a sign, digits), without
// atoi's undefined overflow.
int leading_int(const std::string& text) {
  // A text without leading digits gives 0, and reading stops at the first other character, so
  // "4.5" gives 4. The running value is capped at every digit, which keeps the 64-bit arithmetic
  // in range.
  size_t i = 0;
  while (i < text.size() && g_ascii_isspace(text[i])) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int64_t value = 0;
  for (; i < text.size() && g_ascii_isdigit(text[i]); ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::optional<MetadataDateTime> PhotoMetadata::get_modification_date_time() const {
  return get_first_date_time(DATE_TIME_TAGS);
}

std::optional<MetadataDateTime> PhotoMetadata::get_exposure_date_time() const {
  return get_first_date_time(EXPOSURE_DATE_TIME_TAGS);
}

std::optional<MetadataDateTime> PhotoMetadata::get_digitized_date_time() const {
  return get_first_date_time(DIGITIZED_DATE_TIME_TAGS);
}

std::optional<MetadataDateTime> PhotoMetadata::get_creation_date_time() const {
  std::optional<MetadataDateTime> exposure = get_exposure_date_time();
  return exposure ? exposure : get_digitized_date_time();
}

namespace {

// The option governs writing only: without a date, the whole list of tags is removed whatever the
// option says.
void set_dates(PhotoMetadata& metadata, const std::vector<std::string>& tags,
               const std::optional<MetadataDateTime>& date_time, PhotoMetadataSetOption option) {
  if (date_time)
    metadata.set_all_date_time(tags, *date_time, option);
  else
    metadata.remove_tags(tags);
}

}  // namespace

void PhotoMetadata::set_modification_date_time(const std::optional<MetadataDateTime>& date_time,
                                               PhotoMetadataSetOption option) {
  set_dates(*this, DATE_TIME_TAGS, date_time, option);
}

void PhotoMetadata::set_exposure_date_time(const std::optional<MetadataDateTime>& date_time,
                                           PhotoMetadataSetOption option) {
  set_dates(*this, EXPOSURE_DATE_TIME_TAGS, date_time, option);
}

void PhotoMetadata::set_digitized_date_time(const std::optional<MetadataDateTime>& date_time,
                                            PhotoMetadataSetOption option) {
  set_dates(*this, DIGITIZED_DATE_TIME_TAGS, date_time, option);
}

std::optional<Dimensions> PhotoMetadata::get_pixel_dimensions() const {
  // Width and height are taken from the same position of the two lists, so a width from one tag is
  // not combined with a height from an unrelated one. If either is missing, the next pair is
  // tried.
  for (size_t i = 0; i < WIDTH_TAGS.size() && i < HEIGHT_TAGS.size(); ++i) {
    int64_t width = 0, height = 0;
    if (get_long(WIDTH_TAGS[i], width) && get_long(HEIGHT_TAGS[i], height))
      return Dimensions(static_cast<int>(std::clamp<int64_t>(width, 0, INT32_MAX)),
                        static_cast<int>(std::clamp<int64_t>(height, 0, INT32_MAX)));
  }
  return std::nullopt;
}

// Both flags stay false for an image without EXIF tags, and exif is set only together with image.
PhotoMetadata::ExifDirectories PhotoMetadata::get_exif_directories() const {
  ExifDirectories directories;
  for (const std::string& tag : get_tags(MetadataDomain::EXIF)) {
    // Every other directory hangs off the first; the GPS one and the thumbnail's are beside the EXIF one.
    directories.image = true;
    if (!tag.starts_with("Exif.Image.") && !tag.starts_with("Exif.GPSInfo.") && !tag.starts_with("Exif.Thumbnail."))
      directories.exif = true;
  }
  return directories;
}

// Adds what a newly made EXIF block should carry. `before` has to come from get_exif_directories
// before the caller's writes; directories that already existed then are left as they are. Without
// `jpeg`, only the version and colour space tags are added.
void PhotoMetadata::complete_new_exif_directories(const ExifDirectories& before,
                                                  const std::optional<JpegDensity>& jpeg, const Dimensions& size) {
  // Taken once, before anything is added, so both conditions below judge the directories as the
  // caller's writes left them.
  const ExifDirectories now = get_exif_directories();
  auto add = [&](const std::string& tag, const std::string& value) {
    // In the type the standard gives the tag, which a write of its text chooses.
    if (!has_tag(tag)) set_string(tag, value);
  };
  if (now.exif && !before.exif) {
    add("Exif.Photo.ExifVersion", "48 50 51 48");      // "0230"
    add("Exif.Photo.FlashpixVersion", "48 49 48 48");  // "0100"
    // Uncalibrated: the picture's colours are those of its profile, if it has one, else taken for sRGB.
    add("Exif.Photo.ColorSpace", "65535");
    if (jpeg) {
      add("Exif.Photo.ComponentsConfiguration", "1 2 3 0");  // Y, Cb, Cr
      add("Exif.Photo.PixelXDimension", std::to_string(size.width));
      add("Exif.Photo.PixelYDimension", std::to_string(size.height));
    }
  }
  if (jpeg && now.image && !before.image) {
    // The tag is a rational, so a density of 72 is written as "72/1".
    add("Exif.Image.XResolution", std::to_string(jpeg->x) + "/1");
    add("Exif.Image.YResolution", std::to_string(jpeg->y) + "/1");
    add("Exif.Image.ResolutionUnit", std::to_string(jpeg->unit));
    add("Exif.Image.YCbCrPositioning", "1");  // centred, as JFIF places them
  }
}

void PhotoMetadata::set_pixel_dimensions(const std::optional<Dimensions>& dimensions,
                                         PhotoMetadataSetOption option) {
  // Clearing ignores the option, as the date setters do.
  if (!dimensions) {
    remove_tags(WIDTH_TAGS);
    remove_tags(HEIGHT_TAGS);
    return;
  }
  set_all_long(WIDTH_TAGS, dimensions->width, option);
  set_all_long(HEIGHT_TAGS, dimensions->height, option);
  // The EXIF sizes in the type the standard gives them (LONG), which a write of a number does not
  // choose: as signed longs other readers take them for non-standard, and libtiff drops them.
  for (const auto& [tags, value] : {std::pair(&WIDTH_TAGS, dimensions->width), std::pair(&HEIGHT_TAGS, dimensions->height)})
    for (const std::string& tag : *tags)
      if (get_tag_domain(tag) == MetadataDomain::EXIF && has_tag(tag)) {
        // Removed first so that the text write makes the tag anew instead of updating the one the
        // number write left.
        remove_tag(tag);
        set_string(tag, std::to_string(value));
      }
}

namespace {

// The IPTC caption is a description; it stands in for a title only where no title tag has one.
const std::vector<std::string> TITLE_READ_ORDER = {"Xmp.dc.title", "Iptc.Application2.Caption",
                                                   "Iptc.Application2.Headline", "Xmp.photoshop.Headline"};

// A tag's first value as a title: trimmed, and none when empty or of several lines.
std::optional<std::string> title_of(const std::vector<std::string>& values) {
  if (values.empty()) return std::nullopt;
  std::string title = values.front();
  size_t first = title.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return std::nullopt;
  title = title.substr(first, title.find_last_not_of(" \t\n\v\f\r") - first + 1);
  // Tested after trimming, so "Sunset\n" is accepted as "Sunset", while "Sunset\nBeach" gives no
  // title.
  if (title.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return title;
}

}  // namespace

// An object name that is present but unusable, blank for instance, gives no title at all; the
// other tags are not tried then.
std::optional<std::string> PhotoMetadata::get_title() const {
  return title_of(has_tag(OBJECT_NAME_TAG) ? get_string_multiple(OBJECT_NAME_TAG)
                                           : get_first_string_multiple(TITLE_READ_ORDER));
}

void PhotoMetadata::set_title(const std::optional<std::string>& title, PhotoMetadataSetOption option) {
  if (!title || title->empty()) {
    remove_tags(TITLE_TAGS);
    return;
  }
  // Tags the user did not change keep what they hold: an unchanged title writes nothing, and a new
  // one replaces the old title where it stood, not a caption or headline that says something else.
  const std::optional<std::string> current = get_title();
  // `current` is already trimmed, so a stored " Sunset " counts as unchanged when the new title is
  // "Sunset", and the stored blanks stay.
  if (current == title) return;
  if (has_tag(OBJECT_NAME_TAG)) {
    set_string(OBJECT_NAME_TAG, *title);
    return;
  }
  // A tag that is present but says something other than the current title lands in neither list
  // and keeps its text. With "Sea" in Xmp.dc.title and "At the shore" as the caption, the new
  // title "Lake" replaces only "Sea".
  std::vector<std::string> holding, absent;
  for (const std::string& tag : TITLE_TAGS) {
    if (!has_tag(tag))
      absent.push_back(tag);
    else if (current && title_of(get_string_multiple(tag)) == current)
      holding.push_back(tag);
  }
  for (const std::string& tag : holding) set_string(tag, *title);
  // Reached without holders only when there was no usable title. The tags still free are then
  // filled as the option allows; if all of them are taken by texts that are no title, such as
  // captions of several lines, Xmp.dc.title alone is passed on.
  if (holding.empty()) set_all_string(absent.empty() ? std::vector<std::string>{"Xmp.dc.title"} : absent, *title, option);
}

std::optional<std::string> PhotoMetadata::get_comment() const {
  std::optional<std::string> comment = get_string_interpreted(COMMENT_TAG, COMMENT_OPTIONS);
  // The interpreted text names the comment's character set first ("charset=Ascii ...").
  if (comment && comment->starts_with("charset=")) {
    // "charset=Ascii Beach" becomes "Beach". Without a blank there is no comment after the
    // character set, so an empty text goes into prepare_input_text. The options are applied again
    // because cutting off the prefix exposes a new beginning.
    size_t blank = comment->find(' ');
    comment = prepare_input_text(blank == std::string::npos ? std::string() : comment->substr(blank + 1),
                                 COMMENT_OPTIONS, TEXT_LIMIT);
  }
  return comment;
}

void PhotoMetadata::set_comment(const std::optional<std::string>& comment) {
  // An empty comment counts as none and removes the tag.
  if (!comment || comment->empty())
    remove_tag(COMMENT_TAG);
  else
    set_string(COMMENT_TAG, *comment, COMMENT_OPTIONS);
}

// Merges the keyword tags, XMP before IPTC, in order of first appearance. Duplicates are judged on
// the flat form, so two spellings that make_flat_tag_safe maps to the same text appear once.
// Without a comparison, that order is what the caller gets.
std::vector<std::string> PhotoMetadata::get_keywords(const Comparison& compare) const {
  std::vector<std::string> keywords;
  std::set<std::string> seen;
  for (const std::string& tag : KEYWORD_TAGS)
    for (const std::string& value : get_string_multiple(tag)) {
      std::string flat = HierarchicalTagUtilities::make_flat_tag_safe(value);
      // The insertion copies `flat` into the set first, which leaves the string free to be moved
      // into the result.
      if (seen.insert(flat).second) keywords.push_back(std::move(flat));
    }
  if (compare)
    std::sort(keywords.begin(), keywords.end(),
              [&compare](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
  return keywords;
}

namespace {

// A tag as its levels: a flat keyword is one level, whatever it holds.
using TagPath = std::vector<std::string>;

// The path {Places, Italy, Rome} adds {Places}, {Places, Italy} and itself. An empty path adds
// nothing.
void add_with_parents(std::set<TagPath>& paths, const TagPath& path) {
  for (size_t length = 1; length <= path.size(); ++length) paths.insert(TagPath(path.begin(), path.begin() + long(length)));
}

// Takes the last level of each path, so no path may be empty; add_with_parents and wanted_tags
// keep empty ones out of the sets. Paths ending in the same name, such as {Places, Rome} and
// {Trips, Rome}, give it once.
std::set<std::string> names_of(const std::set<TagPath>& paths) {
  std::set<std::string> names;
  for (const TagPath& path : paths) names.insert(path.back());
  return names;
}

// The paths of `paths` that no other of them lies below.
std::vector<TagPath> leaves_of(const std::set<TagPath>& paths, const std::set<TagPath>& all) {
  std::vector<TagPath> leaves;
  for (const TagPath& path : paths) {
    // Sets of paths are ordered level by level, which puts everything below a path directly after
    // it. Looking at the next entry is therefore enough: after {Places} comes {Places, Rome} if it
    // exists, and {Trips} only when nothing lies below {Places}.
    const auto next = all.upper_bound(path);
    const bool parent = next != all.end() && next->size() > path.size() && std::equal(path.begin(), path.end(), next->begin());
    if (!parent) leaves.push_back(path);
  }
  return leaves;
}

// Joins the levels in the notation of the given field: {Places, Rome} becomes "Places|Rome" where
// the separator is "|", with a further one in front if the field asks for it.
std::string field_value(const TagPath& path, const HierarchicalKeywordField& field) {
  std::string value = field.leading_separator ? field.path_separator : "";
  for (size_t i = 0; i < path.size(); ++i) value += (i ? field.path_separator : "") + path[i];
  return value;
}

// The tags `keywords` name, each path with the paths above it, and the flat ones among them; whether
// any is a path.
bool wanted_tags(const std::vector<std::string>& keywords, std::set<TagPath>& wanted, std::set<TagPath>& flat) {
  // The leading slash decides: "/Places/Rome" stands for a path and brings its parent {Places}
  // along, while "Places/Rome" is a single flat level containing a slash. Flat keywords go into
  // both sets, so that set_keywords can later take them out of `wanted` again.
  bool hierarchical = false;
  for (const std::string& keyword : keywords) {
    if (!keyword.empty() && keyword[0] == '/') {
      TagPath path = HierarchicalTagUtilities::enumerate_path_components(keyword);
      // A keyword such as "/" that yields no components is skipped, which keeps empty paths out of
      // the set.
      if (path.empty()) continue;
      hierarchical = true;
      add_with_parents(wanted, path);
    } else if (!keyword.empty()) {
      wanted.insert(TagPath{keyword});
      flat.insert(TagPath{keyword});
    }
  }
  return hierarchical;
}

// The tags a file holds as an import reads them: its hierarchy, and each flat keyword that names no
// level of it.
std::set<TagPath> held_tags(const PhotoMetadata& metadata) {
  std::set<TagPath> held;
  for (const std::string& path : metadata.get_hierarchical_keywords())
    add_with_parents(held, HierarchicalTagUtilities::enumerate_path_components(path));
  // Needs the complete hierarchy first. A file with the path Places|Rome and the flat keywords
  // Places, Rome and Beach holds {Places}, {Places, Rome} and {Beach}; the first two flat ones
  // merely repeat levels of the path.
  const std::set<std::string> held_levels = names_of(held);
  for (const std::string& keyword : metadata.get_keywords())
    if (!held_levels.count(keyword)) held.insert(TagPath{keyword});
  return held;
}

}  // namespace

// Compares sets, so the order of the keywords, repeats and parents left unnamed make no
// difference.
bool PhotoMetadata::holds_keywords(const std::vector<std::string>& keywords) const {
  std::set<TagPath> wanted, flat;
  wanted_tags(keywords, wanted, flat);
  return wanted == held_tags(*this);
}

// The keyword tags are changed only as far as the photo's tags changed since the file was read: what
// other programs wrote there, the hierarchy among it, is theirs, and a write that changes nothing of
// the tags leaves every keyword field as it was.
void PhotoMetadata::set_keywords(const std::optional<std::vector<std::string>>& keywords,
                                 PhotoMetadataSetOption option) {
  // An absent list clears all the fields outright. An empty list is different: it goes through the
  // comparison below, which leaves hierarchy values that cannot be read as paths in place.
  if (!keywords) {
    remove_tags(KEYWORD_TAGS);
    for (const HierarchicalKeywordField& field : KEYWORD_HIERARCHY_TAGS) remove_tag(field.field_name);
    return;
  }
  std::set<TagPath> wanted, flat;
  const bool hierarchical = wanted_tags(*keywords, wanted, flat);
  const std::set<TagPath> held = held_tags(*this);
  if (wanted == held) return;

  // Both differences rely on the sets having the same ordering. A tag moved to another parent
  // shows up as one removal and one addition.
  std::set<TagPath> added, removed;
  std::set_difference(wanted.begin(), wanted.end(), held.begin(), held.end(), std::inserter(added, added.end()));
  std::set_difference(held.begin(), held.end(), wanted.begin(), wanted.end(), std::inserter(removed, removed.end()));
  const std::set<std::string> wanted_names = names_of(wanted), added_names = names_of(added);
  // Flat keywords know only names, so a name may go only when no wanted tag still uses it:
  // removing {Places, Rome} while {Trips, Rome} remains keeps "Rome".
  std::set<std::string> dropped_names;
  for (const std::string& name : names_of(removed))
    if (!wanted_names.count(name)) dropped_names.insert(name);

  // Flat keywords: every level of each tag, for readers that know only flat keywords.
  std::vector<std::string> absent;
  // Each tag is edited from its own values, so keywords found in only one of XMP and IPTC are not
  // copied to the other.
  for (const std::string& tag : KEYWORD_TAGS) {
    const std::vector<std::string> values = get_string_multiple(tag);
    if (values.empty()) {
      absent.push_back(tag);
      continue;
    }
    // Values are compared in their flat form but kept in their original spelling.
    std::vector<std::string> kept;
    std::set<std::string> present;
    for (const std::string& value : values)
      if (!dropped_names.count(HierarchicalTagUtilities::make_flat_tag_safe(value))) {
        kept.push_back(value);
        present.insert(HierarchicalTagUtilities::make_flat_tag_safe(value));
      }
    for (const std::string& name : added_names)
      if (!present.count(name)) kept.push_back(name);
    // An unchanged list is not written back, and an emptied one removes the tag.
    if (kept != values) {
      if (kept.empty())
        remove_tag(tag);
      else
        set_string_multiple(tag, kept);
    }
  }
  // The tags are created only when neither had any keyword. If one of them had some, the other
  // stays absent. All wanted names are written here, parents included, not just the added ones.
  if (absent.size() == KEYWORD_TAGS.size() && !wanted_names.empty())
    set_all_string_multiple(KEYWORD_TAGS, std::vector<std::string>(wanted_names.begin(), wanted_names.end()), option);

  // The hierarchy fields the file has lose the tags removed and gain the new ones; a file without
  // any gets them only for tags of the hierarchy.
  bool any_field = false;
  // Leaves are judged against all wanted paths, since the value of a deeper path already implies
  // its parents. Added flat keywords count as well and enter existing hierarchy fields as values
  // of one level.
  const std::vector<TagPath> new_leaves = leaves_of(added, wanted);
  for (const HierarchicalKeywordField& field : KEYWORD_HIERARCHY_TAGS) {
    const std::vector<std::string> values = get_string_multiple(field.field_name);
    if (values.empty()) continue;
    any_field = true;
    std::vector<std::string> kept;
    for (const std::string& value : values) {
      // A value goes only if its full path was removed: removing {Places, Rome} leaves a value
      // "Places" alone. Values that cannot be turned into a path are kept.
      const std::optional<std::string> path = HierarchicalTagUtilities::canonicalize(value, field.path_separator);
      if (!path || !removed.count(HierarchicalTagUtilities::enumerate_path_components(*path))) kept.push_back(value);
    }
    for (const TagPath& path : new_leaves) {
      const std::string value = field_value(path, field);
      // Another program may already have written the parent or the path as a value of its own, so
      // a new value is added only if it is not there yet.
      if (std::find(kept.begin(), kept.end(), value) == kept.end()) kept.push_back(value);
    }
    if (kept == values) continue;
    if (kept.empty())
      remove_tag(field.field_name);
    else
      set_string_multiple(field.field_name, kept);
  }
  // any_field also counts fields the loop has just emptied, so a hierarchy removed above is not
  // created again here.
  if (any_field || !hierarchical) return;
  std::set<TagPath> paths;
  // Flat keywords are taken out, so that hierarchy fields made from scratch hold paths only.
  std::set_difference(wanted.begin(), wanted.end(), flat.begin(), flat.end(), std::inserter(paths, paths.end()));
  const std::vector<TagPath> leaves = leaves_of(paths, paths);
  for (const HierarchicalKeywordField& field : KEYWORD_HIERARCHY_TAGS) {
    // Some fields may be meant for reading alone; those are updated above where they exist but not
    // created.
    if (!field.writable) continue;
    std::vector<std::string> values;
    for (const TagPath& path : leaves) values.push_back(field_value(path, field));
    set_string_multiple(field.field_name, values);
  }
}

// Tells whether a field has values, not whether they can be read as paths, so
// get_hierarchical_keywords may still return an empty list after a true.
bool PhotoMetadata::has_hierarchical_keywords() const {
  for (const HierarchicalKeywordField& field : KEYWORD_HIERARCHY_TAGS)
    if (!get_string_multiple(field.field_name).empty()) return true;
  return false;
}

// Brings the values of all the fields to one notation before looking for duplicates, so
// "Places|Rome" in one field and "Places/Rome" in another give a single path. Values that cannot
// be converted are left out.
std::vector<std::string> PhotoMetadata::get_hierarchical_keywords() const {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const HierarchicalKeywordField& field : KEYWORD_HIERARCHY_TAGS)
    for (const std::string& value : get_string_multiple(field.field_name))
      if (std::optional<std::string> path =
              HierarchicalTagUtilities::canonicalize(value, field.path_separator))
        if (seen.insert(*path).second) paths.push_back(std::move(*path));
  return paths;
}

Orientation PhotoMetadata::get_orientation() const {
  GError* error = nullptr;
  int value = gexiv2_metadata_try_get_orientation(exiv2(), &error);
  if (error) g_error_free(error);
  // The range check also covers a failed read or a number outside the enumeration; both count as
  // an upright image.
  if (value < static_cast<int>(Orientation::MIN) || value > static_cast<int>(Orientation::MAX))
    return Orientation::TOP_LEFT;
  return static_cast<Orientation>(value);
}

// A failure is only logged, so the caller does not learn that the orientation was not set.
void PhotoMetadata::set_orientation(Orientation orientation) {
  GError* error = nullptr;
  gexiv2_metadata_try_set_orientation(exiv2(), static_cast<GExiv2Orientation>(orientation), &error);
  if (error) {
    HLOG_WARNING("Unable to set orientation from source %s: %s", source_name_.c_str(), error->message);
    g_error_free(error);
  }
}

// The outputs are reset first, so after a false return they hold zeros and no references, unless
// the library wrote to the numbers before failing. A true return does not promise the two
// references, which are read separately.
bool PhotoMetadata::get_gps(double& longitude, std::optional<std::string>& longitude_ref, double& latitude,
                            std::optional<std::string>& latitude_ref, double& altitude) const {
  longitude = latitude = altitude = 0;
  longitude_ref = latitude_ref = std::nullopt;
  GError* error = nullptr;
  bool found = gexiv2_metadata_try_get_gps_info(exiv2(), &longitude, &latitude, &altitude, &error);
  if (error) g_error_free(error);
  if (!found) return false;
  longitude_ref = get_string("Exif.GPSInfo.GPSLongitudeRef");
  latitude_ref = get_string("Exif.GPSInfo.GPSLatitudeRef");
  return true;
}

bool PhotoMetadata::get_exposure(MetadataRational& exposure) const {
  return get_rational("Exif.Photo.ExposureTime", exposure);
}

// The rational serves only as a check; the text itself is the library's interpretation of the tag.
std::optional<std::string> PhotoMetadata::get_exposure_string() const {
  MetadataRational exposure;
  if (!get_exposure(exposure) || !exposure.is_valid()) return std::nullopt;
  return get_string_interpreted("Exif.Photo.ExposureTime");
}

// Accepts 6 to 409600, both included. A number outside that range still ends up in `iso`, so
// callers must go by the return value.
bool PhotoMetadata::get_iso(int64_t& iso) const {
  return get_long("Exif.Photo.ISOSpeedRatings", iso) && iso >= 6 && iso <= 409600;
}

std::optional<std::string> PhotoMetadata::get_iso_string() const {
  int64_t iso = 0;
  if (!get_iso(iso)) return std::nullopt;
  return get_string_interpreted("Exif.Photo.ISOSpeedRatings");
}

bool PhotoMetadata::get_aperture(MetadataRational& aperture) const {
  return get_rational("Exif.Photo.FNumber", aperture);
}

std::optional<std::string> PhotoMetadata::get_aperture_string(bool pango_formatted) const {
  MetadataRational aperture;
  if (!get_aperture(aperture)) return std::nullopt;
  // Cuts to one decimal instead of rounding: 283/100 gives 2.8, and so does 289/100. A zero
  // denominator gives infinity or NaN here, which the next check turns into no value.
  double value = std::trunc(static_cast<double>(aperture.numerator) / aperture.denominator * 10.0) / 10.0;
  if (!std::isfinite(value)) return std::nullopt;
  // Whole numbers lose the decimal, so 80/10 reads "f/8" and 28/10 "f/2.8".
  std::string number = Halcyra::format(value == std::trunc(value) ? "%.0f" : "%.1f", value);
  return (pango_formatted ? "<i>f</i>/" : "f/") + number;
}

std::optional<std::string> PhotoMetadata::get_camera_make() const {
  return get_string_interpreted("Exif.Image.Make");
}

std::optional<std::string> PhotoMetadata::get_camera_model() const {
  return get_string_interpreted("Exif.Image.Model");
}

bool PhotoMetadata::get_flash(int64_t& flash) const { return get_long("Exif.Photo.Flash", flash); }

std::optional<std::string> PhotoMetadata::get_flash_string() const {
  return get_string_interpreted("Exif.Photo.Flash");
}

bool PhotoMetadata::get_focal_length(MetadataRational& focal_length) const {
  return get_rational("Exif.Photo.FocalLength", focal_length);
}

std::optional<std::string> PhotoMetadata::get_focal_length_string() const {
  return get_string_interpreted("Exif.Photo.FocalLength");
}

std::optional<std::string> PhotoMetadata::get_artist() const {
  return get_first_string_interpreted(ARTIST_TAGS);
}

std::optional<std::string> PhotoMetadata::get_copyright() const {
  return get_string_interpreted("Exif.Image.Copyright");
}

std::optional<std::string> PhotoMetadata::get_software() const {
  return get_string_interpreted("Exif.Image.Software");
}

std::optional<std::string> PhotoMetadata::get_exposure_bias() const {
  return get_string_interpreted("Exif.Photo.ExposureBiasValue");
}

void PhotoMetadata::set_software(const std::string& software, const std::string& version) {
  set_string("Exif.Image.Software", Halcyra::format("%s %s", software.c_str(), version.c_str()));
  // The IPTC fields are filled in only where the image already has IPTC data, so naming the
  // software does not create such a block.
  if (has_iptc()) {
    set_string("Iptc.Application2.Program", software);
    set_string("Iptc.Application2.ProgramVersion", version);
  }
}

void PhotoMetadata::remove_software() {
  remove_tags({"Exif.Image.Software", "Iptc.Application2.Program", "Iptc.Application2.ProgramVersion"});
}

Rating PhotoMetadata::get_rating() const {
  // A tag that counts stars wins over the percentage, even if its text is not a number;
  // leading_int then yields 0.
  if (std::optional<std::string> text = get_first_string(RATING_TAGS))
    return rating_unserialize(leading_int(*text));
  if (std::optional<std::string> text = get_string(RATING_PERCENT_TAG)) {
    int percent = leading_int(*text);
    const auto& thresholds = Resources::rating_thresholds;
    // Stays -1 for a negative percentage. Otherwise the thresholds are tried from the highest
    // down, so the first one not above the percentage gives the stars.
    int stars = -1;
    if (percent >= thresholds[5]) {
      stars = 5;
    } else if (percent >= 0) {
      for (int i = 4; i >= 0; --i)
        if (thresholds[i] <= percent) {
          stars = i;
          break;
        }
    }
    return rating_unserialize(stars);
  }
  return Rating::UNRATED;
}

void PhotoMetadata::set_rating(Rating rating) {
  int value = rating_serialize(rating);
  // Written for every rating, the negative one included, as XMP stores it as text with its sign.
  set_string("Xmp.xmp.Rating", Halcyra::format("%i", value));
  if (value < 0) {
    // The two EXIF tags are unsigned: -1 would be stored as 65535 and read back, here and elsewhere,
    // as five stars. The XMP rating alone says "rejected"; no EXIF rating contradicts it.
    remove_tags({"Exif.Image.Rating", RATING_PERCENT_TAG});
    return;
  }
  set_string("Exif.Image.Rating", Halcyra::format("%i", value));
  // The serialized rating is used as an index, so it must lie between 0 and 5 here; negative
  // values have already returned.
  set_string(RATING_PERCENT_TAG, Halcyra::format("%i", Resources::rating_thresholds[value]));
}
