#pragma once
// A source that has a thumbnail: every media item, every event, every item offered for import. Its
// views are thumbnail views, which hear of a new thumbnail before anyone redraws.
#include <sigc++/signal.h>

#include <cstdint>
#include <string>

#include "photos/core/data-source.h"
#include "photos/formats/photo-file-format.h"
#include "photos/imaging/pixbuf-ptr.h"

class ThumbnailSource : public DataSource {
 public:
  // Emits "thumbnail-altered", then tells every subscribed thumbnail view, in subscription order.
  virtual void notify_thumbnail_altered();
  // Both raise Glib::Error when the image cannot be made.
  virtual PixbufPtr get_thumbnail(int scale) = 0;
  virtual PixbufPtr create_thumbnail(int scale) = 0;
  // The source id unless a kind stands for itself by another source's thumbnail.
  virtual std::string get_representative_id() const;
  virtual PhotoFileFormat get_preferred_thumbnail_format() const = 0;

  sigc::signal<void()>& signal_thumbnail_altered() { return thumbnail_altered_; }

 protected:
  explicit ThumbnailSource(int64_t object_id = -1) : DataSource(object_id) {}

 private:
  sigc::signal<void()> thumbnail_altered_;
};
