#pragma once
// The EXIF, IPTC and XMP metadata of one image. gexiv2 reads, changes and saves it; a second parse of
// the same EXIF block by libexif serializes that block, with or without its thumbnail, for the
// library's metadata checksums. Tags carry gexiv2's dotted names ("Exif.Image.DateTime",
// "Iptc.Application2.Keywords", "Xmp.dc.subject"), whose first word is the domain.
//
// An object belongs to one job (thread) at a time. Texts read from the image are cleaned with
// prepare_input_text and cut to 1024 bytes. Single-tag writes never raise: a refused write is logged
// as a warning and the rest goes on. Lists returned empty mean "none".
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/orientation.h"
#include "photos/metadata/media-metadata.h"
#include "photos/metadata/metadata-domain.h"
#include "photos/metadata/metadata-rational.h"
#include "photos/metadata/photo-preview.h"
#include "photos/model/rating.h"
#include "photos/util/input-text.h"

typedef struct _GExiv2Metadata GExiv2Metadata;
typedef struct _ExifData ExifData;
typedef struct _GError GError;

// A tag that holds keyword paths, and how it writes them.
struct HierarchicalKeywordField {
  std::string field_name;
  std::string path_separator;  // between path levels in this tag
  bool leading_separator;      // stored paths begin with the separator
  bool writable;               // written on a file that has no hierarchy field yet
};

class PhotoMetadata : public MediaMetadata, public std::enable_shared_from_this<PhotoMetadata> {
 public:
  // Negative, 0 or positive, as strcmp.
  using Comparison = std::function<int(const std::string&, const std::string&)>;

  // Tag lists in order of preference: the first tag that yields a value wins.
  // What the copy a file write goes through carries behind the file's name (".NAME" MARK "XXXXXX"):
  // only names with it are taken for the copies of dead writes.
  static constexpr const char* WRITE_COPY_MARK = ".halcyra-metadata-";
  static const std::vector<std::string> DATE_TIME_TAGS;
  static const std::vector<std::string> EXPOSURE_DATE_TIME_TAGS;
  static const std::vector<std::string> DIGITIZED_DATE_TIME_TAGS;
  static const std::vector<std::string> WIDTH_TAGS;  // used pairwise with HEIGHT_TAGS
  static const std::vector<std::string> HEIGHT_TAGS;
  static const std::vector<std::string> TITLE_TAGS;
  static const std::vector<std::string> KEYWORD_TAGS;
  static const std::vector<std::string> ARTIST_TAGS;
  static const std::vector<std::string> RATING_TAGS;
  static const std::vector<HierarchicalKeywordField> KEYWORD_HIERARCHY_TAGS;

  // Empty metadata, named "<uninitialized>" until something is read.
  static std::shared_ptr<PhotoMetadata> create();

  // Each read first drops what was read before; a gexiv2 failure is raised unchanged and leaves the
  // object empty. libexif failures are silent: the EXIF block then cannot be flattened.
  void read_from_file(const Glib::RefPtr<Gio::File>& file) override;
  // The first `length` bytes of the buffer, or all of it for 0; a length beyond the buffer is a
  // caller's error that ends the program.
  void read_from_buffer(std::span<const uint8_t> buffer, size_t length = 0);
  // A JPEG APP1 payload: "Exif\0\0" and the EXIF block.
  void read_from_app1_segment(std::span<const uint8_t> buffer, size_t length = 0);
  // The metadata in the leading bytes of `file` (a JPEG's segments up to its first scan), read by the
  // caller in the same pass as the rest it needs, so the file is opened once. The bytes are kept with
  // the metadata, and libexif reads them only once the EXIF block is asked for. Raises as a read does.
  static std::shared_ptr<PhotoMetadata> create_from_file_head(std::vector<uint8_t> head,
                                                              const Glib::RefPtr<Gio::File>& file);
  // How the copy a write goes through is made, for a file whose image the metadata library would
  // not carry whole: `copy` fills the copy (an empty file) from the file instead of a plain copy, and
  // `finish` completes the copy once the metadata is saved into it. Both raise Glib::Error.
  struct WriteSteps {
    std::function<void(const std::string& file, const std::string& copy)> copy;
    std::function<void(const std::string& file, const std::string& copy)> finish;
  };
  // Saves the metadata into the file; the image data is untouched. The file is replaced whole by a
  // rename, with its permissions and extended attributes, so a failure leaves it as it was. A file
  // without write permission is refused with a Glib::FileError; gexiv2's errors (not an image, say)
  // keep their domain and name the file.
  void write_to_file(const Glib::RefPtr<Gio::File>& file, const WriteSteps& steps = {});
  // The image of `image` (a whole file's bytes) with this metadata saved into it, as write_to_file
  // saves it into a file, all in memory. gexiv2's errors (not an image, say) are raised unchanged.
  std::vector<uint8_t> write_to_buffer(std::span<const uint8_t> image);
  const std::string& get_source_name() const { return source_name_; }

  // Domains and tags.
  static MetadataDomain get_tag_domain(const std::string& tag);
  bool has_domain(MetadataDomain domain) const;
  bool has_exif() const { return has_domain(MetadataDomain::EXIF); }
  bool has_xmp() const { return has_domain(MetadataDomain::XMP); }
  bool has_iptc() const { return has_domain(MetadataDomain::IPTC); }
  bool can_write_to_domain(MetadataDomain domain) const;
  bool can_write_exif() const { return can_write_to_domain(MetadataDomain::EXIF); }
  bool can_write_xmp() const { return can_write_to_domain(MetadataDomain::XMP); }
  bool can_write_iptc() const { return can_write_to_domain(MetadataDomain::IPTC); }
  bool has_tag(const std::string& tag) const;
  // Each name once; in gexiv2's order unless a comparison is given.
  std::vector<std::string> get_tags(MetadataDomain domain, const Comparison& compare = nullptr) const;
  std::vector<std::string> get_all_tags(const Comparison& compare = nullptr) const;
  static std::optional<std::string> get_tag_label(const std::string& tag);
  static std::optional<std::string> get_tag_description(const std::string& tag);
  void remove_tag(const std::string& tag);
  void remove_tags(const std::vector<std::string>& tags);
  void clear_domain(MetadataDomain domain);
  void clear();

  // Typed reads.
  std::optional<std::string> get_string(
      const std::string& tag, PrepareInputTextOptions options = PrepareInputTextOptions::DEFAULT) const;
  std::optional<std::string> get_string_interpreted(
      const std::string& tag, PrepareInputTextOptions options = PrepareInputTextOptions::DEFAULT) const;
  std::optional<std::string> get_first_string(const std::vector<std::string>& tags) const;
  std::optional<std::string> get_first_string_interpreted(const std::vector<std::string>& tags) const;
  // Every value of a repeatable tag, cleaned; empty values and later duplicates dropped.
  std::vector<std::string> get_string_multiple(const std::string& tag) const;
  std::vector<std::string> get_first_string_multiple(const std::vector<std::string>& tags) const;
  // False and 0 for an absent tag.
  bool get_long(const std::string& tag, int64_t& value) const;
  bool get_first_long(const std::vector<std::string>& tags, int64_t& value) const;
  // The rational is filled (0/0 when absent) whatever the result.
  bool get_rational(const std::string& tag, MetadataRational& rational) const;
  bool get_first_rational(const std::vector<std::string>& tags, MetadataRational& rational) const;
  // XMP tags in the XMP form, EXIF tags in the EXIF form; IPTC dates are never read. A text that
  // does not parse is logged and gives none.
  std::optional<MetadataDateTime> get_date_time(const std::string& tag) const;
  std::optional<MetadataDateTime> get_first_date_time(const std::vector<std::string>& tags) const;

  // Typed writes.
  void set_string(const std::string& tag, const std::string& value,
                  PrepareInputTextOptions options = PrepareInputTextOptions::DEFAULT);
  // Values that do not clean up to a text are skipped; with none left the tag is not touched.
  void set_string_multiple(const std::string& tag, const std::vector<std::string>& values);
  void set_long(const std::string& tag, int64_t value);
  void set_rational(const std::string& tag, const MetadataRational& rational);
  void set_date_time(const std::string& tag, const MetadataDateTime& date_time);
  void set_all_string(const std::vector<std::string>& tags, const std::string& value,
                      PhotoMetadataSetOption option);
  void set_all_string_multiple(const std::vector<std::string>& tags, const std::vector<std::string>& values,
                               PhotoMetadataSetOption option);
  void set_all_long(const std::vector<std::string>& tags, int64_t value, PhotoMetadataSetOption option);
  void set_all_rational(const std::vector<std::string>& tags, const MetadataRational& rational,
                        PhotoMetadataSetOption option);
  void set_all_date_time(const std::vector<std::string>& tags, const MetadataDateTime& date_time,
                         PhotoMetadataSetOption option);

  // The EXIF directories the metadata has tags of: the first (the picture's own, "Exif.Image" and the
  // directories it points to) and the EXIF directory proper ("Exif.Photo", with its interoperability
  // directory and maker notes).
  struct ExifDirectories {
    bool image = false;
    bool exif = false;
  };
  ExifDirectories get_exif_directories() const;
  // What the first directory of a JPEG says of its picture, which a JFIF header may give too.
  struct JpegDensity {
    uint16_t x = 72, y = 72;
    uint16_t unit = 2;  // 2 inches, 3 centimetres
  };
  // Gives each EXIF directory the metadata has and `before` had not the tags the standard requires
  // of it, those that a reader finds missing in a directory made up of a few tags: the EXIF
  // directory its version, Flashpix version and colour space, in a JPEG (`jpeg`, of `size`) also its
  // components and pixel size, and a JPEG's first directory its density and chroma positions. A
  // directory that was there before is left as another program wrote it.
  void complete_new_exif_directories(const ExifDirectories& before, const std::optional<JpegDensity>& jpeg,
                                     const Dimensions& size);

  // The EXIF block as libexif writes it, without the thumbnail unless asked; empty when there is no
  // EXIF block libexif could read.
  std::vector<uint8_t> flatten_exif(bool include_thumbnail) const;
  // The EXIF thumbnail's bytes; empty when there is none.
  std::vector<uint8_t> flatten_exif_preview() const;
  void remove_exif_thumbnail();
  int get_preview_count() const;
  std::shared_ptr<PhotoPreview> get_preview(int number);

  // Fields: dates. Setting none removes every tag of the list.
  std::optional<MetadataDateTime> get_modification_date_time() const;
  std::optional<MetadataDateTime> get_exposure_date_time() const;
  std::optional<MetadataDateTime> get_digitized_date_time() const;
  // The exposure date, else the digitized one.
  std::optional<MetadataDateTime> get_creation_date_time() const override;
  void set_modification_date_time(const std::optional<MetadataDateTime>& date_time,
                                  PhotoMetadataSetOption option);
  void set_exposure_date_time(const std::optional<MetadataDateTime>& date_time,
                              PhotoMetadataSetOption option);
  void set_digitized_date_time(const std::optional<MetadataDateTime>& date_time,
                               PhotoMetadataSetOption option);

  // The first complete width and height pair.
  std::optional<Dimensions> get_pixel_dimensions() const;
  void set_pixel_dimensions(const std::optional<Dimensions>& dimensions, PhotoMetadataSetOption option);

  // One line of text, or none.
  std::optional<std::string> get_title() const override;
  void set_title(const std::optional<std::string>& title, PhotoMetadataSetOption option);
  // Line breaks are kept.
  std::optional<std::string> get_comment() const override;
  void set_comment(const std::optional<std::string>& comment);

  // Flat keywords: every "/" in a stored keyword becomes "-". Each once; sorted when a comparison is
  // given.
  std::vector<std::string> get_keywords(const Comparison& compare = nullptr) const;
  // Flat names and paths ("/Places/Paris"): every level of a path is written as a flat keyword too,
  // and the paths go to the writable hierarchical fields. None removes the keywords.
  // Whether the file's keywords name these tags (flat names and "/" paths) as an import reads them,
  // so that writing them would change nothing.
  bool holds_keywords(const std::vector<std::string>& keywords) const;
  void set_keywords(const std::optional<std::vector<std::string>>& keywords, PhotoMetadataSetOption option);
  bool has_hierarchical_keywords() const;
  // Paths in the program's form ("/Places/Paris"), each once; requires has_hierarchical_keywords().
  std::vector<std::string> get_hierarchical_keywords() const;

  // Values outside 1 to 8 read as top-left.
  Orientation get_orientation() const;
  void set_orientation(Orientation orientation);

  // Degrees (west and south negative) and metres; the references are "E"/"W" and "N"/"S" as stored.
  bool get_gps(double& longitude, std::optional<std::string>& longitude_ref, double& latitude,
               std::optional<std::string>& latitude_ref, double& altitude) const;

  // Camera and exposure.
  bool get_exposure(MetadataRational& exposure) const;
  std::optional<std::string> get_exposure_string() const;
  // True only for 6 to 409600; the value is given either way.
  bool get_iso(int64_t& iso) const;
  std::optional<std::string> get_iso_string() const;
  bool get_aperture(MetadataRational& aperture) const;
  // "f/2.8" (one decimal, truncated, dropped when it is 0), or "<i>f</i>/2.8" as Pango markup.
  std::optional<std::string> get_aperture_string(bool pango_formatted) const;
  std::optional<std::string> get_camera_make() const;
  std::optional<std::string> get_camera_model() const;
  bool get_flash(int64_t& flash) const;
  std::optional<std::string> get_flash_string() const;
  bool get_focal_length(MetadataRational& focal_length) const;
  std::optional<std::string> get_focal_length_string() const;
  std::optional<std::string> get_artist() const;
  std::optional<std::string> get_copyright() const;
  std::optional<std::string> get_software() const;
  std::optional<std::string> get_exposure_bias() const;

  // "software version" into EXIF, and the two parts into IPTC when the image has IPTC data.
  void set_software(const std::string& software, const std::string& version);
  void remove_software();

  // From the rating tags, else from the rating percentage, else unrated.
  Rating get_rating() const;
  // Writes the XMP and EXIF ratings and the percentage, whatever domains the image has.
  void set_rating(Rating rating);

 protected:
  PhotoMetadata();

 private:
  using Writer = std::function<void(const std::string& tag)>;
  // Writes one value to a list of tags by the option's rule.
  void set_all_generic(const std::vector<std::string>& tags, PhotoMetadataSetOption option,
                       const Writer& write);
  void read_common(const std::function<bool(GExiv2Metadata*, GError**)>& open,
                   const std::function<ExifData*()>& parse_exif, std::string source_name);
  GExiv2Metadata* exiv2() const { return exiv2_.get(); }
  // libexif's reading of the EXIF block, made on first use after a read of a file's head.
  ExifData* exif() const;
  struct Unfilled {};
  // Without the empty EXIF block that lets metadata made from nothing be filled in: for a read at once.
  explicit PhotoMetadata(Unfilled) {}
  void read_from_file_head(std::vector<uint8_t> head, const Glib::RefPtr<Gio::File>& file);
  // A stored value as text: an XMP language alternative without its language, an IPTC text that is
  // not UTF-8 decoded from IPTC's default character set.
  std::string from_stored(const std::string& tag, const char* value) const;
  std::optional<std::string> owned_text(const std::string& tag, char* text, GError* error,
                                        PrepareInputTextOptions options) const;
  bool iptc_is_utf8() const;
  // Other readers take unmarked IPTC texts for Latin-1: before a save that leaves a text outside
  // ASCII in the block, every text is stored as UTF-8 and the block marked so.
  void mark_iptc_utf8();

  struct Exiv2Unref {
    void operator()(GExiv2Metadata* metadata) const;
  };
  struct ExifUnref {
    void operator()(ExifData* data) const;
  };

  std::unique_ptr<GExiv2Metadata, Exiv2Unref> exiv2_;
  mutable std::unique_ptr<ExifData, ExifUnref> exif_;
  // What a read of a file's head left for libexif to read when asked; gexiv2 reads from it too.
  std::shared_ptr<const std::vector<uint8_t>> head_;
  mutable bool exif_pending_ = false;
  mutable std::mutex exif_lock_;
  std::string source_name_ = "<uninitialized>";
  uint64_t generation_ = 0;  // counts the reads, so a preview knows when its list is gone

  friend class PhotoMetadataInternalPhotoPreview;
};
