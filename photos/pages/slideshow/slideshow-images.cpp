/*
 * Chooses where the slideshow's images come from: the registered factory when one is set,
 * otherwise a renderer that decodes on every fetch.
 */
#include "photos/pages/slideshow/slideshow-images.h"

#include "photos/photo/photo.h"

namespace {

class RenderedImages : public SlideshowImages {
 public:
  explicit RenderedImages(const Scaling& scaling) : scaling_(scaling) {}
  PixbufPtr fetch(const std::shared_ptr<Photo>& photo) override { return photo->get_pixbuf(scaling_); }
  void prefetch(const std::shared_ptr<Photo>&, Priority, bool) override {}
  void prefetch_many(const std::vector<std::shared_ptr<Photo>>&, Priority, bool) override {}

 private:
  Scaling scaling_;
};

// A function-local static is built on first use, so a factory can be registered even during static
// initialization.
SlideshowImages::Factory& factory() {
  static SlideshowImages::Factory f;
  return f;
}

}  // namespace

// Affects later create() calls only.
void SlideshowImages::set_factory(Factory f) { factory() = std::move(f); }

std::unique_ptr<SlideshowImages> SlideshowImages::create(const std::shared_ptr<SourceCollection>& sources,
                                                         const Scaling& scaling, int max_count) {
  if (factory()) return factory()(sources, scaling, max_count);
  return std::make_unique<RenderedImages>(scaling);
}
