#pragma once
// One library photo or video as an item a publishing service uploads: its name, parameters,
// keywords, kind and capture time, and the temporary file it is written to when a run serializes
// the selection.
#include <giomm/file.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "photos/plugins/interface/vexo-publishing.h"

class MediaSource;

G_BEGIN_DECLS

#define PUBLISHING_GLUE_TYPE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER (publishing_glue_media_source_publishable_wrapper_get_type())
#define PUBLISHING_GLUE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(obj)                                            \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), PUBLISHING_GLUE_TYPE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER, \
                              PublishingGlueMediaSourcePublishableWrapper))
#define PUBLISHING_GLUE_IS_MEDIA_SOURCE_PUBLISHABLE_WRAPPER(obj) \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), PUBLISHING_GLUE_TYPE_MEDIA_SOURCE_PUBLISHABLE_WRAPPER))

typedef struct _PublishingGlueMediaSourcePublishableWrapperPrivate PublishingGlueMediaSourcePublishableWrapperPrivate;
typedef struct _PublishingGlueMediaSourcePublishableWrapper {
  GObject parent_instance;
  PublishingGlueMediaSourcePublishableWrapperPrivate* priv;
} PublishingGlueMediaSourcePublishableWrapper;
typedef struct _PublishingGlueMediaSourcePublishableWrapperClass {
  GObjectClass parent_class;
} PublishingGlueMediaSourcePublishableWrapperClass;

GType publishing_glue_media_source_publishable_wrapper_get_type(void) G_GNUC_CONST;

G_END_DECLS

namespace PublishingGlue {

// A new wrapper (one reference) of a photo or a video.
PublishingGlueMediaSourcePublishableWrapper* media_source_publishable_wrapper_new(std::shared_ptr<MediaSource> to_wrap);
// Writes the item to a new temporary file and returns it; raises a Glib::Error of the publishing
// domain (code 5) when that fails.
Glib::RefPtr<Gio::File> serialize_for_publishing(PublishingGlueMediaSourcePublishableWrapper* self,
                                                 int content_major_axis, bool strip_metadata);
// Deletes the temporary file, if any, and forgets it.
void clean_up(PublishingGlueMediaSourcePublishableWrapper* self);
const std::shared_ptr<MediaSource>& get_wrapped(PublishingGlueMediaSourcePublishableWrapper* self);

// How a photo is written for publishing: to `target`, scaled to `major_axis` pixels on its longer
// side (full size when 0 or less), as JPEG of quality 90, with its metadata unless `strip_metadata`.
// Raises the underlying error. The program's photo export takes this place once there is one.
using PhotoExporter = std::function<void(MediaSource& photo, const Glib::RefPtr<Gio::File>& target, int major_axis,
                                         bool strip_metadata)>;
void set_photo_exporter(PhotoExporter exporter);
// The names of the tags attached to an item, in the tag collection's order; none until the tags unit
// provides them.
using KeywordSource = std::function<std::vector<std::string>(const MediaSource& item)>;
void set_keyword_source(KeywordSource source);

// Test-only: the next temporary file is numbered 0 again.
void reset_serial_number();

}  // namespace PublishingGlue
