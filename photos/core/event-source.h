#pragma once
// An event as pages and views see it: a span of time holding media, with a comment.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/core/thumbnail-source.h"

class MediaSource;

class EventSource : public ThumbnailSource {
 public:
  virtual int64_t get_start_time() const = 0;
  virtual int64_t get_end_time() const = 0;
  virtual uint64_t get_total_filesize() const = 0;
  virtual int get_media_count() const = 0;
  virtual std::vector<std::shared_ptr<MediaSource>> get_media() const = 0;
  virtual std::optional<std::string> get_comment() const = 0;
  // Whether it was stored.
  virtual bool set_comment(const std::optional<std::string>& comment) = 0;

 protected:
  explicit EventSource(int64_t object_id = -1) : ThumbnailSource(object_id) {}
};
