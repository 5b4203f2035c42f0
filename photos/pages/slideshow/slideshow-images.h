#pragma once
// What the slideshow needs of a cache of full-size photo images: the image of a photo, read now when
// it is not ready, and reading ahead by priority. The plain one renders each photo when asked and
// reads nothing ahead; a cache that reads ahead on workers takes its place through the factory.
#include <functional>
#include <memory>
#include <vector>

#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"

class Photo;
class SourceCollection;

class SlideshowImages {
 public:
  enum class Priority { LOWEST = 0, NORMAL = 50, HIGHEST = 100 };

  virtual ~SlideshowImages() = default;
  // Raises Glib::Error when the photo cannot be read.
  virtual PixbufPtr fetch(const std::shared_ptr<Photo>& photo) = 0;
  virtual void prefetch(const std::shared_ptr<Photo>& photo, Priority priority, bool force) = 0;
  virtual void prefetch_many(const std::vector<std::shared_ptr<Photo>>& photos, Priority priority, bool force) = 0;

  // A cache over the photos of `sources`, reading at `scaling`, keeping at most `max_count` images.
  using Factory = std::function<std::unique_ptr<SlideshowImages>(const std::shared_ptr<SourceCollection>& sources,
                                                                 const Scaling& scaling, int max_count)>;
  static void set_factory(Factory factory);
  static std::unique_ptr<SlideshowImages> create(const std::shared_ptr<SourceCollection>& sources,
                                                 const Scaling& scaling, int max_count);
};
