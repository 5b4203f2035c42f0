/*
 * Presents a photo or video to publishing plug-ins as a GObject that implements the publishable
 * interface. The named parameters are copied when the wrapper is made, while publishing name,
 * keywords, media type and exposure time are read from the wrapped media at each call.
 * serialize_for_publishing writes a temporary file and remembers it, get_serialized_file hands it
 * out, and clean_up deletes it. The photo exporter, the keyword source and the file counter are
 * shared by all wrappers and not locked.
 */
#include "publishable-wrapper.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/error.h>

#include <map>
#include <optional>

#include "common/log.h"
#include "photos/imaging/scaling.h"
#include "photos/main/app-dirs.h"
#include "photos/media/event.h"
#include "photos/media/media-source.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/file-utilities.h"

namespace {

// Numbers the temporary files of every wrapper, photos and videos alike, for the whole process.
int serial_number = 0;

void export_photo(MediaSource& media, const Glib::RefPtr<Gio::File>& target, int major_axis, bool strip_metadata) {
  // Throws std::bad_cast for anything but a photo, so the caller checks the type first.
  auto& photo = dynamic_cast<PhotoSource&>(media);
  // A major axis of 1024 scales the picture to fit that size; 0 or a negative number keeps the
  // original size.
  const Scaling scaling = major_axis >= 1 ? Scaling::for_best_fit(major_axis, false) : Scaling::for_original();
  PixbufPtr pixbuf = photo.get_pixbuf(scaling);
  // Thrown as a Gio::Error, which is a Glib::Error, so that serialize_for_publishing catches it
  // along with the save and metadata errors.
  if (!pixbuf) throw Gio::Error(Gio::Error::FAILED, "the photo gave no picture");
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), target->get_path().c_str(), "jpeg", &error, "quality", "90", nullptr))
    throw Glib::Error(error);
  // The rendered file carries no metadata; the photo's own is written into it on request.
  if (strip_metadata) return;
  // Reads back the file just written, so it must come after the save; the changes reach the file
  // only with write_to_file.
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(target);
  metadata->set_title(photo.get_title(), PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
  metadata->set_comment(photo.get_comment());
  // Zero means no known exposure time; it is left out instead of being written as a date in 1970.
  if (photo.get_exposure_time() != 0)
    metadata->set_exposure_date_time(MetadataDateTime(photo.get_exposure_time()),
                                     PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN);
  metadata->write_to_file(target);
}

PublishingGlue::PhotoExporter& photo_exporter() {
  static PublishingGlue::PhotoExporter exporter = export_photo;
  return exporter;
}

PublishingGlue::KeywordSource& keyword_source() {
  // Empty until set_keyword_source is called, and get_publishing_keywords then reports no
  // keywords.
  static PublishingGlue::KeywordSource source;
  return source;
}

}  // namespace

// Kept behind a pointer because GObject allocates the instance as plain memory and runs no C++
// constructors. The init function creates it with new and wrapper_finalize deletes it, which
// releases the wrapped media.
struct _PublishingGlueMediaSourcePublishableWrapperPrivate {
  std::shared_ptr<MediaSource> wrapped;
  Glib::RefPtr<Gio::File> serialized_file;
  std::map<std::string, std::optional<std::string>> parameters;
};

// Declared ahead because the type definition below names it.
static void publishable_init(VexoPublishingPublishableIface* iface);

G_DEFINE_TYPE_WITH_CODE(PublishingGlueMediaSourcePublishableWrapper, publishing_glue_media_source_publishable_wrapper,
                        G_TYPE_OBJECT, G_IMPLEMENT_INTERFACE(VEXO_PUBLISHING_TYPE_PUBLISHABLE, publishable_init))

static void wrapper_finalize(GObject* object) {
  delete PUBLISHING_GLUE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(object)->priv;
  // Chaining up comes last, after this type's own data is gone, as GObject requires.
  G_OBJECT_CLASS(publishing_glue_media_source_publishable_wrapper_parent_class)->finalize(object);
}

static void publishing_glue_media_source_publishable_wrapper_class_init(
    PublishingGlueMediaSourcePublishableWrapperClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = wrapper_finalize;
}

static void publishing_glue_media_source_publishable_wrapper_init(PublishingGlueMediaSourcePublishableWrapper* self) {
  self->priv = new PublishingGlueMediaSourcePublishableWrapperPrivate();
}

namespace {

PublishingGlueMediaSourcePublishableWrapperPrivate* priv_of(VexoPublishingPublishable* self) {
  return PUBLISHING_GLUE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(self)->priv;
}

GFile* get_serialized_file(VexoPublishingPublishable* self) {
  const auto& file = priv_of(self)->serialized_file;
  // The caller gets a reference of its own to release. Null before the first serialization and
  // after clean_up.
  return file ? G_FILE(g_object_ref(file->gobj())) : nullptr;
}

gchar* get_publishing_name(VexoPublishingPublishable* self) {
  return g_strdup(priv_of(self)->wrapped->get_title().value_or("").c_str());
}

gchar* get_param_string(VexoPublishingPublishable* self, const gchar* name) {
  g_return_val_if_fail(name != nullptr, nullptr);
  const auto& parameters = priv_of(self)->parameters;
  auto found = parameters.find(name);
  // An unknown name and a text the media lacks both give null, so a plug-in cannot tell them
  // apart.
  if (found == parameters.end() || !found->second) return nullptr;
  return g_strdup(found->second->c_str());
}

gchar** get_publishing_keywords(VexoPublishingPublishable* self, gint* length) {
  *length = 0;
  if (!keyword_source()) return nullptr;
  const std::vector<std::string> names = keyword_source()(*priv_of(self)->wrapped);
  if (names.empty()) return nullptr;
  // The zeroed extra slot ends the array with a null, so it can be read by length or up to the
  // null: three keywords take four pointers and give a length of 3. The caller frees the array and
  // its strings.
  gchar** result = g_new0(gchar*, names.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) result[i] = g_strdup(names[i].c_str());
  *length = static_cast<gint>(names.size());
  return result;
}

VexoPublishingPublisherMediaType get_media_type(VexoPublishingPublishable* self) {
  MediaSource* media = priv_of(self)->wrapped.get();
  if (dynamic_cast<PhotoSource*>(media)) return VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_PHOTO;
  if (dynamic_cast<VideoSource*>(media)) return VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_VIDEO;
  return VEXO_PUBLISHING_PUBLISHER_MEDIA_TYPE_NONE;
}

GDateTime* get_exposure_date_time(VexoPublishingPublishable* self) {
  GTimeZone* local = g_time_zone_new_local();
  // Gives null for a time outside GDateTime's range, which the next lines pass on as a null
  // result. Otherwise the caller owns the returned local time.
  GDateTime* utc = g_date_time_new_from_unix_utc(priv_of(self)->wrapped->get_exposure_time());
  GDateTime* result = utc ? g_date_time_to_timezone(utc, local) : nullptr;
  if (utc) g_date_time_unref(utc);
  g_time_zone_unref(local);
  return result;
}

// Gives rendering, metadata and copy failures one error domain and code; the text of the original
// error is dropped.
[[noreturn]] void raise_serialization_failed(const std::string& message) {
  throw Glib::Error(VEXO_PUBLISHING_PUBLISHING_ERROR, VEXO_PUBLISHING_PUBLISHING_ERROR_SERIALIZATION_FAILED, message);
}

}  // namespace

static void publishable_init(VexoPublishingPublishableIface* iface) {
  iface->get_serialized_file = get_serialized_file;
  iface->get_publishing_name = get_publishing_name;
  iface->get_param_string = get_param_string;
  iface->get_publishing_keywords = get_publishing_keywords;
  iface->get_media_type = get_media_type;
  iface->get_exposure_date_time = get_exposure_date_time;
}

namespace PublishingGlue {

PublishingGlueMediaSourcePublishableWrapper* media_source_publishable_wrapper_new(std::shared_ptr<MediaSource> to_wrap) {
  g_return_val_if_fail(to_wrap != nullptr, nullptr);
  auto* self = PUBLISHING_GLUE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(
      g_object_new(PUBLISHING_GLUE_TYPE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER, nullptr));
  auto& parameters = self->priv->parameters;
  parameters["basename"] = to_wrap->get_basename();
  parameters["title"] = to_wrap->get_title();
  parameters["comment"] = to_wrap->get_comment();
  std::shared_ptr<Event> event = to_wrap->get_event();
  // Media without an event gives empty text here, while an event that has no comment leaves the
  // parameter null.
  parameters["eventcomment"] = event ? event->get_comment() : std::optional<std::string>("");
  // The move leaves to_wrap null, so it has to follow all the reads above.
  self->priv->wrapped = std::move(to_wrap);
  return self;
}

const std::shared_ptr<MediaSource>& get_wrapped(PublishingGlueMediaSourcePublishableWrapper* self) {
  return self->priv->wrapped;
}

Glib::RefPtr<Gio::File> serialize_for_publishing(PublishingGlueMediaSourcePublishableWrapper* self,
                                                 int content_major_axis, bool strip_metadata) {
  MediaSource& media = *self->priv->wrapped;
  const bool photo = dynamic_cast<PhotoSource*>(&media) != nullptr;
  if (!photo && !dynamic_cast<VideoSource*>(&media))
    HLOG_FATAL("MediaSourcePublishableWrapper.serialize_for_publishing( ): unknown media type.");

  Glib::RefPtr<Gio::File> target;
  if (photo) {
    // The counter rises even when the export then fails, so that number is not used again until
    // reset_serial_number.
    target = AppDirs::get_temp_dir()->get_child(Glib::ustring::compose("publishing-%1.jpg", serial_number++));
    HLOG_DEBUG("writing photo '%s' to temporary file '%s' for publishing.", media.get_source_id().c_str(),
               target->get_path().c_str());
    try {
      photo_exporter()(media, target, content_major_axis, strip_metadata);
    } catch (const Glib::Error&) {
      raise_serialization_failed(Glib::ustring::compose("unable to serialize photo '%1' for publishing.", media.get_name()));
    }
  } else {
    // A name without an extension keeps none: the file is "publishing-N".
    const auto [base, ext] = disassemble_filename(media.get_file()->get_basename());
    // With the counter at 4 and the extension "mp4" this gives "publishing-4.mp4", and the next
    // file, photo or video, gets 5.
    const std::string name = ext ? Glib::ustring::compose("publishing-%1.%2", serial_number, *ext)
                                 : Glib::ustring::compose("publishing-%1", serial_number);
    ++serial_number;
    target = AppDirs::get_temp_dir()->get_child(name);
    HLOG_DEBUG("writing video '%s' to temporary file '%s' for publishing.", media.get_source_id().c_str(),
               target->get_path().c_str());
    try {
      // Overwriting matters because the counter starts at 0 in each process, so a file left under
      // the same name would otherwise make the copy fail.
      media.get_file()->copy(target, Gio::FILE_COPY_OVERWRITE);
    } catch (const Glib::Error&) {
      raise_serialization_failed(Glib::ustring::compose("unable to serialize video '%1' for publishing.", media.get_name()));
    }
  }
  // Reached only on success; after a failure the field keeps its former value. It holds one file,
  // so clean_up belongs before a second serialization, or the first file stays on disk.
  self->priv->serialized_file = target;
  return target;
}

void clean_up(PublishingGlueMediaSourcePublishableWrapper* self) {
  // A reference, so the reset at the end empties the wrapper's own field. Finalizing the wrapper
  // does not delete the file; only this function does.
  Glib::RefPtr<Gio::File>& file = self->priv->serialized_file;
  if (!file) return;
  HLOG_DEBUG("cleaning up temporary publishing file '%s'.", file->get_path().c_str());
  try {
    file->remove();
  } catch (const Glib::Error&) {
    HLOG_WARNING("couldn't delete temporary publishing file '%s'.", file->get_path().c_str());
  }
  // Done even when the deletion failed, so a second call does nothing.
  file.reset();
}

// An empty function brings back export_photo, so the exporter can always be called.
void set_photo_exporter(PhotoExporter exporter) { photo_exporter() = exporter ? std::move(exporter) : export_photo; }
void set_keyword_source(KeywordSource source) { keyword_source() = std::move(source); }
// Names start again at "publishing-0", so files from before the reset may be overwritten.
void reset_serial_number() { serial_number = 0; }

}  // namespace PublishingGlue
