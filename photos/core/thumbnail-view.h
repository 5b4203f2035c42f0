#pragma once
// A view whose source has a thumbnail; the source tells its views when the thumbnail changes.
#include <sigc++/signal.h>

#include <memory>

#include "photos/core/data-view.h"

class ThumbnailView : public DataView {
 public:
  explicit ThumbnailView(std::shared_ptr<DataSource> source);
  static std::shared_ptr<ThumbnailView> create(std::shared_ptr<DataSource> source);

  virtual void notify_thumbnail_altered();

  sigc::signal<void()>& signal_thumbnail_altered() { return thumbnail_altered_; }

 private:
  sigc::signal<void()> thumbnail_altered_;
};
